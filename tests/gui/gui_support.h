#pragma once
// Helpers of the desktop program's tests: screenshots on request, answering the modal windows
// a command opens (the test's own code runs from a timer inside their loops), showing the
// window, and finding and clicking a toolbar's button.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <functional>

namespace orvane::test {

// With ORVANE_SCREENSHOTS=DIR, saves the widget's picture as DIR/NAME.png.
inline void Screenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOTS");
    if (dir.isEmpty() || widget == nullptr)
        return;
    QDir().mkpath(dir);
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Calls `step` with the active modal window every 20 ms until it returns true. Runs inside
// whatever event loop is running, also the nested loop of a modal dialog. Stops by itself when
// destroyed.
class ModalDriver {
public:
    explicit ModalDriver(std::function<bool(QWidget*)> step) : step_(std::move(step)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (busy_)
                return;
            busy_ = true; // a step may open a loop of its own
            if (step_(QApplication::activeModalWidget()))
                timer_.stop();
            busy_ = false;
        });
        timer_.start(20);
    }
    bool Done() const { return !timer_.isActive(); }

private:
    std::function<bool(QWidget*)> step_;
    QTimer timer_;
    bool busy_ = false;
};

// Presses OK on a message box; its text goes to `text`.
inline bool AnswerMessageBox(QWidget* modal, QString* text = nullptr) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr)
        return false;
    if (text != nullptr)
        *text = box->text();
    box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->accept();
    return true;
}

// The button that shows `action` on `bar`.
inline QToolButton* BarButton(QToolBar* bar, QAction* action) {
    return qobject_cast<QToolButton*>(bar->widgetForAction(action));
}

// Runs the commands asked for so far. The window's commands run after the action that asked
// for them has returned, from the event loop; this returns once they have run, modal windows
// and runs included.
inline void RunAskedCommands() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// Triggers `action` and returns once its command has run.
inline void Trigger(QAction* action) {
    action->trigger();
    RunAskedCommands();
}

// Clicks the button that shows `action` on `bar`, as a user would; returns once its command
// has run.
inline void ClickBarButton(QToolBar* bar, QAction* action) {
    QToolButton* button = BarButton(bar, action);
    QVERIFY(button != nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    RunAskedCommands();
}

// Shows the window at `size` (the size it opens at, for the tests and their pictures); true
// once it is on screen.
inline bool ShowAt(QWidget& window, QSize size) {
    window.resize(size);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

} // namespace orvane::test
