/*
 * Builds the main window and keeps its three pages, its commands and its closing in step. The
 * constructor makes the actions, then the bars that show them, then the page area, and later steps
 * rely on what earlier ones made. SwitchPage brings the bar, the pane, both views and the page
 * button to the same page. RunWorker runs a job behind a modal progress dialog with Auto Refresh
 * paused, and closeEvent puts off closing until such work has ended. The Interface box is the one
 * place that holds the chosen adapter; the address methods read it anew at each call.
 */
#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/app_icons.h"
#include "app/auto_refresh.h"
#include "app/command_ids.h"
#include "app/host_check_dialog.h"
#include "app/progress_dialog.h"
#include "app/shortcut_panes.h"
#include "discovery/views/main_list_view.h"
#include "discovery/views/network_option_view.h"
#include "link/host/link_context.h"
#include "troubleshoot/views/troubleshooting_option.h"
#include "troubleshoot/views/troubleshooting_view.h"
#include "ui/warning_box.h"

namespace orvane::app {
namespace {

constexpr int kSelectorWidth = 210; // at least
// Heights in pixels of the upper view, on the Network page and on the other two; the lower view
// gets what is left.
constexpr int kNetworkTopRow = 330;
constexpr int kOtherTopRow = 350;

IconId CommandIcon(int id) {
    switch (id) {
    case ID_APP_ABOUT:
        return IconId::About;
    case ID_NETWORK_SEARCH:
        return IconId::Search;
    case ID_NETWORK_ADVSEARCH:
        return IconId::AdvSearch;
    case ID_NETWORK_DETECT:
        return IconId::Detect;
    case ID_NETWORK_SEARCHSERIAL:
        return IconId::Serial;
    case ID_NETWORK_ADD:
        return IconId::Add;
    case ID_NETWORK_DELETE:
        return IconId::Delete;
    case ID_NETWORK_DELETEALL:
        return IconId::DeleteAll;
    case ID_NETWORK_REFRESH:
        return IconId::Refresh;
    case ID_NETWORK_SAVE:
    case ID_TROUBLESHOOTING_SAVEAS:
    case ID_LOG_SAVE:
        return IconId::Save;
    case ID_NETWORK_OPEN:
    case ID_TROUBLESHOOTING_OPEN:
    case ID_LOG_OPEN:
        return IconId::Open;
    case ID_NETWORK_PRINT:
        return IconId::Print;
    case ID_TROUBLESHOOTING_PING:
        return IconId::Ping;
    case ID_TROUBLESHOOTING_CAPTURE:
    case ID_TROUBLESHOOTING_CAPTURE_IMAGE:
        return IconId::Capture;
    case ID_TROUBLESHOOTING_NETWORK:
        return IconId::Test;
    case ID_TROUBLESHOOTING_CLEAR:
        return IconId::Clear;
    case ID_LOG_READ:
        return IconId::Read;
    // A command without a case here still gets a picture, the program's own.
    default:
        return IconId::App;
    }
}

// The Network bar's file commands, which the File menu holds too.
bool IsFileCommand(int id) {
    return id == ID_NETWORK_SAVE || id == ID_NETWORK_OPEN || id == ID_NETWORK_PRINT;
}

// Wide enough for a terminal's whole item: a 9-digit ID and a 15-character address, under a
// root, with its picture and check box.
int SelectorWidth(const QTreeWidget& tree) {
    const int text =
        tree.fontMetrics().horizontalAdvance(QStringLiteral("999999999(255.255.255.255)"));
    const int checkBox = tree.style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
    // Two indentations, for the root and the item below it. With an indentation of 20, a 16 pixel
    // check box and icon, 190 of text and a frame of 1, this is 40 + 20 + 16 + 190 + 2 + 20 = 288;
    // a small font that comes to 198 still gets 210.
    return std::max(kSelectorWidth, 2 * tree.indentation() + checkBox + tree.iconSize().width() +
                                        text + 2 * tree.frameWidth() + 20);
}

std::vector<std::string> AdapterAddresses() {
    std::vector<Adapter> adapters;
    // When the adapters cannot be listed there are simply no addresses, and the Interface box
    // stays empty.
    if (ListAdapters(GetLinkContext(), adapters) != 0)
        return {};
    return InterfaceAddresses(adapters);
}

} // namespace

// The list is kept by reference and must outlive the window. m_views only stores the reference to
// this window, so it can be made before any view exists.
CMainFrame::CMainFrame(CDeviceList& list, FrameOptions options, QWidget* parent)
    : QMainWindow(parent), m_list(list), m_views(*this) {
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QStringLiteral("OrvaneConfig"));
    setWindowIcon(AppIcon(IconId::App));
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    // "Ready" whenever no command tip is shown.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& text) {
        // Showing "Ready" emits messageChanged again, this time with text, so the handler does not
        // go round in circles.
        if (text.isEmpty())
            statusBar()->showMessage(QStringLiteral("Ready"));
    });
    statusBar()->showMessage(QStringLiteral("Ready"));

    // Comes first because the later steps fetch actions with m_actions.at(), which throws for an
    // id that has not been added.
    CreateActions();
    CreateToolbars();
    CreateClientArea();
    CreateDialogCommands();
    CreateLogCommands();
    m_adapters = options.adapters;
    CreateSiteCommands();
    CreateProvisionCommands();
    // Filled before CreateWatchCommands connects to the box, so the first choice of an adapter is
    // not taken for a change that renews the watch.
    FillInterfaceBox(options);
    CreateWatchCommands();
    CreateKeyboardRoutes();
    m_optionView->ClearForm();

    // The page selector's state: the page last shown.
    const QSettings profile;
    const int page = profile.value(QStringLiteral("ShortcutBar/page"), 0).toInt();
    // The Network page is already up, so only the later pages need a click. A stored number
    // outside the range, such as 7, is passed over and leaves Network showing.
    if (page > PageNetwork && page <= PageTroubleshoot)
        PageButton(static_cast<Page>(page))->click();
}

