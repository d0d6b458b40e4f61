#include "troubleshoot/test_log.h"

namespace orvane {

TestLog::TestLog(const std::string& path) {
    // An empty path leaves file_ null, as a failed fopen does, and Write then does nothing.
    if (!path.empty())
        file_.reset(std::fopen(path.c_str(), "wb"));
}

void TestLog::Write(std::string_view text) {
    if (file_) {
        std::fwrite(text.data(), 1, text.size(), file_.get());
        std::fflush(file_.get());
    }
}

void WriteTestLine(std::string_view text, int before, int after, WorkerHost* host, TestLog* log) {
    if (log != nullptr) {
        // The text "x" with before 1 and after 1 becomes "\nx\n\n".
        log->Write(std::string(static_cast<std::size_t>(before), '\n') + std::string(text) + "\n" +
                   std::string(static_cast<std::size_t>(after), '\n'));
    }
    if (host != nullptr)
        host->SetStatusLine2(text);
}

void WriteTestError(std::string_view text, WorkerHost* host, TestLog* log) {
    if (log != nullptr)
        log->Write("ERR: " + std::string(text) + "\n");
    if (host != nullptr)
        host->SetStatusLine2(text, kColourRed);
}

} // namespace orvane
