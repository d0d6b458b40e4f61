/*
 * Builds the packet capture options page and moves its values between the widgets and a
 * CaptureOptions. The constructor creates and lays out the widgets, connects them and ends by
 * showing the defaults, so ShowValues is the one way values get onto the page, for the Default
 * button as well. ReadValues goes the other way and can refuse. EnableItems derives the greying of
 * the protocol boxes from the state of "All", and has to run after each change of that box.
 */
#include "troubleshoot/views/capture_option.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "troubleshoot/views/option_fields.h"

namespace orvane::views {

CCaptureOption::CCaptureOption(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CCaptureOption"));
    auto* filter = new QGroupBox(QStringLiteral("Filter"), this);
    m_all = new QCheckBox(QStringLiteral("All"), filter);
    m_tcp = new QCheckBox(QStringLiteral("TCP"), filter);
    m_udp = new QCheckBox(QStringLiteral("UDP"), filter);
    m_arp = new QCheckBox(QStringLiteral("ARP"), filter);
    auto* filterRow = new QHBoxLayout(filter);
    filterRow->setContentsMargins(6, 2, 6, 4);
    filterRow->setSpacing(4);
    for (QCheckBox* box : {m_all, m_tcp, m_udp, m_arp})
        filterRow->addWidget(box);
    filterRow->addStretch();

    m_duration = NumberEdit(QStringLiteral("Duration"), this);
    m_file = new QLineEdit(this);
    m_file->setAccessibleName(QStringLiteral("Capture File"));
    m_file->setMinimumWidth(100);
    m_browse = new QPushButton(QStringLiteral("Browse"), this);
    m_background = new QCheckBox(QStringLiteral("Running Background"), this);
    m_default = new QPushButton(QStringLiteral("Default"), this);
    // In a dialog an auto-default button can be pressed by Enter, so typing Enter in an edit box
    // could otherwise open the file dialog or reset the page.
    for (QPushButton* button : {m_browse, m_default})
        button->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    SetPageSpacing(grid);
    grid->addWidget(filter, 0, 0, 1, 2);
    auto* durationLabel = new QLabel(QStringLiteral("Duration (min)"), this);
    durationLabel->setBuddy(m_duration);
    auto* durationRow = new QHBoxLayout;
    durationRow->setSpacing(8);
    durationRow->addWidget(durationLabel);
    durationRow->addWidget(m_duration);
    durationRow->addStretch();
    grid->addLayout(durationRow, 1, 0, 1, 2);
    auto* fileLabel = new QLabel(QStringLiteral("Capture File"), this);
    fileLabel->setBuddy(m_file);
    grid->addWidget(fileLabel, 0, 3);
    grid->addWidget(m_file, 0, 4);
    grid->addWidget(m_browse, 0, 5);
    grid->addWidget(m_background, 1, 3, 1, 2);
    grid->addWidget(m_default, 1, 5);
    // The file edit box takes the spare width; column 2 holds no widget, and the empty row 2 takes
    // the spare height, which keeps the rows at the top.
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(2, 1);

    // The clicked signal comes from the user only, not from setChecked, which is why ShowValues
    // calls EnableItems itself.
    connect(m_all, &QCheckBox::clicked, this, &CCaptureOption::EnableItems);
    connect(m_browse, &QPushButton::clicked, this, [this] {
        BrowseSaveFile(this, m_file, QStringLiteral("Capture Files (*.pcap);;All Files (*)"),
                       QStringLiteral("pcap"));
    });
    // The system leaves this button without an action; here it restores the page's defaults
    // and keeps the chosen file, which has no default worth going back to.
    connect(m_default, &QPushButton::clicked, this, [this] {
        CaptureOptions defaults;
        defaults.captureFile = m_file->text().toStdString();
        ShowValues(defaults);
    });
    // Needs every widget to exist, so it stays at the end of the constructor.
    ShowValues(CaptureOptions{});
}

void CCaptureOption::ShowValues(const CaptureOptions& options) {
    m_all->setChecked(options.allProtocols);
    m_tcp->setChecked(options.tcp);
    m_udp->setChecked(options.udp);
    m_arp->setChecked(options.arp);
    m_duration->setText(QString::number(options.durationMinutes));
    m_file->setText(QString::fromStdString(options.captureFile));
    m_background->setChecked(options.background);
    EnableItems();
}

bool CCaptureOption::ReadValues(CaptureOptions& options) {
    // The duration is checked before anything is written, so a refused page leaves `options` as
    // the caller passed it.
    const auto duration = ParseUnsignedField(m_duration->text().toStdString());
    if (!duration) {
        RefuseField(this, m_duration, kNotPositiveInteger);
        return false;
    }
    // Greyed boxes are read too: with "All" and TCP ticked, both flags come back true.
    options.allProtocols = m_all->isChecked();
    options.tcp = m_tcp->isChecked();
    options.udp = m_udp->isChecked();
    options.arp = m_arp->isChecked();
    options.durationMinutes = *duration;
    options.captureFile = m_file->text().toStdString();
    options.background = m_background->isChecked();
    return true;
}

void CCaptureOption::EnableItems() {
    for (QCheckBox* box : {m_tcp, m_udp, m_arp})
        box->setEnabled(!m_all->isChecked());
}

} // namespace orvane::views
