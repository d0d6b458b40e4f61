/*
 * Builds the filter form and turns its controls into filter values. The date pickers and the two
 * number boxes are read afresh at each call, while the category is copied into a member on Apply
 * and Reset Filter. Both buttons first settle that state and then emit FilterRequested, so a
 * listener called by the signal reads values that already agree. ResetFilter alone changes the
 * controls without asking for a filtering.
 */
#include "eventlog/views/log_option_view.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include "archive/archive_csv.h"

namespace orvane::views {
namespace {

// The pickers stay inside the range whose day bounds fit the signed 32-bit event times.
const QDate kFirstDate(1970, 1, 1);
const QDate kLastDate(2037, 12, 31);

QDateTimeEdit* DatePicker(const QString& name, QWidget* parent) {
    auto* edit = new QDateTimeEdit(parent);
    edit->setAccessibleName(name);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    edit->setDateRange(kFirstDate, kLastDate);
    // The picker's own size hint leaves its date touching the popup's arrow: it is given a
    // combo box's width for the widest date instead.
    QStyleOptionComboBox option;
    // The style works out the combo box's width from the text size, adding its own frame and
    // arrow. The sample text ends in a space to leave a small gap before the arrow. The result is
    // a minimum, so the layout may still make the picker wider.
    option.initFrom(edit);
    option.editable = true;
    const QSize text(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 ")),
                     edit->fontMetrics().height());
    edit->setMinimumWidth(
        edit->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, edit).width());
    return edit;
}

// The time of day is passed on as well, although the picker displays only the date: after a reset
// the End value carries the hour, minute and second of that reset.
LocalDateTime FromPicker(const QDateTimeEdit* edit) {
    const QDateTime value = edit->dateTime();
    const QDate date = value.date();
    const QTime time = value.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

QLineEdit* IdBox(const QString& name, const QString& objectName, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(objectName);
    box->setAccessibleName(name);
    box->setPlaceholderText(QStringLiteral("Any"));
    box->setClearButtonEnabled(true);
    return box;
}

// An empty box and a bad number both leave `id` without a value, because it is reset first; only
// the result tells them apart, true for empty and false for bad. Spaces around the number are
// ignored, and a box with nothing but spaces counts as empty. The cast at the end relies on the
// parser refusing values above the bound it is given.
bool ReadIdBox(const QLineEdit* box, std::optional<std::uint32_t>& id) {
    id.reset();
    const std::string text = box->text().trimmed().toStdString();
    if (text.empty())
        return true;
    std::uint64_t value = 0;
    if (!ParseArchiveNumber(text, 0xFFFFFFFFu, value))
        return false;
    id = static_cast<std::uint32_t>(value);
    return true;
}

} // namespace

CLogOptionView::CLogOptionView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CLogOptionView"));
    setAccessibleName(QStringLiteral("Event log filter"));

    auto* duration = new QGroupBox(QStringLiteral("Duration"), this);
    m_start = DatePicker(QStringLiteral("Start"), duration);
    m_start->setObjectName(QStringLiteral("startDate"));
    m_end = DatePicker(QStringLiteral("End"), duration);
    m_end->setObjectName(QStringLiteral("endDate"));
    auto* startLabel = new QLabel(QStringLiteral("Start"), duration);
    auto* endLabel = new QLabel(QStringLiteral("End"), duration);
    startLabel->setBuddy(m_start);
    endLabel->setBuddy(m_end);
    auto* durationGrid = new QGridLayout(duration);
    durationGrid->setHorizontalSpacing(10);
    durationGrid->addWidget(startLabel, 0, 0);
    durationGrid->addWidget(m_start, 0, 1);
    durationGrid->addWidget(endLabel, 1, 0);
    durationGrid->addWidget(m_end, 1, 1);

    auto* event = new QGroupBox(QStringLiteral("Event"), this);
    m_categoryBox = new QComboBox(event);
    m_categoryBox->setObjectName(QStringLiteral("category"));
    m_categoryBox->setAccessibleName(QStringLiteral("Category"));
    // The items must stand in the order of EventCategory, since OnApply and ResetFilter cast
    // directly between list index and category: index 3 is Door.
    for (const std::string_view name : kCategoryNames)
        m_categoryBox->addItem(
            QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    auto* categoryLabel = new QLabel(QStringLiteral("Category"), event);
    categoryLabel->setBuddy(m_categoryBox);
    auto* eventGrid = new QGridLayout(event);
    eventGrid->setHorizontalSpacing(10);
    eventGrid->addWidget(categoryLabel, 0, 0);
    eventGrid->addWidget(m_categoryBox, 0, 1);
    // The archive's rows are filtered by the terminal they were read from and the user too.
    m_deviceBox = IdBox(QStringLiteral("Device"), QStringLiteral("archiveDevice"), event);
    m_userBox = IdBox(QStringLiteral("User"), QStringLiteral("archiveUser"), event);
    auto* deviceLabel = new QLabel(QStringLiteral("Device"), event);
    auto* userLabel = new QLabel(QStringLiteral("User"), event);
    deviceLabel->setBuddy(m_deviceBox);
    userLabel->setBuddy(m_userBox);
    eventGrid->addWidget(deviceLabel, 1, 0);
    eventGrid->addWidget(m_deviceBox, 1, 1);
    eventGrid->addWidget(userLabel, 2, 0);
    eventGrid->addWidget(m_userBox, 2, 1);
    // The empty row below the boxes takes the spare height, so the three filled rows stay together
    // at the top.
    eventGrid->setRowStretch(3, 1);

    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_apply->setObjectName(QStringLiteral("apply"));
    m_reset = new QPushButton(QStringLiteral("Reset Filter"), this);
    m_reset->setObjectName(QStringLiteral("resetFilter"));
    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_reset);
    buttons->addStretch(1);

    // The form keeps its size at the top left of its row.
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(duration);
    row->addWidget(event);
    row->addLayout(buttons);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addLayout(row);
    layout->addStretch(1);

    connect(m_apply, &QPushButton::clicked, this, &CLogOptionView::OnApply);
    connect(m_reset, &QPushButton::clicked, this, &CLogOptionView::OnReset);
    // This comes last because it writes to the pickers, the list and both boxes, which must exist
    // by then. It emits no FilterRequested, so creating the form starts no filtering.
    ResetFilter();
}

LocalDateTime CLogOptionView::StartDate() const {
    return FromPicker(m_start);
}

LocalDateTime CLogOptionView::EndDate() const {
    return FromPicker(m_end);
}

bool CLogOptionView::ArchiveDevice(std::optional<std::uint32_t>& id) const {
    return ReadIdBox(m_deviceBox, id);
}

bool CLogOptionView::ArchiveUser(std::optional<std::uint32_t>& id) const {
    return ReadIdBox(m_userBox, id);
}

void CLogOptionView::ResetFilter() {
    m_category = EventCategory::All;
    m_start->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)));
    // The clock is read once here; End does not move on with time until the next reset or an edit.
    m_end->setDateTime(QDateTime::currentDateTime());
    m_categoryBox->setCurrentIndex(static_cast<int>(m_category));
    m_deviceBox->clear();
    m_userBox->clear();
}

void CLogOptionView::OnApply() {
    // A combo box with no selection has index -1, which becomes 0, the category All. The member is
    // set before the signal because listeners read the category from it.
    m_category = static_cast<EventCategory>(std::max(m_categoryBox->currentIndex(), 0));
    emit FilterRequested();
}

void CLogOptionView::OnReset() {
    ResetFilter();
    emit FilterRequested();
}

} // namespace orvane::views
