/*
 * Saves the staff blocks of a score context to a private temporary file and loads them back. The
 * file holds a 4-byte tag, a little-endian block count and the blocks end to end, each giving its
 * own size in its header. Loading parses and validates the whole file, then enlarges staff blocks
 * where needed, and only then overwrites their contents, so a refused file replaces no staff's
 * bytes. File names carry the process id, which lets the purge tell leftovers from files of
 * running processes.
 */
#include "store/snapshot_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/byte_cursor.h"
#include "platform/file_reading.h"
#include "platform/temp_files.h"
#include "store/score_tree.h"
#include "store/staff_block_editing.h"
#include "store/store_log.h"
#include "store/stream_validator.h"

namespace store {
namespace fs = std::filesystem;
namespace {

constexpr char kMagic[] = "QVSN";
constexpr std::size_t kFileHeaderSize = 8;
constexpr std::string_view kPrefix = "QVU";
constexpr std::string_view kSuffix = ".TMP";

// For process 4321 this gives QVU4321-, the form from which PurgeTempFiles reads the id back;
// change the two together.
std::string ownPrefix() { return std::string(kPrefix) + std::to_string(::getpid()) + "-"; }

bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take fewer bytes than asked: if 60 of 100 are taken, the loop goes on with
        // the remaining 40. An interrupted call is simply repeated.
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

// The version's staff blocks as one snapshot; false when a block's header does not fit it.
bool collectImages(ScoreContext& ctx, std::vector<std::uint8_t>& out) {
    // The header's room is reserved first, because the count is known only after the walk and is
    // filled in at the end.
    out.assign(kFileHeaderSize, 0);
    std::memcpy(out.data(), kMagic, 4);
    std::uint32_t count = 0;
    bool ok = true;
    forEachStaffBlock(ctx, [&](const StaffPlace& p) {
        platform::BlockLock block(p.handle);
        const std::size_t size = block ? StaffBlockRef(block.data()).allocatedSize() : 0;
        // The size comes from the block's own header, so it is checked against the memory really
        // held before that many bytes are copied.
        if (!block || size < std::size_t(StaffBlockRef::kInitialSize) || size > block.size()) {
            ok = false;
            // This leaves just the callback for one block. The walk may go on, but ok stays false
            // and the caller discards the bytes.
            return;
        }
        out.insert(out.end(), block.data(), block.data() + size);
        ++count;
    });
    platform::storeU32le(out.data() + 4, count);
    return ok;
}

// Not the shared reader of outside files: a snapshot is the program's own file in its private
// folder, so a symbolic link there is refused rather than followed.
SnapshotError readFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& detail) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        detail = std::strerror(errno);
        return SnapshotError::CannotOpen;
    }
    struct stat st {};
    SnapshotError error = SnapshotError::None;
    // The check is made on the open descriptor, so it concerns the very file that is read, even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        detail = platform::fileLoadMessage(platform::FileLoadError::kNotRegularFile);
        error = SnapshotError::CannotOpen;
    } else {
        out.resize(std::size_t(st.st_size));
        std::size_t done = 0;
        while (error == SnapshotError::None && done < out.size()) {
            const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // A read of 0 before the expected size means the file shrank after its size was taken.
            // Without this case the loop would never end.
            if (n <= 0) {
                detail = n < 0 ? std::strerror(errno) : "shorter than its size";
                error = SnapshotError::CannotRead;
            } else {
                done += std::size_t(n);
            }
        }
    }
    ::close(fd);
    return error;
}

