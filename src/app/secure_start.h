#pragma once
// orvane-config may be given file capabilities (orvane-setcap) so that a technician captures
// and adds routes without root. A program holding such rights must not load code that the
// user's environment or command line chooses: the C library's secure mode already ignores
// LD_PRELOAD and LD_LIBRARY_PATH, but Qt still takes plugin folders from QT_PLUGIN_PATH,
// QT_QPA_PLATFORM_PLUGIN_PATH and -platformpluginpath. This removes them before Qt starts.

#include <string>
#include <vector>

namespace orvane::app {

// The environment variables that make Qt load code from a folder of the user's choosing.
extern const char* const kCodeLoadingVariables[2];

// True when the program runs with more rights than the user who started it (AT_SECURE).
bool RunsWithRaisedRights();

// Removes the options that make Qt load code from a folder of the user's choosing (and their
// values) from `argv`, keeping the rest in order; returns the new argc. The pointers are kept.
int DropCodeLoadingOptions(int argc, char** argv);

// For a program with raised rights: drops the variables and options above, with one line on
// stderr naming what was ignored.
void SecureStart(int& argc, char** argv);

} // namespace orvane::app
