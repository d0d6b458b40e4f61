#pragma once
// Help > "Check this PC": the host preflight in a dialog. The checks run on a thread of the
// dialog's own (the firewall reading starts a program, the capture check opens an adapter);
// each check is a row with a picture of its verdict, what was found, and what to do below it.

#include <QDialog>
#include <thread>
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
    // `localAddress`: the address of the window's interface choice.
    explicit CHostCheckDialog(const QString& localAddress, QWidget* parent = nullptr);
    ~CHostCheckDialog() override; // waits for a run still going (well under a second)

    // Starts a run unless one is going.
    void RunChecks();
    // True while a run is going.
    bool Running() const { return running_; }
    // The report of the last run as the command line prints it.
    QString ReportText() const;

signals:
    void ChecksDone();

private:
    void ShowChecks(std::vector<CheckResult> checks);

    DoctorOptions options_;
    QTreeWidget* list_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* runAgain_ = nullptr;
    QPushButton* copy_ = nullptr;
    std::vector<CheckResult> checks_;
    bool running_ = false;
    std::thread worker_;
};

} // namespace orvane::app
