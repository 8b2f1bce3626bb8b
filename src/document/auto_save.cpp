/*
 * Decides when a backup is due, reserves and tracks the backup files of open documents, and lists,
 * keeps or deletes leftover ones. AutoSaveBackup::reserve() comes before a write or
 * setDocumentPath(); it puts the name in g_ownBackups, which makes findBackups() pass it over
 * until remove() or the destructor takes it out. RecoverAutoSaves() goes from findBackups()
 * through a Save dialog to keepBackupAs(). The folder, its override and the set of names are
 * shared under g_mutex, while the options functions at the end move the rule between the settings
 * and the dialog.
 */
#include "document/auto_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>

#include "framework/file_dialogs.h"
#include "platform/app_settings.h"
#include "platform/path_helpers.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "platform/temp_files.h"

namespace document {
namespace fs = std::filesystem;
namespace {

constexpr std::uint32_t kMsUntitled = 24613;
constexpr std::uint32_t kMsgCannotKeep = 24834;
constexpr std::uint32_t kKeepCaption = 24835;
constexpr char kPathSuffix[] = ".path";
constexpr int kMinutesPerMs = 60'000;

// Guards the three variables below. It is not recursive, so autoSaveDir() and isOwn() must be
// called without holding it.
std::mutex g_mutex;
fs::path g_override;
fs::path g_cached;
std::set<fs::path> g_ownBackups;  // reserved by documents of this run

fs::path defaultDir() {
    fs::path state;
    // A relative XDG_STATE_HOME is ignored in favour of HOME; with neither usable the path is
    // empty, and autoSaveDir() then fails.
    if (const char* s = std::getenv("XDG_STATE_HOME"); s && *s && fs::path(s).is_absolute()) state = s;
    else if (const char* h = std::getenv("HOME"); h && *h) state = fs::path(h) / ".local" / "state";
    else return {};
    return state / "quintavera" / "autosave";
}

// The stem of setting 23's file name ("AutoSave" of "/tmp/AutoSave.ENF"); only the name is used,
// never the folder, which may be a shared one.
std::string nameStem() {
    QString name = platform::ExtractFileName(platform::programSettings().autoSaveFile);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only a dot after the first character ends the stem, and only ASCII letters and digits are
    // kept, so no separator or space gets into the file name: "Mein Stück 2.ENF" gives
    // "MeinStck2".
    if (dot > 0) name.truncate(dot);
    std::string stem;
    for (QChar c : name)
        if (c.isLetterOrNumber() && c.unicode() < 128) stem += char(c.unicode());
    return stem.empty() ? std::string("AutoSave") : stem;
}

// The suffix is added to the full name, as in "X.ENF.path", so the extension is no longer ".ENF"
// and findBackups() does not take the path file for a backup.
fs::path pathFileOf(const fs::path& backup) { return fs::path(backup.string() + kPathSuffix); }

bool isOwn(const fs::path& file) {
    std::lock_guard lock(g_mutex);
    return g_ownBackups.count(file) != 0;
}

QString readDocumentPath(const fs::path& backup) {
    std::ifstream in(pathFileOf(backup), std::ios::binary);
    std::string text;
    // Reads up to the first NUL, so line breaks in a path are kept. A missing file or a text over
    // 4096 bytes gives an empty path, which RecoverAutoSaves() treats as an untitled document.
    std::getline(in, text, '\0');
    if (text.size() > 4096) return {};
    return QString::fromUtf8(text);
}

}  // namespace

AutoSaveRule autoSaveRuleFromSettings() {
    // Values outside the ranges of the Auto Save dialog (a settings file that never went through
    // it holds zeros) are taken to the nearest: a zero would write a backup at every change.
    const platform::EnfDocumentSettings& s = platform::programSettings().enfDocument;
    // The mode is passed on unclamped: a byte of 7 matches no case in AutoSaveDue() and so means
    // never. Minutes of 0 become 1 and actions of 0 become 5.
    return {s.u8(8), std::clamp<int>(s.u16(0), 1, 60), std::clamp<int>(s.u16(2), 5, 5000)};
}

bool AutoSaveDue(const AutoSaveRule& rule, std::uint32_t changes, std::uint32_t elapsedMinutes) {
    // Elapsed time alone does not make an unchanged document due. With mode 2, 10 minutes and 50
    // actions, 3 changes after 10 minutes are due, and so are 50 changes after 2 minutes.
    const bool byTime = changes != 0 && elapsedMinutes >= std::uint32_t(rule.minutes);
    const bool byActions = changes >= std::uint32_t(rule.actions);
    switch (rule.mode) {
        case 0: return byTime;
        case 1: return byActions;
        case 2: return byTime || byActions;
        default: return false;
    }
}

std::uint32_t CurrentMinute() { return platform::clock().tickCountMs() / kMinutesPerMs; }

fs::path autoSaveDir() {
    std::lock_guard lock(g_mutex);
    if (!g_cached.empty()) return g_cached;
    const fs::path dir = g_override.empty() ? defaultDir() : g_override;
    // A failure is not cached, so the next call tries the folder again.
    if (dir.empty() || !platform::ensurePrivateDir(dir)) return {};
    g_cached = dir;
    return g_cached;
}

void setAutoSaveDir(const fs::path& dir) {
    std::lock_guard lock(g_mutex);
    g_override = dir;
    g_cached.clear();
}

AutoSaveBackup::~AutoSaveBackup() {
    // The files stay on disk. Only the claim to the name ends, so a backup not removed before
    // becomes visible to findBackups().
    std::lock_guard lock(g_mutex);
    g_ownBackups.erase(m_file);
}

fs::path AutoSaveBackup::reserve(std::string& error) {
    if (!m_file.empty()) return m_file;
    const fs::path dir = autoSaveDir();
    if (dir.empty()) {
        error = "the private backup folder cannot be created";
        return {};
    }
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path p = dir / (nameStem() + "-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(counter++) + "-" + std::to_string(std::rand() % 100000) + ".ENF");
        // O_EXCL makes creating the file and checking for an existing name one step, so two
        // processes cannot reserve the same one. A taken name leads to another attempt with a new
        // counter value; other errors, such as a full disk, end the search at once.
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = std::strerror(errno);
            return {};
        }
        ::close(fd);
        m_file = p;
        std::lock_guard lock(g_mutex);
        g_ownBackups.insert(p);
        return m_file;
    }
    error = "no unique backup name could be made";
    return {};
}

