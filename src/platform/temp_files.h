// Temporary files and safe replacement of files.
//
// Temporary files (undo snapshots, conversions) live in one private per-user directory: mode 0700,
// owned by the user, never a predictable name in a shared /tmp. It is $XDG_RUNTIME_DIR/quintavera
// when the runtime directory exists, else ~/.cache/quintavera/tmp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Makes `dir` (and missing parents) and checks that it is a real directory of ours with no access
// for others; false when it is not.
bool ensurePrivateDir(const std::filesystem::path& dir);

// The private directory, created on first use. Empty when it cannot be made safe (wrong owner,
// a symbolic link, or the mode cannot be narrowed to 0700).
std::filesystem::path privateTempDir();

// Tests point the private directory at a folder of their own; an empty path restores the default.
void setPrivateTempDir(const std::filesystem::path& dir);

// Creates a new empty file "<prefix><unique><suffix>" in the private directory, exclusively and
// with mode 0600, and answers its path; empty on failure.
std::filesystem::path createUniqueTempFile(std::string_view prefix, std::string_view suffix);

// Replaces a file only once its new content is complete: the content goes to a temporary file in
// the target's folder, which is renamed over the target on commit. Until then the old file stays
// untouched, and a writer destroyed without commit removes its temporary file.
//
// A target that is a symbolic link is resolved: the file it points to is replaced, in that file's
// folder, and the link stays. A target that exists and is not a regular file (a FIFO, a device, a
// folder) is refused, and so is a read-only one. Temporary files are named ".qvsave-<pid>-XXXXXX"
// whatever the target's name; the folder's next save removes those of writers that no longer run.
class AtomicFile {
public:
    // Temporaries whose process number belongs to a running process are kept until they have not
    // been written for this long: that process may be the writer (seconds).
    static constexpr int kStaleTempAgeSeconds = 600;

    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file; false (with error()) when the folder is not writable or the
    // target cannot be replaced by a regular file. Errors say what is wrong without naming the
    // file ("not a regular file", "the file is read-only", the system's text), for the caller to
    // put after the name.
    bool open();
    // The file that commit() replaces: the target with symbolic links resolved (after open()).
    const std::filesystem::path& resolvedTarget() const { return m_target; }
    // Where to write: callers that write through a library of their own (libtiff) open this path.
    const std::filesystem::path& tempPath() const { return m_temp; }
    // The temporary file's descriptor while open (-1 otherwise), for a library that is better
    // given /proc/self/fd/N than a name.
    int descriptor() const { return m_fd; }
    // Appends bytes to the temporary file.
    bool write(std::span<const std::uint8_t> data);
    // Flushes to disk and renames over the target; false (with error()) and the target untouched
    // on failure.
    bool commit();
    const std::string& error() const { return m_error; }

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    int m_fd = -1;
    bool m_committed = false;
    std::string m_error;
};

// Writes a whole file through AtomicFile.
bool writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> data,
                         std::string* error = nullptr);

}  // namespace platform
