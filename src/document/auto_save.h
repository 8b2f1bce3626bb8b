// Auto-save and crash recovery of score documents.
//
// Every modified score document keeps one backup copy of itself, an ENF file written after a
// number of changes or minutes (the rule of the ENF document settings). Backups live in a
// private per-user folder (mode 0700) under the XDG state directory, so they survive a reboot and
// no other user can plant or redirect one; each document owns a file of a unique name there, with
// the path of its document in a ".path" file beside it. A save or close of the document removes
// its own backup and no other. A backup found at start-up means the program ended abnormally:
// the user is asked once, then offered each backup under a name of their choice.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace document {

// The rule of the ENF document settings: mode at byte 8 (0 minutes, 1 actions, 2 whichever comes
// first, 3 never), minutes (1-60) in word 0, actions (5-5000) in word 2.
struct AutoSaveRule {
    int mode = 3;
    int minutes = 10;
    int actions = 50;
};
AutoSaveRule autoSaveRuleFromSettings();

// Whether a backup is due after `changes` changes and `elapsedMinutes` since the last one.
bool AutoSaveDue(const AutoSaveRule& rule, std::uint32_t changes, std::uint32_t elapsedMinutes);
// Minutes since the clock's start (platform::clock()).
std::uint32_t CurrentMinute();

// The backup folder, created on first use; empty when it cannot be made private.
std::filesystem::path autoSaveDir();
// Tests point the folder elsewhere; an empty path restores the default.
void setAutoSaveDir(const std::filesystem::path& dir);

// One document's backup file: reserved (created empty, exclusively) on the first write, then
// replaced whole at every write.
class AutoSaveBackup {
public:
    AutoSaveBackup() = default;
    ~AutoSaveBackup();
    AutoSaveBackup(const AutoSaveBackup&) = delete;
    AutoSaveBackup& operator=(const AutoSaveBackup&) = delete;

    // The path a write goes to, reserving a unique name first; empty (with `error`) when the folder
    // is not usable.
    std::filesystem::path reserve(std::string& error);
    // Records the document's path beside the backup (empty for an untitled document).
    bool setDocumentPath(const QString& documentPath, std::string& error);
    const std::filesystem::path& file() const { return m_file; }
    bool exists() const;
    // Deletes the backup and its path file; the next write reserves a new name.
    void remove();

private:
    std::filesystem::path m_file;
};

// A backup left by an earlier run.
struct FoundBackup {
    std::filesystem::path file;
    QString documentPath;  // empty: the document was never saved
};
// The backups in the folder, oldest first. Backups of documents open in this run are not listed.
std::vector<FoundBackup> findBackups();
bool AutoSaveFileExists();
// Deletes every backup of an earlier run.
void DeleteAutoSaveFiles();
// Copies the backup to `target` (complete before it replaces an existing file) and then deletes
// the backup; false with `error` when the copy failed, the backup then stays.
bool keepBackupAs(const FoundBackup& backup, const QString& target, std::string& error);
// The Save dialog for each backup: OK keeps it under the chosen name, Cancel leaves it for the
// next start. Answers the kept paths. `lastFolder` stands in for a document that had no folder.
QStringList RecoverAutoSaves(const QString& lastFolder);

}  // namespace document

namespace document {

// The Auto Save Options dialog's values: the rule and the backup file name (setting 23, of which
// only the name's stem names the backups).
struct AutoSaveOptions {
    int mode = 3;  // 0 minutes, 1 actions, 2 whichever comes first, 3 never
    int minutes = 10;
    int actions = 50;
    QString fileSpec;
};
AutoSaveOptions loadAutoSaveOptions();
// Checks the ranges (minutes 1-60, actions 5-5000, a backup file name of at most 260 characters);
// false with `error` naming the first field out of range.
bool validateAutoSaveOptions(const AutoSaveOptions& options, QString* error);
void storeAutoSaveOptions(const AutoSaveOptions& options);

// Which fields the dialog enables for a mode: minutes for 0 and 2, actions for 1 and 2, the backup
// file name for every mode but 3.
struct AutoSaveFieldStates {
    bool minutes = false;
    bool actions = false;
    bool fileSpec = false;
};
AutoSaveFieldStates autoSaveFieldStates(int mode);

}  // namespace document
