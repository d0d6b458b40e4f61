/*
 * Builds the ping options page and moves its numbers between four edit boxes and a PingOptions.
 * ShowValues fills the boxes, at construction and for the Default button; ReadValues hands their
 * texts to ReadPingOptions and, on refusal, works out which box to point the user to.
 */
#include "troubleshoot/views/ping_option.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "troubleshoot/views/option_fields.h"

namespace orvane::views {

CPingOption::CPingOption(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CPingOption"));
    m_times = NumberEdit(QStringLiteral("Times"), this);
    m_dataSize = NumberEdit(QStringLiteral("Data Size"), this);
    m_timeout = NumberEdit(QStringLiteral("Timeout"), this);
    m_interval = NumberEdit(QStringLiteral("Interval"), this);
    m_default = new QPushButton(QStringLiteral("Default"), this);
    m_default->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    SetPageSpacing(grid);
    // Puts a label at `column` and its edit box in the next one, so the calls below fill columns 0
    // and 1, then 3 and 4; column 2 is the gap between the pairs.
    const auto addField = [this, grid](const char* label, QLineEdit* edit, int row, int column) {
        auto* text = new QLabel(QString::fromLatin1(label), this);
        text->setBuddy(edit);
        grid->addWidget(text, row, column);
        grid->addWidget(edit, row, column + 1);
    };
    addField("Times (0:Indefinite)", m_times, 0, 0);
    addField("Data Size (16~1024)", m_dataSize, 1, 0);
    grid->setColumnMinimumWidth(2, 24);
    addField("Timeout (ms)", m_timeout, 0, 3);
    addField("Interval (ms)", m_interval, 1, 3);
    grid->setColumnStretch(5, 1);
    grid->addWidget(m_default, 0, 6);
    grid->setRowStretch(2, 1);

    connect(m_default, &QPushButton::clicked, this, [this] { ShowValues(PingOptions{}); });
    ShowValues(PingOptions{});
}

void CPingOption::ShowValues(const PingOptions& options) {
    m_times->setText(QString::number(options.times));
    m_dataSize->setText(QString::number(options.dataSize));
    m_timeout->setText(QString::number(options.timeoutMs));
    m_interval->setText(QString::number(options.intervalMs));
}

bool CPingOption::ReadValues(PingOptions& options) {
    std::string message;
    if (ReadPingOptions(m_times->text().toStdString(), m_dataSize->text().toStdString(),
                        m_timeout->text().toStdString(), m_interval->text().toStdString(), options,
                        message))
        return true;
    // The field the message is about: the first that is not a number, else Data Size.
    QLineEdit* field = m_dataSize;
    // Same order as the arguments above. With "4", "32", "x" and "" the loop stops at Timeout and
    // never reaches Interval; when all four parse, the field stays Data Size.
    for (QLineEdit* edit : {m_times, m_dataSize, m_timeout, m_interval}) {
        if (!ParseUnsignedField(edit->text().toStdString())) {
            field = edit;
            break;
        }
    }
    RefuseField(this, field, message);
    return false;
}

} // namespace orvane::views