bool processIsRunning(long pid) {
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and only tests for the process. EPERM means that it exists but
    // belongs to another user. Ids of 0 or less address process groups and are ruled out above.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

bool SaveContextSnapshot(ScoreContext& ctx, std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!collectImages(ctx, bytes)) {
        platform::writeLog(kStoreLog, platform::LogLevel::Warning,
                           "record snapshot not written: a staff block's header does not fit the block");
        return false;
    }
    const fs::path file = platform::createUniqueTempFile(ownPrefix(), kSuffix);
    if (file.empty()) {
        platform::writeLog(kStoreLog, platform::LogLevel::Warning,
                           "record snapshot not written: no file in the private temporary directory");
        return false;
    }
    // Opened without O_CREAT, because createUniqueTempFile has already made the file.
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    bool ok = fd >= 0 && writeAll(fd, bytes.data(), bytes.size());
    // Closing can report a write error that was held back, so a failure here also counts as not
    // written.
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) {
        platform::writeLog(kStoreLog, platform::LogLevel::Warning,
                           "record snapshot " + file.string() + " not written: " + std::strerror(errno));
        std::error_code ec;
        fs::remove(file, ec);
        return false;
    }
    // The previous snapshot goes only after the new one is complete. On each failure above, path
    // and the file it names stay as they were.
    DeleteFileIfExists(path);
    path = file.string();
    return true;
}

std::string_view snapshotErrorMessage(SnapshotError error) {
    switch (error) {
    case SnapshotError::None: return "no error";
    case SnapshotError::CannotOpen: return "the snapshot file cannot be opened";
    case SnapshotError::CannotRead: return "the snapshot file cannot be read";
    case SnapshotError::NotASnapshot: return "the file is not a record snapshot";
    case SnapshotError::Damaged: return "the record snapshot is damaged";
    case SnapshotError::OtherStructure: return "the record snapshot holds other staves than the score";
    case SnapshotError::NoMemory: return "no memory for the staves of the record snapshot";
    }
    // The switch has no default, so compilers can warn about an unhandled enumerator. This line
    // answers values outside the enumeration.
    return "unknown snapshot error";
}

SnapshotError ReadContextSnapshot(const std::string& path, SnapshotImage& image, std::string* detail) {
    image = SnapshotImage{};
    std::vector<std::uint8_t> bytes;
    std::string why;
    SnapshotError error = readFile(path, bytes, why);
    if (error == SnapshotError::None) error = ParseContextSnapshot(std::move(bytes), image, &why);
    if (error != SnapshotError::None && detail) *detail = path + ": " + why;
    return error;
}

SnapshotError ParseContextSnapshot(std::vector<std::uint8_t> bytes, SnapshotImage& image, std::string* detail) {
    image = SnapshotImage{};
    // The bytes move into the image before parsing because the staves are spans into them. Those
    // spans are valid only while image.bytes is neither changed nor freed.
    image.bytes = std::move(bytes);
    SnapshotError error = SnapshotError::Damaged;
    try {
        platform::ByteCursor c(image.bytes, "record snapshot");
        // A file too short for the tag skips this test and keeps the Damaged code; NotASnapshot is
        // for a tag that differs.
        if (image.bytes.size() >= 4 && !c.tagIs(kMagic)) {
            error = SnapshotError::NotASnapshot;
            c.fail("not a record snapshot");
        }
        const std::uint32_t count = c.u32le();
        // Every block takes at least kInitialSize bytes, which bounds the count by what is left in
        // the file. Without this, a damaged count could make the reserve below ask for a huge
        // amount of memory.
        if (count > c.remaining() / StaffBlockRef::kInitialSize)
            c.fail("staff count " + std::to_string(count) + " exceeds the file");
        image.staves.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t start = c.offset();
            const std::span<const std::uint8_t> header = c.bytes(StaffBlockRef::kHeaderSize);
            // The block's length stands in its own header at byte 34. The header is read first to
            // learn it, then the cursor goes back to take the block whole.
            const std::size_t size = platform::loadU16le(header.data() + 34);
            if (size < std::size_t(StaffBlockRef::kInitialSize) || size > std::size_t(StaffBlockRef::kMaxSize))
                c.fail("staff " + std::to_string(i) + " has size " + std::to_string(size));
            c.seek(start);
            const std::span<const std::uint8_t> block = c.bytes(size);
            if (StreamCheck check = validateStaffBlock(block); !check)
                c.fail("staff " + std::to_string(i) + ": " + check.message);
            image.staves.push_back(block);
        }
        if (!c.atEnd()) c.fail(std::to_string(c.remaining()) + " bytes after the last staff");
    } catch (const platform::FormatError& e) {
        if (detail) *detail = e.what();
        // Clears staves already collected, so a caller never sees part of a damaged snapshot.
        image = SnapshotImage{};
        return error;
    }
    return SnapshotError::None;
}