CMainFrame::~CMainFrame() {
    m_autoRefresh.reset(); // its thread ends before the views and the list go
    DestroyLinkContext();
}

void CMainFrame::CreateActions() {
    // One action per command, owned by the window. Bars, menus and handlers share it through
    // m_actions, so disabling or checking it shows everywhere at once.
    for (const CommandInfo& command : kCommands) {
        auto* action = new QAction(ThemeIcon(CommandIcon(command.id)),
                                   QString::fromLatin1(command.caption), this);
        action->setObjectName(QString::fromLatin1(command.name));
        action->setData(command.id);
        action->setToolTip(QString::fromLatin1(command.description));
        action->setStatusTip(QString::fromLatin1(command.description));
        m_actions[command.id] = action;
    }
    // An id listed here must be in kCommands too, or the lookup in the loop below throws.
    const std::pair<int, void (CMainFrame::*)()> handlers[] = {
        {ID_APP_ABOUT, &CMainFrame::OnAbout},
        {ID_NETWORK_SEARCH, &CMainFrame::OnSearch},
        {ID_NETWORK_REFRESH, &CMainFrame::OnRefresh},
        {ID_NETWORK_ADVSEARCH, &CMainFrame::OnAdvancedSearch},
        {ID_NETWORK_DETECT, &CMainFrame::OnDetect},
        {ID_NETWORK_ADD, &CMainFrame::OnAdd},
        {ID_NETWORK_DELETE, &CMainFrame::OnDelete},
        {ID_NETWORK_DELETEALL, &CMainFrame::OnDeleteAll},
        {ID_NETWORK_SAVE, &CMainFrame::OnSave},
        {ID_NETWORK_OPEN, &CMainFrame::OnOpen},
        {ID_NETWORK_PRINT, &CMainFrame::OnPrint},
    };
    // A command runs once the action that asked for it has returned, so whoever triggered it
    // (a key, a button, the accessibility interface) gets control back before a modal window
    // or run begins.
    for (const auto& [id, handler] : handlers)
        connect(m_actions.at(id), &QAction::triggered, this, handler, Qt::QueuedConnection);
    ConnectTroubleshootCommands();
    // Serial has no handler: its button is shown, enabled, and does nothing. The Log bar's
    // commands are connected by CreateLogCommands().

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* checkPc = help->addAction(QStringLiteral("Check this PC"));
    connect(
        checkPc, &QAction::triggered, this,
        [this] {
            // The address is read when the dialog opens. With all adapters chosen, LocalAddress
            // still gives a single one, which is what the dialog takes.
            CHostCheckDialog dialog(QString::fromStdString(LocalAddress()), this);
            dialog.exec();
        },
        Qt::QueuedConnection);
    checkPc->setObjectName(QStringLiteral("ID_APP_CHECKPC"));
    help->addAction(m_actions.at(ID_APP_ABOUT));
}

