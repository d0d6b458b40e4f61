#pragma once
// Help > "Check this PC": the host preflight in a dialog. The checks run on a thread of their
// own (the firewall reading starts a program, the capture check opens an adapter); each check
// is a row with a picture of its verdict, what was found, and what to do below it. Closing the
// dialog never waits for a run: the run ends on its own and its results go nowhere.

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "doctor/check.h"
#include "doctor/host_checks.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace orvane::app {

class CHostCheckDialog final : public QDialog {
    Q_OBJECT
public:
    // What a run does: RunHostChecks, or what a test puts in its place.
    using Checks = std::function<std::vector<CheckResult>(const DoctorOptions&)>;

    // `localAddress`: the address of the window's interface choice.
    explicit CHostCheckDialog(const QString& localAddress, QWidget* parent = nullptr,
                              Checks checks = RunHostChecks);
    ~CHostCheckDialog() override; // returns at once, also while a run is going

    // Starts a run unless one is going.
    void RunChecks();
    // True while a run is going.
    bool Running() const { return running_; }
    // The report of the last run as the command line prints it.
    QString ReportText() const;

signals:
    void ChecksDone();

private:
    struct Delivery;

    void ShowChecks(std::vector<CheckResult> checks);
    void ShowFailure(const std::string& text);

    DoctorOptions options_;
    Checks runChecks_;
    QTreeWidget* list_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* runAgain_ = nullptr;
    QPushButton* copy_ = nullptr;
    std::vector<CheckResult> checks_;
    bool running_ = false;
    // Shared with the thread of the run going, which outlives the dialog when it is closed.
    std::shared_ptr<Delivery> delivery_;
};

} // namespace orvane::app
