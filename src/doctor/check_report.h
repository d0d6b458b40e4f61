#pragma once
// The checks as text: one line per check with its verdict, the advice on a line below.

#include <string>
#include <vector>

#include "doctor/check.h"

namespace orvane {

// "pass  capture        capture opened on eth0\n", and "                     -> advice\n"
// after a check with advice. Texts from files and the system are escaped for a terminal.
std::string CheckReport(const std::vector<CheckResult>& checks);

} // namespace orvane
