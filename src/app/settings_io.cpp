/*
 * Moves the settings between the platform's store and the one ProgramSettings object that
 * platform::programSettings() hands out. LoadSettings reads the blobs and strings into that object
 * and then corrects some of them; each correction has to follow the load of its value, or the
 * stored one would overwrite it. SaveSettings writes the object back, so LoadSettings must have
 * run first. The two share the stored and expanded auto-save paths kept at file level, which the
 * load sets and the save compares.
 */
#include "app/settings_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include "app/subsystem_services.h"
#include "platform/app_settings.h"
#include "platform/path_helpers.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/temp_files.h"

namespace app {
namespace {

constexpr std::uint32_t kVersionId = 2;
constexpr std::uint32_t kAutoSaveFileId = 23;
constexpr std::uint32_t kLastAutoSavedFileId = 74;
constexpr std::uint32_t kDirSaveEmfId = 93;
constexpr std::uint32_t kInstrNamesFileId = 94;
constexpr std::uint32_t kDirSaveMidiId = 108;
constexpr std::uint32_t kDirSaveImageId = 109;
constexpr std::uint32_t kDirRecogId = 164;
constexpr std::uint32_t kDirManualId = 63005;

// The blob type carries its own setting id, so load and save of one type cannot use different ids.
template <class Blob>
void load(Blob& blob) {
    platform::LoadSettingBlob(Blob::kSettingId, blob.bytes());
}

template <class Blob>
void save(const Blob& blob) {
    platform::SetSettingBinary(Blob::kSettingId, blob.bytes());
}

// The stored auto-save value and what it expanded to, so that an unchanged path is written back in
// its stored form and keeps following the temporary folder.
QString g_storedAutoSave;
QString g_expandedAutoSave;

// The slash is added here because expandAutoSavePath joins by plain concatenation. With no private
// folder the result stays empty, not "/", which would put the file in the root folder.
QString tempFolder() {
    const auto dir = platform::privateTempDir();
    return dir.empty() ? QString() : QString::fromStdString(dir.string()) + u'/';
}

// Qt can name a documents folder that does not exist, hence the check on disk before it is used.
QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists()) return documents;
    return QDir::homePath();
}

}  // namespace

// With the folder "/tmp/x/", both "%sa.enf" (2 characters skipped) and "%a.enf" (1 skipped) give
// "/tmp/x/a.enf"; a value without a leading '%' comes back unchanged.
QString expandAutoSavePath(const QString& stored, const QString& tempFolderWithSlash) {
    if (!stored.startsWith(u'%')) return stored;
    const qsizetype skip = stored.startsWith(QStringLiteral("%s")) ? 2 : 1;
    return tempFolderWithSlash + stored.mid(skip);
}

// When no folder can be extracted from the text, the text itself is taken as the folder.
QString GetDefaultFolder(const QString& mostRecentFile) {
    QString folder;
    if (!mostRecentFile.isEmpty()) {
        folder = platform::ExtractFolder(mostRecentFile, false);
        if (folder.isEmpty()) folder = mostRecentFile;
    }
    return folder.isEmpty() ? documentsFolder() : folder;
}

int LoadSettings(const QString& mostRecentFile, SubsystemServices& services) {
    platform::ProgramSettings& s = platform::programSettings();
    load(s.application);
    load(s.imageDocument);
    load(s.imageView);
    load(s.enfDocument);
    load(s.enfView);
    // Clears one bit of byte 1 at each start, whatever was saved; the other bits keep their stored
    // values.
    s.enfView.setU8(1, s.enfView.u8(1) & ~0x20);

    load(s.midiView);
    platform::LoadSettingBlobExact(platform::DrumSetSettings::kSettingId, s.drumSet.bytes());
    // A first byte of 0xFF in the loaded set calls for the default keys.
    if (s.drumSet.u8(0) == 0xFF) services.InitDefaultDrumKeys(s.drumSet);

    load(s.transpose);
    if (s.transpose.u32(0) & 0x8000) services.ResetTransposeOptions(s.transpose);

    s.lastAutoSavedFile = platform::GetSettingString(kLastAutoSavedFileId);
    g_storedAutoSave = platform::GetSettingString(kAutoSaveFileId);
    g_expandedAutoSave = expandAutoSavePath(g_storedAutoSave, tempFolder());
    s.autoSaveFile = g_expandedAutoSave;

    load(s.scanner);
    // Replaces the stored value at each start, so a change made during a run does not reach the
    // next one.
    s.scanner.setI16(4, -10);

    s.instrNamesFile = platform::GetSettingString(kInstrNamesFileId);
    s.dirSaveEmf = platform::GetSettingString(kDirSaveEmfId);
    s.dirSaveMidi = platform::GetSettingString(kDirSaveMidiId);
    s.dirSaveImage = platform::GetSettingString(kDirSaveImageId);
    s.dirRecog = platform::GetSettingString(kDirRecogId);
    s.dirManual = platform::GetSettingString(kDirManualId);

    // Qt needs the application object to find this path; without one the folder keeps its earlier
    // value. It must be set before the comparison below.
    if (QCoreApplication::instance()) platform::ProgramFolder() = QCoreApplication::applicationDirPath();

    const QString folder = GetDefaultFolder(mostRecentFile);
    // Both sides are cleaned before they are compared, so "/opt/app/" and "/opt/app" count as the
    // same folder.
    const QString programFolder = QDir::cleanPath(platform::ProgramFolder());
    // An empty program folder matches nothing, so then only empty settings are replaced. The
    // manual's folder is not in the list and stays as stored.
    for (QString* dir : {&s.dirSaveEmf, &s.dirSaveMidi, &s.dirSaveImage, &s.dirRecog})
        if (dir->isEmpty() || (!programFolder.isEmpty() && QDir::cleanPath(*dir) == programFolder)) *dir = folder;
    return 1;
}

void SaveSettings(std::uint32_t startTickMs) {
    platform::ProgramSettings& s = platform::programSettings();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 gives
    // 512 ms. Each call adds the whole span since the start tick, so a second call with the same
    // start would count it twice.
    const std::uint32_t elapsedMs = platform::clock().tickCountMs() - startTickMs;
    s.application.setRunningSeconds(s.application.runningSeconds() + elapsedMs / 1000);

    save(s.application);
    save(s.imageDocument);
    save(s.imageView);
    platform::SetSettingString(kAutoSaveFileId,
                               s.autoSaveFile == g_expandedAutoSave ? g_storedAutoSave : s.autoSaveFile);
    save(s.enfDocument);
    save(s.enfView);
    save(s.scanner);
    save(s.midiView);
    save(s.vdk);
    save(s.drumSet);
    save(s.transpose);
    platform::SetSettingInt(kVersionId, platform::kSettingsVersion);
    platform::SetSettingString(kInstrNamesFileId, s.instrNamesFile);
    platform::SetSettingString(kDirManualId, s.dirManual);
    platform::SetSettingString(kDirSaveEmfId, s.dirSaveEmf);
    platform::SetSettingString(kDirSaveMidiId, s.dirSaveMidi);
    platform::SetSettingString(kDirSaveImageId, s.dirSaveImage);
    platform::SetSettingString(kDirRecogId, s.dirRecog);
    platform::syncSettings();
}

}  // namespace app

