#include "platform/temp_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>

namespace platform {
namespace fs = std::filesystem;
namespace {

std::mutex g_mutex;
fs::path g_override;
fs::path g_cached;

fs::path defaultDir() {
    if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt) {
        struct stat st {};
        if (::stat(rt, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            return fs::path(rt) / "quintavera";
    }
    fs::path cache;
    if (const char* c = std::getenv("XDG_CACHE_HOME"); c && *c) cache = c;
    else if (const char* h = std::getenv("HOME"); h && *h) cache = fs::path(h) / ".cache";
    else return {};
    return cache / "quintavera" / "tmp";
}

std::string randomSuffix() {
    static std::mutex m;
    static std::mt19937_64 rng{std::random_device{}()};
    std::lock_guard lock(m);
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string s;
    for (int i = 0; i < 8; ++i) s += kChars[rng() % 36];
    return s;
}

// Temporary files of AtomicFile: ".qvsave-" + 10-digit writer pid + "-" + 6 mkostemp letters. The
// fixed length leaves room for any target name up to the file system's limit.
constexpr std::string_view kSavePrefix = ".qvsave-";
constexpr std::size_t kPidDigits = 10;
constexpr std::size_t kSaveNameLength = kSavePrefix.size() + kPidDigits + 7;

// Symbolic links followed before giving up (the kernel's own limit is 40).
constexpr int kMaxLinkDepth = 40;

// Follows the symbolic links of a path's last component; empty with `error` set on a loop or an
// unreadable link. A dangling link resolves to the file it names, which the save creates.
fs::path resolveLinks(fs::path path, std::string& error) {
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        const fs::path link = fs::read_symlink(path, ec);
        if (ec) {
            error = ec.message();
            return {};
        }
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    error = "too many levels of symbolic links";
    return {};
}

// Removes the temporary files in `folder` that were left by writers that no longer run.
void removeStaleTemps(const fs::path& folder) {
    std::error_code ec;
    const std::time_t now = std::time(nullptr);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != kSaveNameLength || !name.starts_with(kSavePrefix)) continue;
        const char* digits = name.data() + kSavePrefix.size();
        long pid = 0;
        const auto parsed = std::from_chars(digits, digits + kPidDigits, pid);
        if (parsed.ec != std::errc() || parsed.ptr != digits + kPidDigits || name[kSavePrefix.size() + kPidDigits] != '-')
            continue;
        if (pid <= 0 || pid == ::getpid()) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        // A writer that is gone left its file for good. A running process of that number may be
        // the writer or one that took the number over (or the number of a writer in another PID
        // namespace): its file goes only once it has not been written to for a long time.
        const bool gone = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        if (!gone && now - st.st_mtime < AtomicFile::kStaleTempAgeSeconds) continue;
        ::unlink(it->path().c_str());
    }
}

}  // namespace

bool ensurePrivateDir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

fs::path privateTempDir() {
    std::lock_guard lock(g_mutex);
    if (!g_cached.empty()) return g_cached;
    fs::path dir = g_override.empty() ? defaultDir() : g_override;
    if (dir.empty() || !ensurePrivateDir(dir)) return {};
    g_cached = dir;
    return g_cached;
}

void setPrivateTempDir(const fs::path& dir) {
    std::lock_guard lock(g_mutex);
    g_override = dir;
    g_cached.clear();
}

fs::path createUniqueTempFile(std::string_view prefix, std::string_view suffix) {
    fs::path dir = privateTempDir();
    if (dir.empty()) return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = dir / (std::string(prefix) + randomSuffix() + std::string(suffix));
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            return p;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

AtomicFile::AtomicFile(fs::path target) : m_target(std::move(target)) {}

AtomicFile::~AtomicFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_committed && !m_temp.empty()) ::unlink(m_temp.c_str());
}

bool AtomicFile::open() {
    // Renaming over a symbolic link would replace the link and leave the file it names old.
    fs::path target = resolveLinks(m_target, m_error);
    if (target.empty()) return false;
    m_target = std::move(target);
    struct stat st {};
    const bool exists = ::lstat(m_target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        m_error = "not a regular file";
        return false;
    }
    // A file its owner made read-only is not replaced, though the folder would allow it (the
    // mode bits are asked too: the superuser passes access()).
    if (exists && ((st.st_mode & 0222) == 0 || ::access(m_target.c_str(), W_OK) != 0)) {
        m_error = "the file is read-only";
        return false;
    }
    fs::path folder = m_target.parent_path();
    if (folder.empty()) folder = ".";
    removeStaleTemps(folder);
    char name[kSaveNameLength + 1];
    std::snprintf(name, sizeof name, "%.*s%0*u-XXXXXX", static_cast<int>(kSavePrefix.size()), kSavePrefix.data(),
                  static_cast<int>(kPidDigits), static_cast<unsigned>(::getpid()));
    std::string pattern = (folder / name).string();
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_error = std::strerror(errno);
        return false;
    }
    m_temp = pattern;
    // A replaced file keeps its permissions; a new one gets the usual 0666 less the umask.
    if (exists) {
        ::fchmod(m_fd, st.st_mode & 07777);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(m_fd, 0666 & ~mask);
    }
    return true;
}

bool AtomicFile::write(std::span<const std::uint8_t> data) {
    if (m_fd < 0) {
        m_error = "file not open";
        return false;
    }
    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_error = std::strerror(errno);
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

bool AtomicFile::commit() {
    if (m_temp.empty()) {
        m_error = "file not open";
        return false;
    }
    if (m_fd >= 0) {
        bool ok = ::fsync(m_fd) == 0;
        int closeResult = ::close(m_fd);
        m_fd = -1;
        if (!ok || closeResult != 0) {
            m_error = std::strerror(errno);
            return false;
        }
    }
    // The rename gives the target a new inode: a hard link to the old file keeps the old content.
    // That is the price of never leaving a half-written target.
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        m_error = std::strerror(errno);
        return false;
    }
    m_committed = true;
    return true;
}

bool writeFileAtomically(const fs::path& target, std::span<const std::uint8_t> data, std::string* error) {
    AtomicFile f(target);
    bool ok = f.open() && f.write(data) && f.commit();
    if (!ok && error) *error = f.error();
    return ok;
}

}  // namespace platform
