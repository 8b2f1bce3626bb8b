// Settings named by string id.
//
// Every setting is named by a string-table entry "section\nentry\ndefault"; no code names a section
// or entry directly. Settings live in an INI file per user (organisation string 1, application the
// title, string 57344), e.g. ~/.config/Velmora/Quintavera 3.4 Tarvo Edition.ini. Binary settings
// take their defaults from the binary resource of the same number.
#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <span>

#include "platform/geometry.h"

namespace platform {

struct SettingKey {
    QString section;
    QString entry;
    QString defaultValue;
};

// Splits string `id` into section, entry and default. A missing newline repeats the last part
// found, so an entry without a default has its entry name as default. False when the string does
// not exist (the parts are then empty).
bool SplitSettingKey(std::uint32_t id, SettingKey& key);

QString GetSettingString(std::uint32_t id);
// The stored integer, or the key's default read as a signed decimal number.
int GetSettingInt(std::uint32_t id);
// When the setting is stored, copies min(dest.size(), stored size) bytes into dest (leaving the
// rest as it was) and answers true; otherwise leaves dest untouched and answers false.
bool GetSettingBinary(std::uint32_t id, std::span<std::uint8_t> dest);
bool SetSettingString(std::uint32_t id, const QString& text);
bool SetSettingInt(std::uint32_t id, int value);
bool SetSettingBinary(std::uint32_t id, std::span<const std::uint8_t> data);
// A rectangle is stored as 8 bytes: left, top, right, bottom as signed 16-bit little-endian.
bool GetSettingRect(std::uint32_t id, Rect& r);
bool SetSettingRect(std::uint32_t id, const Rect& r);
bool HasSetting(std::uint32_t id);

// The whole section named by string `id` (a plain section name such as "ControlBars\DefaultToolBar")
// as key/value pairs, for control-bar states.
QString SettingsSectionPath(std::uint32_t id);

// A value inside the section named by string `sectionId`, for state kept as a whole under a section
// of its own (control-bar layouts, the recent-file list). Reading an absent value answers an invalid
// QVariant.
QVariant GetSectionValue(std::uint32_t sectionId, const QString& entry);
bool SetSectionValue(std::uint32_t sectionId, const QString& entry, const QVariant& value);

// Deletes the settings of the application named by string `subkeyId` under the organisation path of
// string `keyPathId` ("Software\Velmora"). True when the store could be written afterwards.
bool DeleteSettingsKey(std::uint32_t keyPathId, std::uint32_t subkeyId);

// Start-up: deletes all settings when the stored settings version (setting 2) is neither 0 nor
// kSettingsVersion, or when Shift and Ctrl are held and the beep succeeds. Answers 0 when the
// settings were deleted, else 1.
inline constexpr int kSettingsVersion = 93;
int ResetSettingsIfNeeded();

// Loads binary resource `id` into dest: zero-fills dest, then copies min(dest.size(), resource
// size) bytes. Answers the resource size (0 when there is none).
class ResourceDefaults {
public:
    std::size_t Load(std::uint32_t id, std::span<std::uint8_t> dest);
    void Release() { m_size = 0; }
    std::size_t size() const { return m_size; }

private:
    std::size_t m_size = 0;
};

// A binary setting as start-up loads it: the resource default, then the stored value over it, so a
// stored value shorter than the blob keeps the default's tail and a longer one is cut.
void LoadSettingBlob(std::uint32_t id, std::span<std::uint8_t> blob);
// The same, but a stored value whose length differs from the blob's is ignored: the blob keeps the
// resource default, for blobs whose bytes only mean something as a whole.
void LoadSettingBlobExact(std::uint32_t id, std::span<std::uint8_t> blob);

// Where settings are kept. By default the per-user INI file; tests point it at a file of their own.
void useSettingsFile(const QString& iniPath);  // empty restores the default
void syncSettings();
// Writes pending changes if the settings were opened; opens nothing.
void syncSettingsIfOpen();

}  // namespace platform
