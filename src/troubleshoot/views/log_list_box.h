#pragma once
// CLogListBox: the troubleshooting output list, plain unsorted text lines. Every appended
// line becomes the selected one, so the list follows the transcript as it grows.

#include <QListWidget>

namespace orvane::views {

class CLogListBox final : public QListWidget {
    Q_OBJECT
public:
    explicit CLogListBox(QWidget* parent = nullptr);

    // Adds the line at the end and selects it (an empty text gives an empty line).
    void AppendOutputLine(const QString& line);
    // Adds the line at the end; the selection stays where it is.
    void AddLine(const QString& line);
    QString LineAt(int row) const;
};

} // namespace orvane::views
