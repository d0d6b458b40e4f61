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
    // Saves go to a folder of this process, in memory where the machine has /dev/shm (a save
    // syncs the file, which on a disk would bound the whole run); removed at exit.
    struct Folder {
        std::filesystem::path path;
        Folder() {
            const std::filesystem::path shm = "/dev/shm";
            path = (std::filesystem::is_directory(shm) ? shm
                                                       : std::filesystem::temp_directory_path()) /
                   ("orvane-fuzz-transcript-" + std::to_string(getpid()));
            std::filesystem::create_directories(path);
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    static const std::string saved = (folder.path / "saved.txt").string();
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
