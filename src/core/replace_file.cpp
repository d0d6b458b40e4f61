/*
 * Puts new contents in place of a file by way of a temporary file beside it. temp_ carries the
 * state: set once Open has created the file and cleared once Commit has renamed it, so the
 * destructor removes whatever is left in between. Commit refuses to run until Flush has set
 * flushed_, which ties the calls to their order.
 */
#include "core/replace_file.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>

namespace orvane {
namespace {

// write may take only part of the data: of 10 bytes with 6 taken, p moves on by 6 and the loop
// tries the other 4. A result of 0 counts as failure, since retrying it could loop for ever.
bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

} // namespace

ReplacementFile::ReplacementFile(std::filesystem::path target, mode_t newFileMode)
    : target_(std::move(target)), newFileMode_(newFileMode) {}

ReplacementFile::~ReplacementFile() {
    if (temp_.empty())
        return;
    fd_.Reset();
    ::unlink(temp_.c_str());
}

bool ReplacementFile::Open() {
    std::filesystem::path folder = target_.parent_path();
    // A bare file name has an empty parent path. The temporary file must share the target's folder
    // because rename cannot cross file systems.
    if (folder.empty())
        folder = ".";
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const auto name = "." + target_.filename().string() + ".tmp" + std::to_string(random());
        const auto candidate = folder / name;
        // The umask has its say, as for any new file.
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode_);
        if (fd < 0) {
            // O_EXCL refuses a name already taken, so another name is drawn; other errors would
            // only repeat.
            if (errno == EEXIST)
                continue;
            return false;
        }
        fd_ = Fd(fd);
        temp_ = candidate;
        // Replacing a file keeps its permissions.
        struct stat st {};
        if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            (void)::fchmod(fd, st.st_mode & 07777);
        return true;
    }
    return false;
}

bool ReplacementFile::Write(std::span<const std::uint8_t> bytes) {
    return fd_.Valid() && WriteAll(fd_.Get(), bytes.data(), bytes.size());
}

bool ReplacementFile::Flush() {
    if (!fd_.Valid())
        return false;
    const bool synced = ::fsync(fd_.Get()) == 0;
    // Reset comes first so that the descriptor is closed even when fsync failed.
    flushed_ = fd_.Reset() && synced;
    return flushed_;
}

bool ReplacementFile::Commit() {
    if (temp_.empty() || !flushed_)
        return false;
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        return false;
    temp_.clear();
    // Make the rename itself durable; a failure here no longer risks either file.
    std::filesystem::path folder = target_.parent_path();
    if (folder.empty())
        folder = ".";
    const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid())
        (void)::fsync(dir.Get());
    return true;
}

} // namespace orvane