void CMainFrame::CreateToolbars() {
    const auto makeBar = [this](const QString& title, const QString& name) {
        QToolBar* bar = addToolBar(title);
        // saveState(), called in closeEvent, tells the bars apart by their object names, so each
        // needs one that is unique and does not change.
        bar->setObjectName(name);
        bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        bar->setIconSize(QSize(24, 24));
        bar->setMovable(false);
        return bar;
    };
    m_networkBar = makeBar(QStringLiteral("Network"), QStringLiteral("IDR_NETWORK"));
    m_troubleBar =
        makeBar(QStringLiteral("Troubleshooting"), QStringLiteral("IDR_TROUBLESHOOTING"));
    m_logBar = makeBar(QStringLiteral("Log"), QStringLiteral("IDR_LOG"));

    auto* interfaceLabel = new QLabel(QStringLiteral("Interface "), m_networkBar);
    m_interfaceBox = new QComboBox(m_networkBar);
    m_interfaceBox->setObjectName(QStringLiteral("ID_NETWORK_INTERFACE"));
    m_interfaceBox->setAccessibleName(QStringLiteral("Interface"));
    m_interfaceBox->setToolTip(QStringLiteral("Select a local IP"));
    m_interfaceBox->setStatusTip(QStringLiteral("Select a local IP"));
    // Room for the longest address, "255.255.255.255" (its digits are narrower than the
    // average character the length counts in).
    m_interfaceBox->setMinimumContentsLength(14);
    m_interfaceBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Its entries have no icons: no room kept for one, so the bar fits the start size.
    m_interfaceBox->setIconSize(QSize(0, 0));
    interfaceLabel->setBuddy(m_interfaceBox);
    m_networkBar->addWidget(interfaceLabel);
    m_networkBar->addWidget(m_interfaceBox);
    m_networkBar->addSeparator();

    // The order of kCommands is the order of the buttons on each bar.
    for (const CommandInfo& command : kCommands) {
        QToolBar* bar = command.bar == Bar::Network           ? m_networkBar
                        : command.bar == Bar::Troubleshooting ? m_troubleBar
                        : command.bar == Bar::Log             ? m_logBar
                                                              : nullptr;
        // A command that belongs to none of the three bars gets no button.
        if (bar == nullptr)
            continue;
        bar->addAction(m_actions.at(command.id));
        if (IsFileCommand(command.id)) {
            // Icon only; the File menu names them. So the whole bar fits the start size.
            auto* button =
                qobject_cast<QToolButton*>(bar->widgetForAction(m_actions.at(command.id)));
            // widgetForAction may give no tool button, in which case the bar's own style stays.
            if (button != nullptr)
                button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
        // These three end a group of buttons. CreateWatchCommands counts on the separator after
        // Refresh: it puts Auto Refresh in front of whatever follows Refresh.
        if (command.id == ID_NETWORK_SEARCHSERIAL || command.id == ID_NETWORK_DELETEALL ||
            command.id == ID_NETWORK_REFRESH)
            bar->addSeparator();
    }
    ShowBar(m_networkBar);
}

void CMainFrame::ShowBar(QToolBar* shown) {
    // Only the page's bar is in the window, so it always starts at the left edge.
    for (QToolBar* bar : {m_networkBar, m_troubleBar, m_logBar}) {
        // Removing a bar takes it out of the layout and hides it but does not delete it, so it can
        // be added again later.
        if (bar != shown)
            removeToolBar(bar);
    }
    addToolBar(shown);
    // Needed because a bar that was removed earlier is still hidden after it is added back.
    shown->show();
}

void CMainFrame::CreateClientArea() {
    // The page selector: the selected page's pane over the three page buttons.
    auto* selector = new QWidget(this);
    selector->setObjectName(QStringLiteral("pageSelector"));
    m_panes = new QStackedWidget(selector);
    m_paneDevice = new CShortcutPaneDevice(m_list, m_panes);
    m_paneLog = new CShortcutPaneLog(m_list, m_panes);
    m_paneTrouble = new CShortcutPaneTroubleshoot(m_list, m_panes);
    // The panes are added in the order of the page numbers, since SwitchPage uses m_page as the
    // index into this stack.
    m_panes->addWidget(m_paneDevice);
    m_panes->addWidget(m_paneLog);
    m_panes->addWidget(m_paneTrouble);
    auto* selectorLayout = new QVBoxLayout(selector);
    selectorLayout->setContentsMargins(0, 0, 0, 0);
    selectorLayout->setSpacing(1);
    selectorLayout->addWidget(m_panes, 1);
    m_pageButtons = new QButtonGroup(selector);
    // SwitchPage recognises a page by these captions: it looks for "Network", then "Trouble", and
    // takes anything else for the log. A new wording must keep those parts.
    const std::pair<const char*, IconId> pages[] = {{"Network", IconId::PageNetwork},
                                                    {"Event Log", IconId::PageLog},
                                                    {"Troubleshooting", IconId::PageTroubleshoot}};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(selector);
        button->setObjectName(QStringLiteral("pageButton%1").arg(i));
        button->setText(QString::fromLatin1(pages[i].first));
        button->setIcon(ThemeIcon(pages[i].second));
        button->setIconSize(QSize(20, 20));
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(30);
        // The button's id is its page number, which PageButton and the constructor rely on. The
        // group is exclusive, so checking one button unchecks the other.
        m_pageButtons->addButton(button, i);
        selectorLayout->addWidget(button);
    }
    // Checked before the signal is connected, because SwitchPage would use views that are not made
    // yet.
    m_pageButtons->button(PageNetwork)->setChecked(true);
    // A page button that becomes checked switches the page, however it was checked: a click,
    // the keyboard or the accessibility interface's Toggle.
    connect(m_pageButtons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // The signal also comes for the button that loses its check, which is ignored. Comparing
        // with m_page stops a second switch when SwitchPage checks the button itself.
        if (checked && id != m_page)
            SwitchPage(m_pageButtons->button(id)->text());
    });

    // The two rows of the selected page.
    m_columns = new QSplitter(Qt::Horizontal, this);
    m_columns->setObjectName(QStringLiteral("columns"));
    m_rows = new QSplitter(Qt::Vertical, m_columns);
    m_rows->setObjectName(QStringLiteral("rows"));
    m_rows->setHandleWidth(4);
    m_columns->setHandleWidth(4);
    m_top = new QStackedWidget(m_rows);
    m_bottom = new QStackedWidget(m_rows);
    m_listView = new views::CMainListView(m_top);
    // The form scrolls when its row is smaller than the form.
    auto* formArea = new QScrollArea(m_bottom);
    formArea->setObjectName(QStringLiteral("networkOptionArea"));
    formArea->setWidgetResizable(true);
    formArea->setFrameShape(QFrame::NoFrame);
    m_optionView = new views::CNetworkOptionView(m_list, formArea);
    formArea->setWidget(m_optionView);
    m_top->addWidget(m_listView);
    // Must stay the first widget in this stack: SwitchPage and BottomView take index 0 for the
    // Network form.
    m_bottom->addWidget(formArea);
    m_rows->addWidget(m_top);
    m_rows->addWidget(m_bottom);
    // Neither row can be dragged down to nothing.
    m_rows->setChildrenCollapsible(false);
    m_columns->addWidget(selector);
    m_columns->addWidget(m_rows);
    // When the window grows, the extra width goes to the page and the selector keeps its own.
    m_columns->setStretchFactor(0, 0);
    m_columns->setStretchFactor(1, 1);
    // Sizes to start with; showEvent sets them again once the window's real size is known.
    m_columns->setSizes({kSelectorWidth, 700});
    m_rows->setSizes({kNetworkTopRow, 200});
    setCentralWidget(m_columns);

    // Selecting a row in the list is what fills the form with that device.
    connect(m_listView, &views::CMainListView::DeviceSelected, m_optionView,
            &views::CNetworkOptionView::ShowDevice);
    connect(m_paneDevice, &CShortcutPaneDevice::DeviceChosen, this, &CMainFrame::OnTreeDevice);
    connect(m_optionView, &views::CNetworkOptionView::ApplyRequested, this, &CMainFrame::OnApply);
    connect(m_optionView, &views::CNetworkOptionView::RefreshRequested, this,
            &CMainFrame::OnRefreshDevice);
}

