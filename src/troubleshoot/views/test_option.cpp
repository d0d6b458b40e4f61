/*
 * Builds the network test options page and moves its values between the widgets and a TestOptions.
 * The constructor creates the widgets, lays them out, connects them and shows the defaults last;
 * the Default button goes through ShowValues again. ReadValues collects the state without checking
 * or refusing anything. EnableItems greys the single test items from the state of "All", and runs
 * after a click on that box and at the end of ShowValues.
 */
#include "troubleshoot/views/test_option.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "troubleshoot/views/option_fields.h"

namespace orvane::views {

CTestOption::CTestOption(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CTestOption"));
    auto* items = new QGroupBox(QStringLiteral("Test Items"), this);
    m_all = new QCheckBox(QStringLiteral("All"), items);
    m_ping = new QCheckBox(QStringLiteral("Ping"), items);
    m_connection = new QCheckBox(QStringLiteral("Connection"), items);
    m_data = new QCheckBox(QStringLiteral("Data"), items);
    auto* itemRow = new QHBoxLayout(items);
    itemRow->setContentsMargins(6, 2, 6, 4);
    itemRow->setSpacing(4);
    for (QCheckBox* box : {m_all, m_ping, m_connection, m_data})
        itemRow->addWidget(box);
    itemRow->addStretch();

    m_level = new QComboBox(this);
    m_level->setAccessibleName(QStringLiteral("Test Level"));
    // The position in this list is the stored level: ShowValues and ReadValues use the index as
    // testLevel directly. Reordering the entries would change what a stored number means, and the
    // fallback in ShowValues relies on TestLevel::Normal matching its entry here.
    m_level->addItems({QStringLiteral("Minimal"), QStringLiteral("Normal"), QStringLiteral("Full"),
                       QStringLiteral("Extreme")});
    m_logFile = new QLineEdit(this);
    m_logFile->setAccessibleName(QStringLiteral("Log File"));
    m_logFile->setMinimumWidth(100);
    m_browse = new QPushButton(QStringLiteral("Browse"), this);
    m_background = new QCheckBox(QStringLiteral("Running Background"), this);
    m_packetCapture = new QCheckBox(QStringLiteral("Packet Capture"), this);
    m_default = new QPushButton(QStringLiteral("Default"), this);
    // Keeps Enter in the log file box from pressing one of these buttons when the page sits in a
    // dialog.
    for (QPushButton* button : {m_browse, m_default})
        button->setAutoDefault(false);

    // Three rows, so the page fits the window's start size without scrolling: the items and
    // the level, the log file, the modes with Default under Browse.
    auto* grid = new QGridLayout(this);
    SetPageSpacing(grid);
    // Has to follow SetPageSpacing, which sets these margins and the vertical spacing too; the
    // later call wins. The horizontal spacing stays the shared one.
    grid->setContentsMargins(8, 2, 8, 2); // this page has the most rows
    grid->setVerticalSpacing(4);
    auto* levelLabel = new QLabel(QStringLiteral("Test Level"), this);
    levelLabel->setBuddy(m_level);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(items);
    top->addWidget(levelLabel);
    top->addWidget(m_level);
    top->addStretch();
    grid->addLayout(top, 0, 0, 1, 3);
    auto* logLabel = new QLabel(QStringLiteral("Log File"), this);
    logLabel->setBuddy(m_logFile);
    grid->addWidget(logLabel, 1, 0);
    grid->addWidget(m_logFile, 1, 1);
    grid->addWidget(m_browse, 1, 2);
    auto* modes = new QHBoxLayout;
    modes->setSpacing(8);
    modes->addWidget(m_background);
    modes->addWidget(m_packetCapture);
    modes->addStretch();
    grid->addLayout(modes, 2, 0, 1, 2);
    grid->addWidget(m_default, 2, 2);
    // The log file box gets the spare width, and the empty row 3 the spare height, so the three
    // rows stay together at the top.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);

    // Only a user's click arrives here; setChecked in ShowValues does not emit clicked.
    connect(m_all, &QCheckBox::clicked, this, &CTestOption::EnableItems);
    connect(m_browse, &QPushButton::clicked, this, [this] {
        BrowseSaveFile(this, m_logFile, QStringLiteral("Test Files (*.test);;All Files (*)"),
                       QStringLiteral("test"));
    });
    // The system leaves this button without an action; here it restores the page's defaults
    // and keeps the chosen log file, which has no default worth going back to.
    connect(m_default, &QPushButton::clicked, this, [this] {
        // Starts from a fresh TestOptions and carries over just the file text, so a field added to
        // TestOptions and shown by ShowValues is reset here without further code.
        TestOptions defaults;
        defaults.logFile = m_logFile->text().toStdString();
        ShowValues(defaults);
    });
    ShowValues(TestOptions{});
}

void CTestOption::ShowValues(const TestOptions& options) {
    m_all->setChecked(options.allItems);
    m_ping->setChecked(options.ping);
    m_connection->setChecked(options.connection);
    m_data->setChecked(options.data);
    // With the four entries above, 0 to 3 are taken as they are, while -1 or 4 selects Normal. A
    // later ReadValues then returns the Normal index, not the number that was passed in.
    m_level->setCurrentIndex(options.testLevel >= 0 && options.testLevel < m_level->count()
                                 ? options.testLevel
                                 : static_cast<int>(TestLevel::Normal));
    m_logFile->setText(QString::fromStdString(options.logFile));
    m_background->setChecked(options.background);
    m_packetCapture->setChecked(options.packetCapture);
    // Comes after m_all is set, since the greying is worked out from that box.
    EnableItems();
}

TestOptions CTestOption::ReadValues() const {
    TestOptions options;
    // The item ticks are read even while greyed, so allItems can be true beside any mix of the
    // other three; ticks hidden behind "All" survive a read followed by a show.
    options.allItems = m_all->isChecked();
    options.ping = m_ping->isChecked();
    options.connection = m_connection->isChecked();
    options.data = m_data->isChecked();
    options.testLevel = m_level->currentIndex();
    options.logFile = m_logFile->text().toStdString();
    options.background = m_background->isChecked();
    options.packetCapture = m_packetCapture->isChecked();
    return options;
}

void CTestOption::EnableItems() {
    // Changes only whether the boxes can be used, not their ticks, so clearing "All" brings back
    // the earlier choice.
    for (QCheckBox* box : {m_ping, m_connection, m_data})
        box->setEnabled(!m_all->isChecked());
}

} // namespace orvane::views
