/*
 * Reads and writes the program's settings through one QSettings store in INI format, opened on
 * first need. A setting's number is turned into a section, an entry and a default by
 * SplitSettingKey, and keyOf joins the first two into the store's path. Text and integer reads
 * fall back to that default, while the blob loaders start from a binary resource. useSettingsFile
 * drops the open store, so a reference from store() must not be kept across it.
 */
#include "platform/settings.h"

#include <QByteArray>
#include <QSettings>
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/byte_cursor.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "resources/blobs.h"

namespace platform {
namespace {

constexpr std::uint32_t kOrganisationStringId = 1;
constexpr std::uint32_t kSettingsVersionId = 2;
constexpr std::uint32_t kKeyPathStringId = 11;
constexpr std::uint32_t kKeyNameStringId = 12;

struct SettingsState {
    QString overridePath;
    std::unique_ptr<QSettings> settings;
};

// Made on first use, not at start: a tool that links this file for a neighbour's sake then runs
// no Qt code.
SettingsState& state() {
    static SettingsState s;
    return s;
}

// An override path wins over the per-user location. The choice is made only while the pointer is
// empty, so a change of path takes effect only after the pointer is reset.
QSettings& store() {
    if (!state().settings) {
        if (!state().overridePath.isEmpty()) {
            state().settings = std::make_unique<QSettings>(state().overridePath, QSettings::IniFormat);
        } else {
            state().settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                     loadQString(kOrganisationStringId),
                                                     loadQString(kAppTitleStringId));
        }
    }
    return *state().settings;
}

// Sections may hold backslashes ("ControlBars\DefaultToolBar"); QSettings nests groups with '/'.
QString qtKey(const SettingKey& k) {
    QString section = k.section;
    section.replace(u'\\', u'/');
    return section + u'/' + k.entry;
}

bool keyOf(std::uint32_t id, SettingKey& k, QString& path) {
    if (!SplitSettingKey(id, k)) return false;
    path = qtKey(k);
    return true;
}

// A signed decimal number: an optional '-' and the digits that follow, as far as they go.
int parseDecimal(const QString& s) {
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && s[i] == u'-') {
        negative = true;
        ++i;
    }
    std::int64_t v = 0;
    for (; i < s.size() && s[i].isDigit(); ++i) {
        v = v * 10 + s[i].digitValue();
        if (v > 0xFFFFFFFFLL) v = 0xFFFFFFFFLL;  // clamp runaway digit strings
    }
    // The cast to 32 bits wraps: "4294967295" becomes -1, while "-5" stays -5. "12ab" gives 12
    // because the loop stops at the first non-digit, and an empty text gives 0.
    return static_cast<int>(static_cast<std::uint32_t>(negative ? -v : v));
}

}  // namespace

bool SplitSettingKey(std::uint32_t id, SettingKey& key) {
    key = {};
    if (!hasString(id)) return false;
    QStringList parts = loadQString(id).split(u'\n');
    key.section = parts.value(0);
    // With "View\nZoom" the default becomes "Zoom"; with "View" alone all three parts are "View".
    key.entry = parts.size() > 1 ? parts[1] : key.section;
    key.defaultValue = parts.size() > 2 ? parts[2] : key.entry;
    return true;
}

QString GetSettingString(std::uint32_t id) {
    SettingKey k;
    QString path;
    if (!keyOf(id, k, path)) return {};
    QVariant v = store().value(path);
    return v.isValid() ? v.toString() : k.defaultValue;
}

int GetSettingInt(std::uint32_t id) {
    SettingKey k;
    QString path;
    if (!keyOf(id, k, path)) return 0;
    QVariant v = store().value(path);
    return parseDecimal(v.isValid() ? v.toString() : k.defaultValue);
}

bool GetSettingBinary(std::uint32_t id, std::span<std::uint8_t> dest) {
    SettingKey k;
    QString path;
    if (!keyOf(id, k, path)) return false;
    QVariant v = store().value(path);
    if (!v.isValid()) return false;
    QByteArray bytes = v.toByteArray();
    std::size_t n = std::min(dest.size(), std::size_t(bytes.size()));
    // An empty span may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (n) std::memcpy(dest.data(), bytes.constData(), n);
    return true;
}

bool SetSettingString(std::uint32_t id, const QString& text) {
    SettingKey k;
    QString path;
    if (!keyOf(id, k, path)) return false;
    store().setValue(path, text);
    // setValue changes the store in memory and the file is written later, so true means that no
    // error has been recorded so far, not that the text is on disk.
    return store().status() == QSettings::NoError;
}

bool SetSettingInt(std::uint32_t id, int value) {
    SettingKey k;
    QString path;
    if (!keyOf(id, k, path)) return false;
    store().setValue(path, value);
    return store().status() == QSettings::NoError;
}

