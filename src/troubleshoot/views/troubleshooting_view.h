#pragma once
// CTroubleshootingView: the top view of the Troubleshooting page, the output list filling it.
// The commands write their transcripts into it; Clear, Save and Open work on it at any time,
// also while a run in the background is appending.
//
// The list's text files: one line per list line, ended by a carriage return and a line feed,
// the text in UTF-8 (the lines the commands write are ASCII).

#include <QWidget>

namespace orvane::views {

class CLogListBox;

class CTroubleshootingView final : public QWidget {
    Q_OBJECT
public:
    explicit CTroubleshootingView(QWidget* parent = nullptr);

    CLogListBox* List() const { return m_list; }
    QStringList Lines() const;

    // Appends the line and selects it, so it scrolls into view.
    void AppendOutputLine(const QString& line);
    void Clear();

    // The file commands without their dialogs; false when the file cannot be written or read
    // (the list is then unchanged).
    [[nodiscard]] bool SaveTo(const QString& path) const;
    [[nodiscard]] bool OpenFrom(const QString& path);

    // Save and Open with their file dialogs and messages (owned by the main window).
    void OnSave();
    void OnOpen();

private:
    void Message(const QString& text);

    CLogListBox* m_list;
};

} // namespace orvane::views
