#pragma once
// The commands of the menu and the three toolbars: id, name, caption and description. The
// description is the button's tooltip and the status bar's tip.

#include <array>

namespace orvane::app {

enum class Bar { Menu, Network, Troubleshooting, Log, None };

struct CommandInfo {
    int id;
    const char* name;
    const char* caption;
    const char* description;
    Bar bar;
};

inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_NETWORK_INTERFACE = 1037;
inline constexpr int ID_NETWORK_SEARCH = 1020;
inline constexpr int ID_NETWORK_ADVSEARCH = 1027;
inline constexpr int ID_NETWORK_DETECT = 1054;
inline constexpr int ID_NETWORK_SEARCHSERIAL = 1039;
inline constexpr int ID_NETWORK_ADD = 1022;
inline constexpr int ID_NETWORK_DELETE = 1023;
inline constexpr int ID_NETWORK_DELETEALL = 1055;
inline constexpr int ID_NETWORK_REFRESH = 1025;
inline constexpr int ID_NETWORK_SAVE = 1026;
inline constexpr int ID_NETWORK_OPEN = 1048;
inline constexpr int ID_NETWORK_PRINT = 1029;
inline constexpr int ID_TROUBLESHOOTING_PING = 1049;
inline constexpr int ID_TROUBLESHOOTING_CAPTURE = 1050;
inline constexpr int ID_TROUBLESHOOTING_NETWORK = 1032;
inline constexpr int ID_TROUBLESHOOTING_CLEAR = 1053;
inline constexpr int ID_TROUBLESHOOTING_SAVEAS = 1034;
inline constexpr int ID_TROUBLESHOOTING_OPEN = 1036;
inline constexpr int ID_LOG_READ = 1047;
inline constexpr int ID_LOG_SAVE = 1045;
inline constexpr int ID_LOG_OPEN = 1046;
inline constexpr int ID_TROUBLESHOOTING_CAPTURE_IMAGE = 1056;

// The Log bar's "Export CSV" button: a command of this program beyond the system's own set,
// so it has no entry in the table below.
inline constexpr int ID_LOG_EXPORTCSV = 1057;
// The Network bar's "Export CSV" button (the device list), likewise beyond the system's set.
inline constexpr int ID_NETWORK_EXPORTCSV = 1058;
// The Log bar's "Collect All" button: every connectable terminal's log into the archive.
inline constexpr int ID_LOG_COLLECTALL = 1059;
// The Network bar's "Auto Refresh" toggle: the site watched while it is checked.
inline constexpr int ID_NETWORK_AUTOREFRESH = 1060;
// The Network bar's "Assign Addresses" button: many terminals' settings from a range or a plan.
inline constexpr int ID_NETWORK_ASSIGN = 1061;

// The buttons in bar order (the Interface box, first on the Network bar, is not a button).
inline constexpr std::array<CommandInfo, 22> kCommands = {{
    {ID_APP_ABOUT, "ID_APP_ABOUT", "&About Orvane Config",
     "Display program information, version number and copyright", Bar::Menu},
    {ID_NETWORK_SEARCH, "ID_NETWORK_SEARCH", "Search", "Search devices in a subnet", Bar::Network},
    {ID_NETWORK_ADVSEARCH, "ID_NETWORK_ADVSEARCH", "Adv. Search",
     "Search devices using low-level protocols", Bar::Network},
    {ID_NETWORK_DETECT, "ID_NETWORK_DETECT", "Detect",
     "Try to detect devices, which cannot be found by other methods", Bar::Network},
    {ID_NETWORK_SEARCHSERIAL, "ID_NETWORK_SEARCHSERIAL", "Serial",
     "Search slave devices connected through RS485", Bar::Network},
    {ID_NETWORK_ADD, "ID_NETWORK_ADD", "Add", "Add a device manually", Bar::Network},
    {ID_NETWORK_DELETE, "ID_NETWORK_DELETE", "Delete", "Delete selected devices", Bar::Network},
    {ID_NETWORK_DELETEALL, "ID_NETWORK_DELETEALL", "Delete All", "Delete all the devices",
     Bar::Network},
    {ID_NETWORK_REFRESH, "ID_NETWORK_REFRESH", "Refresh",
     "Reread the network configurations of devices", Bar::Network},
    {ID_NETWORK_SAVE, "ID_NETWORK_SAVE", "Save", "Save the device configuration into a file",
     Bar::Network},
    {ID_NETWORK_OPEN, "ID_NETWORK_OPEN", "Open", "Load a device configuration file", Bar::Network},
    {ID_NETWORK_PRINT, "ID_NETWORK_PRINT", "Print", "Print the device list",
     Bar::None}, // in the File menu only, so the Network bar fits the start size
    {ID_TROUBLESHOOTING_PING, "ID_TROUBLESHOOTING_PING", "Ping",
     "Check network connections using ping messages", Bar::Troubleshooting},
    {ID_TROUBLESHOOTING_CAPTURE, "ID_TROUBLESHOOTING_CAPTURE", "Capture",
     "Capture network packets for further analysis", Bar::Troubleshooting},
    {ID_TROUBLESHOOTING_NETWORK, "ID_TROUBLESHOOTING_NETWORK", "Test",
     "Network tests for checking connection status", Bar::Troubleshooting},
    {ID_TROUBLESHOOTING_CLEAR, "ID_TROUBLESHOOTING_CLEAR", "Clear", "Clear the log list",
     Bar::Troubleshooting},
    {ID_TROUBLESHOOTING_SAVEAS, "ID_TROUBLESHOOTING_SAVEAS", "Save",
     "Save the log list into a file", Bar::Troubleshooting},
    {ID_TROUBLESHOOTING_OPEN, "ID_TROUBLESHOOTING_OPEN", "Open", "Load a log list",
     Bar::Troubleshooting},
    // "events logs": the wording of the system's own descriptions, kept as they are.
    {ID_LOG_READ, "ID_LOG_READ", "Read", "Read the events logs from the selected device", Bar::Log},
    {ID_LOG_SAVE, "ID_LOG_SAVE", "Save", "Save the event logs into a file", Bar::Log},
    {ID_LOG_OPEN, "ID_LOG_OPEN", "Open", "Load the events logs from a file", Bar::Log},
    // A command without a button; its handler belongs to the fingerprint diagnostics.
    {ID_TROUBLESHOOTING_CAPTURE_IMAGE, "ID_TROUBLESHOOTING_CAPTURE_IMAGE", "Image",
     "Capture a fingerprint image from the device", Bar::None},
}};

} // namespace orvane::app