void CMainFrame::FillInterfaceBox(const FrameOptions& options) {
    // A caller may supply the addresses through the options; otherwise the adapters of this PC are
    // listed.
    const std::vector<std::string> entries =
        options.interfaces ? options.interfaces() : AdapterAddresses();
    for (const auto& entry : entries) {
        // Loopback reaches no other machine, so it is not offered. Loopback and two more addresses
        // give three entries: the two, then the one for all adapters.
        if (entry != "127.0.0.1")
            m_interfaceBox->addItem(QString::fromStdString(entry));
    }
    // Searching every adapter at once is a choice of its own once there are two.
    if (m_interfaceBox->count() > 1)
        m_interfaceBox->addItem(QString::fromLatin1(kAllAdaptersEntry));
    const std::string chosen = ChooseLocalAddress(entries);
    const int index = m_interfaceBox->findText(QString::fromStdString(chosen));
    // The choice is made from the full list, so it may be one the box does not hold, such as
    // loopback. The box then stays on its first entry, which it selected when that was added.
    if (index >= 0)
        m_interfaceBox->setCurrentIndex(index);
}

bool CMainFrame::AllAdaptersChosen() const {
    return m_interfaceBox->currentText() == QLatin1String(kAllAdaptersEntry);
}

// Leaves out the entry for all adapters, which is a caption and not an address.
std::vector<std::string> CMainFrame::AdapterEntries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < m_interfaceBox->count(); ++i) {
        if (m_interfaceBox->itemText(i) != QLatin1String(kAllAdaptersEntry))
            entries.push_back(m_interfaceBox->itemText(i).toStdString());
    }
    return entries;
}

