/*
 * Loads a regular file into memory in two steps: open and check the descriptor, then read it up to
 * the size it reports. Failures travel through a FileLoadFailure filled in by `fail`, next to a
 * closed descriptor or a false result. Success leaves that object untouched, so its content counts
 * only after a failure.
 */
#include "platform/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace platform {

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        // release() leaves `other` at -1, so only one of the two objects closes the descriptor.
        m_fd = other.release();
    }
    return *this;
}

const char* fileLoadMessage(FileLoadError error) {
    switch (error) {
    case FileLoadError::kNone: return "the file was loaded";
    case FileLoadError::kCannotOpen: return "the file cannot be opened";
    case FileLoadError::kNotRegularFile: return "not a regular file";
    case FileLoadError::kTooLarge: return "the file is too large";
    case FileLoadError::kCannotRead: return "the file could not be read to its end";
    }
    return "the file cannot be opened";
}

namespace {

// Returns false so that a reader can record the failure and leave in one statement.
bool fail(FileLoadFailure& failure, FileLoadError error, std::string detail) {
    failure.error = error;
    failure.detail = std::move(detail);
    return false;
}

}  // namespace

FileDescriptor openRegularFile(const std::filesystem::path& path, FileLoadFailure& failure) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. It is cleared
    // once the file is known to be regular, where it has no effect anyway.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0) {
        // The text is taken first because the status call below may overwrite errno.
        const std::string why = std::strerror(errno);
        // A socket, or a folder or device this user may not open, is refused as what it is.
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        const bool other = !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
        fail(failure, other ? FileLoadError::kNotRegularFile : FileLoadError::kCannotOpen, why);
        return {};
    }
    // The check uses the opened descriptor, not the path, so it holds for the very file that will
    // be read even if the path is replaced meanwhile.
    if (!S_ISREG(st.st_mode)) {
        fail(failure, FileLoadError::kNotRegularFile, fileLoadMessage(FileLoadError::kNotRegularFile));
        return {};
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool readWholeFile(const FileDescriptor& fd, std::uintmax_t maxBytes, std::vector<std::uint8_t>& bytes,
                   FileLoadFailure& failure) {
    bytes.clear();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(failure, FileLoadError::kCannotRead, std::strerror(errno));
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    // Checked before the buffer is sized, so an oversized file costs no memory. A file of exactly
    // maxBytes passes.
    if (size > maxBytes)
        return fail(failure, FileLoadError::kTooLarge,
                    "the file's " + std::to_string(size) + " bytes exceed the limit of " + std::to_string(maxBytes) +
                        " bytes");
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return fail(failure, FileLoadError::kTooLarge, "the file is too large to be read into memory");
    }
    // A file that shrinks while it is read fails; one that grows is read to its size at open.
    std::size_t done = 0;
    // An empty file skips the loop and succeeds with no bytes.
    while (done < bytes.size()) {
        // pread may return fewer bytes than asked: with 4 of 10 read, the next call asks for 6 at
        // offset 4. The explicit offset makes reading start at 0 wherever the descriptor's own
        // position stands.
        const ssize_t n = ::pread(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the end came before the expected size; errno is not set then, so the fixed
        // message is used.
        if (n <= 0) {
            bytes.clear();
            return fail(failure, FileLoadError::kCannotRead,
                        n < 0 ? std::strerror(errno) : fileLoadMessage(FileLoadError::kCannotRead));
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes, std::vector<std::uint8_t>& bytes,
                     FileLoadFailure& failure) {
    // Cleared here too, since a failed open never reaches readWholeFile.
    bytes.clear();
    const FileDescriptor fd = openRegularFile(path, failure);
    return fd.isOpen() && readWholeFile(fd, maxBytes, bytes, failure);
}

}  // namespace platform
