// The transcript Open: every line it gives fits a piece and holds no line end, and saving the
// lines and opening the file again gives the same lines.

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_support.h"
#include "troubleshoot/transcript_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    using namespace orvane::fuzz;
    static const std::string saved = [] {
        const auto folder = std::filesystem::temp_directory_path() /
                            ("orvane-fuzz-transcript-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        return (folder / "saved.txt").string();
    }();
    const MemoryFile file(std::span(data, size));
    std::vector<std::string> lines;
    FUZZ_CHECK(OpenTranscript(file.Path(), lines));
    std::size_t total = 0;
    for (const std::string& line : lines) {
        FUZZ_CHECK(line.size() <= kTranscriptPieceSize);
        FUZZ_CHECK(line.find('\n') == std::string::npos);
        total += line.size();
    }
    FUZZ_CHECK(total <= size);
    FUZZ_CHECK(lines.size() <= size);
    FUZZ_CHECK(SaveTranscript(saved, lines));
    std::vector<std::string> again;
    FUZZ_CHECK(OpenTranscript(saved, again));
    FUZZ_CHECK(again == lines);
    return 0;
}
