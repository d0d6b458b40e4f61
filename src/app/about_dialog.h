#pragma once
// The About box of the Help menu.

#include <QDialog>

namespace orvane::app {

class CAboutDialog final : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent = nullptr);
};

} // namespace orvane::app
