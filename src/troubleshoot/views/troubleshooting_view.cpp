/*
 * Shows a list of output lines and moves it to and from text files. OnSave and OnOpen ask for a
 * path and report failure, while SaveTo and OpenFrom do the file work through the transcript
 * functions and only return a result. The list widget itself holds the lines; no second copy is
 * kept as a member.
 */
#include "troubleshoot/views/troubleshooting_view.h"

#include <QVBoxLayout>

#include "troubleshoot/transcript_file.h"
#include "troubleshoot/views/log_list_box.h"
#include "ui/file_dialogs.h"
#include "ui/warning_box.h"

namespace orvane::views {
namespace {

const QString kTextFileFilter = QStringLiteral("Text Files (*.txt);;All Files (*)");

} // namespace

CTroubleshootingView::CTroubleshootingView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CTroubleshootingView"));
    setAccessibleName(QStringLiteral("Troubleshooting output"));
    m_list = new CLogListBox(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

QStringList CTroubleshootingView::Lines() const {
    QStringList lines;
    for (int i = 0; i < m_list->count(); ++i)
        lines << m_list->LineAt(i);
    return lines;
}

void CTroubleshootingView::AppendOutputLine(const QString& line) {
    m_list->AppendOutputLine(line);
}

void CTroubleshootingView::Clear() {
    m_list->clear();
}

bool CTroubleshootingView::SaveTo(const QString& path) const {
    // The list is handed over as a count and a getter by index, so the lines need not be copied
    // out first. Texts cross as UTF-8, which is what toStdString() gives.
    return SaveTranscript(
        path.toStdString(), [this] { return static_cast<std::size_t>(m_list->count()); },
        [this](std::size_t i) { return m_list->LineAt(static_cast<int>(i)).toStdString(); });
}

bool CTroubleshootingView::OpenFrom(const QString& path) {
    // The file is read into a local vector first, so a failed read returns before the list is
    // cleared.
    std::vector<std::string> lines;
    if (!OpenTranscript(path.toStdString(), lines))
        return false;
    m_list->clear();
    for (const auto& line : lines)
        m_list->AddLine(QString::fromStdString(line));
    return true;
}

void CTroubleshootingView::OnSave() {
    if (m_list->count() == 0) {
        Message(QStringLiteral("Nothing to save!"));
        return;
    }
    const QString path = ui::ChooseFileToSave(window(), QStringLiteral("Save As"), kTextFileFilter,
                                              QStringLiteral("txt"));
    // An empty path means the dialog was cancelled, which is not an error and gives no message.
    if (path.isEmpty())
        return;
    if (!SaveTo(path))
        Message(QString::fromStdString(CannotOpenFileMessage(path.toStdString())));
}

void CTroubleshootingView::OnOpen() {
    const QString path = ui::ChooseFileToOpen(window(), QStringLiteral("Open"), kTextFileFilter,
                                              QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    if (!OpenFrom(path))
        Message(QString::fromStdString(CannotOpenFileMessage(path.toStdString())));
}

void CTroubleshootingView::Message(const QString& text) {
    ui::WarningBox(window(), text);
}

} // namespace orvane::views