// The entry for all adapters cannot serve as an address, so one is picked from the rest. An empty
// box gives an empty string.
std::string CMainFrame::LocalAddress() const {
    if (AllAdaptersChosen())
        return ChooseLocalAddress(AdapterEntries());
    return m_interfaceBox->currentText().toStdString();
}

// The device matters only while all adapters are chosen; a single chosen adapter is used for every
// device.
std::string CMainFrame::LocalAddressFor(std::uint32_t deviceId) const {
    if (!AllAdaptersChosen())
        return LocalAddress();
    return DeviceLocalAddress(m_list, deviceId, SiteAdapters());
}

std::string CMainFrame::LocalAddressFor(const DeviceSelection& selection) const {
    const std::vector<std::uint32_t> checked = selection.CheckedTerminals();
    // The first checked terminal decides the address for the whole selection; with none checked,
    // the window's own choice is used.
    return checked.empty() ? LocalAddress() : LocalAddressFor(checked.front());
}

// adapterAddresses is filled only when all adapters are chosen. With two adapters it then holds
// both and the local address is one picked from them; with a single choice it stays empty.
DiscoveryEndpoint CMainFrame::SearchEndpoint() const {
    DiscoveryEndpoint endpoint{LocalAddress(), {}, {}};
    if (AllAdaptersChosen())
        endpoint.adapterAddresses = AdapterEntries();
    return endpoint;
}

