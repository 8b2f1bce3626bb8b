#include "platform/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

namespace platform {
namespace fs = std::filesystem;
namespace {

std::mutex g_mutex;
fs::path g_override;
fs::path g_cached;

// Makes `dir` (and missing parents) and checks that it is a real directory of ours with no access
// for others.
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

}  // namespace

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
    fs::path folder = m_target.parent_path();
    if (folder.empty()) folder = ".";
    std::string name = ".";  // appended, not "." + s: GCC 12 at -O3 warns falsely on that form
    name += m_target.filename().string();
    name += ".XXXXXX";
    std::string pattern = (folder / name).string();
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_error = std::strerror(errno);
        return false;
    }
    m_temp = pattern;
    // A replaced file keeps its permissions; a new one gets the usual 0666 less the umask.
    struct stat st {};
    if (::stat(m_target.c_str(), &st) == 0) {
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
