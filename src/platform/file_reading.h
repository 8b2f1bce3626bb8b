// Reading outside files safely. Only regular files are opened: a FIFO would block the reader, a
// device such as /dev/zero would never end, a folder cannot be read. Every loader of the program
// and of its tools reads through here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// An open file descriptor, closed when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Hands the descriptor to a caller that closes it (a library taking ownership).
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

// Why the bytes of a file could not be had: the one vocabulary of every reader that loads a file
// by path.
enum class [[nodiscard]] FileLoadError {
    kNone,
    kCannotOpen,      // missing, not permitted, or the system refused it
    kNotRegularFile,  // a folder, FIFO, device or socket: reading it would block or never end
    kTooLarge,        // above the reader's limit, or more than memory holds
    kCannotRead,      // opened, but not read to its end
};
// A sentence for a log or a tool: "the file cannot be opened".
const char* fileLoadMessage(FileLoadError error);

struct FileLoadFailure {
    FileLoadError error = FileLoadError::kNone;
    // What the readers show after the file's name: the system's text ("No such file or
    // directory", "Permission denied"), "not a regular file", or the sizes against the limit.
    std::string detail;
};

// Opens `path` for reading when it is a regular file (symbolic links followed) without blocking
// on what is not one. On failure the descriptor is closed and `failure` says why.
FileDescriptor openRegularFile(const std::filesystem::path& path, FileLoadFailure& failure);

// Reads the whole of a file opened by openRegularFile, from its start, when it holds at most
// `maxBytes` bytes; otherwise as readRegularFile.
bool readWholeFile(const FileDescriptor& fd, std::uintmax_t maxBytes, std::vector<std::uint8_t>& bytes,
                   FileLoadFailure& failure);

// Reads a whole regular file of at most `maxBytes` bytes into `bytes`. False with `failure` set
// when it cannot be opened, is not a regular file, is larger than the limit or
// cannot be read to its end; `bytes` is then empty.
bool readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes, std::vector<std::uint8_t>& bytes,
                     FileLoadFailure& failure);

}  // namespace platform