bool AutoSaveBackup::setDocumentPath(const QString& documentPath, std::string& error) {
    // reserve() must have succeeded first, as the path file takes its name from the backup.
    if (m_file.empty()) return false;
    const QByteArray text = documentPath.toUtf8();
    return platform::writeFileAtomically(pathFileOf(m_file),
                                         {reinterpret_cast<const std::uint8_t*>(text.constData()), std::size_t(text.size())},
                                         &error);
}

bool AutoSaveBackup::exists() const {
    std::error_code ec;
    return !m_file.empty() && fs::exists(m_file, ec);
}

void AutoSaveBackup::remove() {
    if (m_file.empty()) return;
    std::error_code ec;
    // The files go before the claim to the name does; in the other order a findBackups() call in
    // between could list this backup as a leftover.
    fs::remove(m_file, ec);
    fs::remove(pathFileOf(m_file), ec);
    std::lock_guard lock(g_mutex);
    g_ownBackups.erase(m_file);
    m_file.clear();
}

std::vector<FoundBackup> findBackups() {
    std::vector<FoundBackup> found;
    const fs::path dir = autoSaveDir();
    if (dir.empty()) return found;
    std::error_code ec;
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        const fs::path p = e.path();
        // Only regular files of non-zero size: a name reserved by a run that ended before its
        // first write holds nothing to recover.
        if (p.extension() != ".ENF" || !e.is_regular_file(ec) || e.is_symlink(ec) || isOwn(p)) continue;
        if (e.file_size(ec) == 0 || ec) {
            fs::remove(p, ec);
            fs::remove(pathFileOf(p), ec);
            continue;
        }
        files.emplace_back(e.last_write_time(ec), p);
    }
    std::sort(files.begin(), files.end());
    for (const auto& [time, p] : files) found.push_back({p, readDocumentPath(p)});
    return found;
}