SnapshotError PrepareSnapshotLoad(ScoreContext& ctx, const SnapshotImage& image) {
    const std::vector<StaffPlace> places = StaffPlacesOf(ctx);
    if (places.size() != image.staves.size()) return SnapshotError::OtherStructure;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const std::size_t need = image.staves[i].size();
        // Blocks are enlarged here and never shrunk, so that memory runs out before any content is
        // replaced. If a later block fails, earlier ones keep their larger size.
        if (platform::blockSize(places[i].handle) < need && !ResizeStaffBlock(ctx, places[i].handle, need))
            return SnapshotError::NoMemory;
    }
    return SnapshotError::None;
}

SnapshotError ReadSnapshotFor(ScoreContext& ctx, const std::string& path, SnapshotImage& image) {
    std::string detail;
    SnapshotError error = ReadContextSnapshot(path, image, &detail);
    if (error == SnapshotError::None) {
        error = PrepareSnapshotLoad(ctx, image);
        // ReadContextSnapshot puts the path into its own detail; a failure in the preparation has
        // none, so the path is supplied here.
        if (error != SnapshotError::None) detail = path;
    }
    if (error != SnapshotError::None) {
        const std::string_view message = snapshotErrorMessage(error);
        platform::writeLog(kStoreLog, platform::LogLevel::Warning,
                           "record snapshot not loaded: " + std::string(message) + " (" + detail + ")");
    }
    return error;
}

void ApplySnapshot(ScoreContext& ctx, const SnapshotImage& image) {
    const std::vector<StaffPlace> places = StaffPlacesOf(ctx);
    // Images and staves are paired by position alone. PrepareSnapshotLoad must have accepted this
    // image for the same structure, since nothing is reported from here.
    for (std::size_t i = 0; i < places.size() && i < image.staves.size(); ++i)
        ReplaceStaffBlockBytes(ctx, places[i].handle, image.staves[i]);
}

int LoadContextSnapshot(ScoreContext& ctx, const std::string& path) {
    SnapshotImage image;
    if (ReadSnapshotFor(ctx, path, image) != SnapshotError::None) return 0;
    ApplySnapshot(ctx, image);
    return 1;
}

int DeleteFileIfExists(const std::string& path) {
    if (path.empty()) return 0;
    std::error_code ec;
    // A missing file and a failed removal both answer 0; the error code overload keeps either from
    // throwing.
    return fs::remove(path, ec) ? 1 : 0;
}

int PurgeTempFiles() {
    const fs::path dir = platform::privateTempDir();
    if (dir.empty()) return 0;
    int removed = 0;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) continue;
        std::error_code statError;
        // The link itself is examined, not its target, so a link to a directory does not count as
        // a directory and can be removed.
        if (fs::is_directory(e.symlink_status(statError))) continue;
        long pid = 0;
        const char* digits = name.data() + kPrefix.size();
        // Parsing stops at the first character that is no digit, so QVU4321-x.TMP gives 4321. A
        // name without digits leaves pid at 0, which counts as not running, and the file is
        // removed.
        std::from_chars(digits, name.data() + name.size(), pid);
        if (pid == ::getpid() || processIsRunning(pid)) continue;
        std::error_code removeError;
        if (fs::remove(e.path(), removeError)) ++removed;
    }
    return removed;
}

}  // namespace store
