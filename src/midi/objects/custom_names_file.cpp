/*
 * Reads and writes custom instrument and drum names as a text profile with two sections of
 * numbered keys. Loading takes the bytes through decoding, section parsing and lookup into a
 * CustomNameTables, and copies that into the shared name tables after the whole parse has
 * succeeded, so a rejected file leaves the current names alone. The drum range is then derived
 * from the new names and the path recorded. Saving formats the chosen sets and records the path
 * once the write has succeeded.
 */
#include "midi/objects/custom_names_file.h"

#include <QString>
#include <QList>
#include <QStringDecoder>
#include <algorithm>
#include <string_view>

#include "midi/objects/name_sets.h"
#include "platform/file_reading.h"
#include "platform/app_settings.h"
#include "platform/temp_files.h"
#include "platform/text_encoding.h"

namespace midi {
namespace {

constexpr int kNames = 128;
constexpr qsizetype kNameChars = 63;
constexpr std::string_view kInstrumentSection = "InstrumentNames";
constexpr std::string_view kDrumSection = "DrumNames";

// Tries strict UTF-8 first and rereads the whole input as CP1252 on any error. A lone 0xE9 before
// an ASCII letter is invalid UTF-8, so such a file takes the second way, as do files with accented
// names written by FormatCustomNameFile.
QString decode(std::span<const std::uint8_t> bytes) {
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next call. ConvertInitialBom keeps a leading byte order mark in the text, hence its removal
    // below.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(QByteArrayView(data, qsizetype(bytes.size())));
    if (!utf8.hasError()) {
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        return text;
    }
    return platform::cp1252ToQString(std::string_view(data, bytes.size()));
}

// One profile section: its keys in file order, the first of equal keys winning.
struct Section {
    // Empty for a repeated section, which findSection then skips.
    QString name;
    std::vector<std::pair<QString, QString>> values;
    const QString* find(const QString& key) const {
        for (const auto& [k, v] : values)
            if (k.compare(key, Qt::CaseInsensitive) == 0) return &v;
        return nullptr;
    }
};

// Strips outer blanks, then one pair of matching quotes, then cuts to 63 UTF-16 units. Blanks
// inside the quotes survive, and a value with unlike quotes at its ends keeps both.
QString profileValue(QString value) {
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.left(kNameChars);
}

std::vector<Section> parseProfile(const QString& text) {
    std::vector<Section> sections;
    Section* current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Splitting at line feeds leaves the carriage return of a CRLF line; trimming removes it.
        line = line.trimmed();
        if (line.isEmpty() || line.front() == u';') continue;
        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            // For "[DrumNames]" the bracket closes at index 10, so 9 characters are taken from
            // index 1. Without a closing bracket the rest of the line is the name.
            const QString name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed().toString();
            // The first section of a name is the one that counts; later ones are read into one
            // that nothing looks at.
            const bool seen = std::any_of(sections.begin(), sections.end(), [&](const Section& s) {
                return s.name.compare(name, Qt::CaseInsensitive) == 0;
            });
            sections.push_back({seen ? QString() : name, {}});
            // Taken anew after each push_back, since growth can move the sections and leave an
            // older pointer dangling.
            current = &sections.back();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Drops lines ahead of the first section and lines with no "=" or nothing before it. Only
        // the first "=" separates: "5=A=B" gives key 5 and value "A=B".
        if (!current || eq <= 0) continue;
        current->values.emplace_back(line.left(eq).trimmed().toString(), line.mid(eq + 1).toString());
    }
    return sections;
}

const Section* findSection(const std::vector<Section>& sections, std::string_view name) {
    const QString wanted = QString::fromLatin1(name.data(), qsizetype(name.size()));
    for (const Section& s : sections)
        if (!s.name.isEmpty() && s.name.compare(wanted, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

// The range spans the lowest to the highest named key, gaps included: names at 35 and 81 alone
// give low 35 and count 47. With no names at all the previous range stays.
void setDrumRangeFromNames() {
    int low = -1;
    int high = -1;
    for (int key = 0; key < kNames; ++key)
        if (!GetDrumName(key, kCustomDrumSet).empty()) {
            if (low < 0) low = key;
            high = key;
        }
    if (low >= 0) SetCustomDrumRange(low, high - low + 1);
}

}  // namespace

std::optional<CustomNameTables> ParseCustomNameFile(std::span<const std::uint8_t> bytes, std::string* error) {
    const auto fail = [error](const char* why) {
        if (error) *error = why;
        return std::nullopt;
    };
    if (bytes.size() > kMaxNameFileBytes) return fail("the file is too large for a name file");
    if (std::find(bytes.begin(), bytes.end(), std::uint8_t{0}) != bytes.end()) return fail("the file is not text");
    const std::vector<Section> sections = parseProfile(decode(bytes));
    CustomNameTables tables;
    // A missing section is no error; its table entries keep their initial values.
    const Section* instruments = findSection(sections, kInstrumentSection);
    const Section* drums = findSection(sections, kDrumSection);
    for (int n = 0; n < kNames; ++n) {
        // Keys are compared as text, so "7" is found but "07" is not.
        const QString key = QString::number(n);
        if (instruments)
            if (const QString* v = instruments->find(key)) tables.instruments[std::size_t(n)] = profileValue(*v).toStdString();
        if (drums)
            if (const QString* v = drums->find(key)) tables.drums[std::size_t(n)] = profileValue(*v).toStdString();
    }
    return tables;
}

std::vector<std::uint8_t> FormatCustomNameFile(int instrumentSet, int drumSet) {
    std::string text;
    for (const auto& [section, drums] : {std::pair{kInstrumentSection, false}, std::pair{kDrumSection, true}}) {
        text += "[" + std::string(section) + "]\r\n";
        for (int n = 0; n < kNames; ++n) {
            const std::string name = drums ? GetDrumName(n, drumSet) : GetInstrumentName(n, instrumentSet);
            // Names are held as UTF-8 and written as CP1252.
            text += std::to_string(n) + "=" + platform::utf8ToCp1252(name) + "\r\n";
        }
    }
    return {text.begin(), text.end()};
}

bool SaveCustomNameFile(int instrumentSet, int drumSet, const std::filesystem::path& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "no file name";
        return false;
    }
    const std::vector<std::uint8_t> bytes = FormatCustomNameFile(instrumentSet, drumSet);
    if (!platform::writeFileAtomically(path, bytes, error)) return false;
    SetCurrentNameFile(path);
    return true;
}

bool LoadCustomNameFile(const std::filesystem::path& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "no file name";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    platform::FileLoadFailure failure;
    if (!platform::readRegularFile(path, kMaxNameFileBytes, bytes, failure)) {
        if (error) *error = failure.detail;
        return false;
    }
    const std::optional<CustomNameTables> tables = ParseCustomNameFile(bytes, error);
    if (!tables) return false;
    for (int n = 0; n < kNames; ++n) {
        SetCustomInstrumentName(n, tables->instruments[std::size_t(n)]);
        SetCustomDrumName(n, tables->drums[std::size_t(n)]);
    }
    setDrumRangeFromNames();
    SetCurrentNameFile(path);
    return true;
}

// Refills the custom sets from instrument set 0 and the General MIDI drum set, then derives the
// range from the copied names. The recorded file path is not touched, so it survives a failed load
// in LoadCustomNamesOrDefaults.
void ResetCustomNames() {
    for (int n = 0; n < kNames; ++n) {
        SetCustomInstrumentName(n, GetInstrumentName(n, 0));
        SetCustomDrumName(n, GetDrumName(n, kGeneralMidiDrumSet));
    }
    setDrumRangeFromNames();
}

void LoadCustomNamesOrDefaults(const std::filesystem::path& path) {
    if (!LoadCustomNameFile(path)) ResetCustomNames();
}

// Kept with the program's settings, which write it back at exit.
std::filesystem::path CurrentNameFile() {
    return std::filesystem::path(platform::programSettings().instrNamesFile.toStdString());
}

void SetCurrentNameFile(const std::filesystem::path& path) {
    platform::programSettings().instrNamesFile = QString::fromStdString(path.string());
}

}  // namespace midi