// Shares the side effect of findBackups(): merely asking deletes empty leftovers.
bool AutoSaveFileExists() { return !findBackups().empty(); }

void DeleteAutoSaveFiles() {
    std::error_code ec;
    // findBackups() leaves out names claimed in this run, so open documents keep their backups.
    for (const FoundBackup& b : findBackups()) {
        fs::remove(b.file, ec);
        fs::remove(pathFileOf(b.file), ec);
    }
}

bool keepBackupAs(const FoundBackup& backup, const QString& target, std::string& error) {
    std::ifstream in(backup.file, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "the backup could not be read";
        return false;
    }
    // Written beside the target and renamed over it: an old file of that name goes only once the
    // copy is complete, and a target on another file system works as well.
    if (!platform::writeFileAtomically(target.toStdString(), bytes, &error)) return false;
    std::error_code ec;
    // Failures to delete are ignored: the copy is complete by now, so the call still succeeds.
    fs::remove(backup.file, ec);
    fs::remove(pathFileOf(backup.file), ec);
    return true;
}

QStringList RecoverAutoSaves(const QString& lastFolder) {
    QStringList kept;
    for (const FoundBackup& b : findBackups()) {
        framework::FileDialogRequest r;
        r.folder = platform::ExtractFolder(b.documentPath, false);
        r.fileName = platform::ExtractFileName(b.documentPath);
        if (r.fileName.isEmpty()) r.fileName = platform::loadQString(kMsUntitled);
        if (r.folder.isEmpty()) r.folder = lastFolder;
        r.caption = platform::formatString(kKeepCaption, r.fileName);
        r.defaultExtension = QStringLiteral("ENF");
        r.filters = {QStringLiteral("ENF File (*.enf)")};
        const QString chosen = framework::fileDialogs().saveFile(r);
        if (chosen.isEmpty()) continue;  // kept for the next start
        std::string error;
        if (!keepBackupAs(b, chosen, error)) {
            platform::MessageBoxText(platform::formatString(kMsgCannotKeep, chosen, QString::fromStdString(error)),
                                     platform::MessageIcon::Error);
            // The backup is still in the folder, and the remaining ones are still offered.
            continue;
        }
        kept << chosen;
    }
    return kept;
}

}  // namespace document

namespace document {

namespace {
constexpr int kMaxPathLength = 260;
}

AutoSaveOptions loadAutoSaveOptions() {
    const platform::ProgramSettings& s = platform::programSettings();
    const AutoSaveRule rule = autoSaveRuleFromSettings();
    // The dialog needs a mode it can show, so 4 and above become 3, the same never that
    // AutoSaveDue() makes of them.
    return {std::clamp(rule.mode, 0, 3), rule.minutes, rule.actions, s.autoSaveFile};
}

bool validateAutoSaveOptions(const AutoSaveOptions& o, QString* error) {
    // The checks below run in order and the first failure gives the text; a null error pointer is
    // allowed.
    auto fail = [error](const char* text) {
        if (error) *error = QString::fromLatin1(text);
        return false;
    };
    if (o.mode < 0 || o.mode > 3) return fail("Choose a save rule.");
    if (o.minutes < 1 || o.minutes > 60) return fail("Enter a number of minutes from 1 to 60.");
    if (o.actions < 5 || o.actions > 5000) return fail("Enter a number of actions from 5 to 5000.");
    if (o.fileSpec.size() > kMaxPathLength || platform::ExtractFileName(o.fileSpec).isEmpty())
        return fail("Enter a file name of at most 260 characters.");
    return true;
}

void storeAutoSaveOptions(const AutoSaveOptions& o) {
    platform::ProgramSettings& s = platform::programSettings();
    // The casts drop high bits, so the options must have passed validateAutoSaveOptions(): a mode
    // of 256 would be stored as 0.
    s.enfDocument.setU8(8, std::uint8_t(o.mode));
    s.enfDocument.setU16(0, std::uint16_t(o.minutes));
    s.enfDocument.setU16(2, std::uint16_t(o.actions));
    s.autoSaveFile = o.fileSpec;
}

AutoSaveFieldStates autoSaveFieldStates(int mode) {
    return {mode == 0 || mode == 2, mode == 1 || mode == 2, mode != 3};
}

}  // namespace document