bool SetSettingBinary(std::uint32_t id, std::span<const std::uint8_t> data) {
    SettingKey k;
    QString path;
    if (!keyOf(id, k, path)) return false;
    store().setValue(path, QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
    return store().status() == QSettings::NoError;
}

bool GetSettingRect(std::uint32_t id, Rect& r) {
    std::uint8_t b[8];
    SettingKey k;
    QString path;
    if (!keyOf(id, k, path) || !store().contains(path)) return false;
    QByteArray bytes = store().value(path).toByteArray();
    if (bytes.size() < 8) return false;
    std::memcpy(b, bytes.constData(), 8);
    // The int16 cast restores the sign: bytes FE FF load as 0xFFFE and become -2.
    r.left = std::int16_t(loadU16le(b));
    r.top = std::int16_t(loadU16le(b + 2));
    r.right = std::int16_t(loadU16le(b + 4));
    r.bottom = std::int16_t(loadU16le(b + 6));
    return true;
}

bool SetSettingRect(std::uint32_t id, const Rect& r) {
    std::uint8_t b[8];
    // Only the low 16 bits of each edge are stored, so an edge must lie in -32768 to 32767 to read
    // back unchanged.
    storeU16le(b, std::uint16_t(r.left));
    storeU16le(b + 2, std::uint16_t(r.top));
    storeU16le(b + 4, std::uint16_t(r.right));
    storeU16le(b + 6, std::uint16_t(r.bottom));
    return SetSettingBinary(id, b);
}

bool HasSetting(std::uint32_t id) {
    SettingKey k;
    QString path;
    return keyOf(id, k, path) && store().contains(path);
}

QString SettingsSectionPath(std::uint32_t id) {
    QString s = loadQString(id);
    s.replace(u'\\', u'/');
    return s;
}

QVariant GetSectionValue(std::uint32_t sectionId, const QString& entry) {
    if (!hasString(sectionId)) return {};
    return store().value(SettingsSectionPath(sectionId) + u'/' + entry);
}

bool SetSectionValue(std::uint32_t sectionId, const QString& entry, const QVariant& value) {
    if (!hasString(sectionId)) return false;
    store().setValue(SettingsSectionPath(sectionId) + u'/' + entry, value);
    return store().status() == QSettings::NoError;
}

bool DeleteSettingsKey(std::uint32_t keyPathId, std::uint32_t subkeyId) {
    QString organisation = loadQString(keyPathId).section(u'\\', -1);
    QString application = loadQString(subkeyId);
    if (organisation.isEmpty() || application.isEmpty()) return false;
    // With an override path the open store is cleared whatever the two names say, so the per-user
    // files stay untouched.
    bool ours = !state().overridePath.isEmpty() || (organisation == loadQString(kOrganisationStringId) &&
                                              application == loadQString(kAppTitleStringId));
    if (ours) {
        store().clear();
        store().sync();
        return store().status() == QSettings::NoError;
    }
    QSettings other(QSettings::IniFormat, QSettings::UserScope, organisation, application);
    other.clear();
    other.sync();
    return other.status() == QSettings::NoError;
}

int ResetSettingsIfNeeded() {
    int version = GetSettingInt(kSettingsVersionId);
    // A stored 92 resets, 93 and 0 do not. The keys are asked only when the version has not
    // decided, and the beep sounds only when both are held.
    bool reset = version != 0 && version != kSettingsVersion;
    if (!reset && keyboard().isDown(ModifierKey::Shift) && keyboard().isDown(ModifierKey::Control))
        reset = beeper().beep(BeepKind::Ok);
    if (!reset) return 1;
    DeleteSettingsKey(kKeyPathStringId, kKeyNameStringId);
    return 0;
}

std::size_t ResourceDefaults::Load(std::uint32_t id, std::span<std::uint8_t> dest) {
    std::span<const std::uint8_t> res = resources::findBlob(id);
    // Zeroing first leaves no old bytes after a short or absent resource: 4 bytes loaded into a
    // 10-byte dest are followed by six zeros.
    std::fill(dest.begin(), dest.end(), 0);
    std::size_t n = std::min(dest.size(), res.size());
    if (n) std::memcpy(dest.data(), res.data(), n);
    m_size = res.size();
    return m_size;
}

void LoadSettingBlob(std::uint32_t id, std::span<std::uint8_t> blob) {
    ResourceDefaults defaults;
    defaults.Load(id, blob);
    // Must follow the default load, since it overwrites only as many bytes as are stored: 6 stored
    // bytes in a 10-byte blob leave the default's last 4. When nothing is stored the blob is not
    // touched, so the result can be ignored.
    GetSettingBinary(id, blob);
}

void LoadSettingBlobExact(std::uint32_t id, std::span<std::uint8_t> blob) {
    ResourceDefaults defaults;
    defaults.Load(id, blob);
    SettingKey k;
    QString path;
    if (!keyOf(id, k, path)) return;
    const QVariant v = store().value(path);
    if (!v.isValid()) return;
    const QByteArray bytes = v.toByteArray();
    // All or nothing: for a 12-byte blob, 8 or 16 stored bytes are both passed over.
    if (std::size_t(bytes.size()) == blob.size()) std::memcpy(blob.data(), bytes.constData(), blob.size());
}

void useSettingsFile(const QString& iniPath) {
    // Destroying the old store writes its pending changes to the old file; the next store() call
    // then opens the new path.
    state().settings.reset();
    state().overridePath = iniPath;
}

void syncSettings() { store().sync(); }

void syncSettingsIfOpen() {
    if (state().settings) state().settings->sync();
}

}  // namespace platform