// Uses find and not at(), so an unknown id gives null where the window's own lookups would throw.
QAction* CMainFrame::Action(int id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

QAbstractButton* CMainFrame::PageButton(Page page) const {
    return m_pageButtons->button(page);
}

QWidget* CMainFrame::TopView() const {
    return m_top->currentWidget();
}

QWidget* CMainFrame::BottomView() const {
    // The stack holds the scroll area here, so the form inside it is returned in its place.
    if (m_bottom->currentIndex() == 0)
        return m_optionView;
    // The log's options sit in an area of their own too, which can still be null while the log
    // page has not been opened.
    if (m_logOptionArea != nullptr && m_bottom->currentWidget() == m_logOptionArea)
        return m_logOptions;
    return m_bottom->currentWidget();
}

void CMainFrame::SwitchPage(const QString& caption) {
    int topRow = kOtherTopRow;
    if (caption.contains(QStringLiteral("Network"))) {
        m_page = PageNetwork;
        ShowBar(m_networkBar);
        m_top->setCurrentWidget(m_listView);
        m_bottom->setCurrentIndex(0);
        topRow = kNetworkTopRow;
    } else if (caption.contains(QStringLiteral("Trouble"))) {
        m_page = PageTroubleshoot;
        ShowBar(m_troubleBar);
        CreateTroubleshootViews();
        m_top->setCurrentWidget(m_troubleList);
        m_bottom->setCurrentWidget(m_troubleOptions);
        // Rebuilt at each visit, so devices added or deleted on another page show up in the tree.
        m_paneTrouble->RebuildTestTree();
    } else {
        m_page = PageLog;
        ShowBar(m_logBar);
        // The log views are made on the first visit only and kept from then on.
        if (m_logList == nullptr)
            CreateLogViews();
        m_top->setCurrentWidget(m_logList);
        m_bottom->setCurrentWidget(m_logOptionArea);
        m_paneLog->RebuildLogTree(*m_paneDevice);
    }
    m_panes->setCurrentIndex(m_page);
    ShowPageMenus();
    // Covers a switch that did not start at the button. m_page is already set, so the toggle this
    // causes does not lead back here.
    if (!m_pageButtons->button(m_page)->isChecked())
        m_pageButtons->button(m_page)->setChecked(true);
    // Before the first layout the height can be 0, and 500 stands in for it. A height of 600 on
    // the Network page gives 330 and 270; at 400 on another page the lower row asks for 100, not
    // 50, and the splitter scales both to fit.
    const int total = m_rows->height() > 0 ? m_rows->height() : 500;
    m_rows->setSizes({topRow, std::max(total - topRow, 100)});
}

// Both lambdas' references to `worker` and to locals hold because RunModal keeps this function
// from returning while the job runs.
void CMainFrame::RunWorker(const std::string& what,
                           const std::function<void(WorkerHost&)>& worker) {
    // Auto Refresh pauses while the command runs; the command waits for the cycle under way.
    const CAutoRefresh::PauseGuard pause(*m_autoRefresh);
    CProgressDialog dialog(
        this,
        [this, &worker](WorkerHost& host) {
            // Waiting is the first part of the job itself, so `worker` starts only once the watch
            // has come to rest.
            m_autoRefresh->WaitParked();
            worker(host);
        },
        what);
    // Lets closeEvent find the running job; it is cleared again before the dialog goes out of
    // scope.
    m_dialog = &dialog;
    dialog.RunModal();
    m_dialog = nullptr;
    // A close that was refused during the run is repeated here. It is queued, so it comes after
    // this function has returned and the dialog and the pause are gone.
    if (m_closeWhenDone)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The event comes again whenever the window is shown anew, and by then the user may have moved
    // the splitters.
    if (m_shown)
        return;
    // The selector's width and the top row's height, once the window has its size.
    m_shown = true;
    // The selector's width as the user left it, else as wide as a terminal's item.
    const QSettings profile;
    // 0 means that no width was stored, and the measured one is used.
    const int chosen = profile.value(QStringLiteral("ShortcutBar/width"), 0).toInt();
    const int selector = chosen > 0 ? chosen : SelectorWidth(*m_paneTrouble->Tree());
    m_columns->setSizes({selector, std::max(width() - selector, 200)});
    // The constructor may already have switched to a stored page, before the window had its size,
    // so the rows are set again for that page.
    const int topRow = m_page == PageNetwork ? kNetworkTopRow : kOtherTopRow;
    m_rows->setSizes({topRow, std::max(m_rows->height() - topRow, 100)});
}

// While work is under way the close is refused, the work is asked to stop, and close() is called
// again later. That call passes through the same tests, so the window goes only when none of them
// holds.
void CMainFrame::closeEvent(QCloseEvent* event) {
    // A running worker is asked to stop; the window closes once it has ended.
    if (m_dialog != nullptr && m_dialog->Running()) {
        // RunWorker reads this flag once its dialog is done and then closes the window.
        m_closeWhenDone = true;
        m_dialog->RequestStopOrClose();
        event->ignore();
        return;
    }
    if (m_background != nullptr) {
        // Connected on the first attempt only, so pressing close repeatedly does not queue several
        // closes.
        if (!m_closeWhenDone) {
            m_closeWhenDone = true;
            connect(m_background, &QObject::destroyed, this, &QWidget::close, Qt::QueuedConnection);
        }
        m_background->RequestStopOrClose();
        event->ignore();
        return;
    }
    // An Auto Refresh cycle under way ends first.
    if (m_autoRefresh->Cycling()) {
        // Switching the watch off first makes the cycle under way the last one; Parked then brings
        // the next close.
        m_autoRefresh->SetOn(false, {});
        if (!m_closeWhenDone) {
            m_closeWhenDone = true;
            connect(m_autoRefresh.get(), &CAutoRefresh::Parked, this, &QWidget::close,
                    Qt::QueuedConnection);
        }
        event->ignore();
        return;
    }
    // Reached only when the close goes through, so a refused attempt stores nothing. The
    // constructor reads the page back and showEvent the width.
    QSettings profile;
    profile.setValue(QStringLiteral("CommandBars"), saveState());
    profile.setValue(QStringLiteral("ShortcutBar/page"), static_cast<int>(m_page));
    profile.setValue(QStringLiteral("ShortcutBar/width"), m_columns->sizes().value(0));
    event->accept();
}

void CMainFrame::Message(const QString& text) {
    ui::WarningBox(this, text);
}

} // namespace orvane::app
