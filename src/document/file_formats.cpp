/*
 * Answers questions about the table of file formats: which one reads or writes an extension, which
 * document kind opens a file, and which filters the file dialogs show. Lookups walk the formats in
 * the order added and take the first match. Filter lists and the indexes into them rely on that
 * same order, so their loops must stay alike. The option parser and the maker of empty scores,
 * which the formats' readers and writers use, are here too.
 */
#include "document/file_formats.h"

#include <algorithm>
#include <cctype>

#include "platform/path_helpers.h"
#include "platform/strings.h"
#include "store/score_header.h"

namespace document {

namespace {

// The comparison is exact, so the extension must already be in lower case and without its dot.
bool lists(const std::vector<std::string>& extensions, const std::string& extension) {
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// "Title (*.a *.b)"
QString filterOf(const OpenChoice& choice) {
    QStringList patterns;
    for (const std::string& extension : choice.extensions) patterns << QStringLiteral("*.") + QString::fromStdString(extension);
    return choice.title + QStringLiteral(" (") + patterns.join(u' ') + QStringLiteral(")");
}

// An empty writtenExtensions means that the format writes all the extensions it lists.
const std::vector<std::string>& written(const FileFormat& f) {
    return f.writtenExtensions.empty() ? f.extensions : f.writtenExtensions;
}

}  // namespace

ScoreFile newScoreFile() {
    ScoreFile score;
    // The header goes into its owning pointer at once, so a throw below still releases it.
    score.header.reset(store::AllocScoreHeader());
    if (!score.header) throw FormatError("no memory for a new score");
    score.ctx = store::InitNewScore(score.header.get());
    if (!score.ctx) throw FormatError("no memory for a new score");
    return score;
}

std::string FormatOptions::text(const std::string& name, const std::string& fallback) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? fallback : it->second;
}

// The fallback is returned as it is, without the range check.
long FormatOptions::integer(const std::string& name, long fallback, long min, long max) const {
    auto it = m_values.find(name);
    if (it == m_values.end()) return fallback;
    const std::string& s = it->second;
    std::size_t end = 0;
    long value = 0;
    try {
        value = std::stol(s, &end);
    } catch (const std::exception&) {
        // Text that is no number and numbers too large for a long both end here; 0 then differs
        // from the size of any non-empty text. Trailing characters fail the same way: "12x" gives
        // end 2 against size 3.
        end = 0;
    }
    if (s.empty() || end != s.size() || value < min || value > max)
        throw FormatError("--" + name + " takes a whole number from " + std::to_string(min) + " to " +
                          std::to_string(max) + ", not '" + s + "'");
    return value;
}

std::vector<std::string> FormatOptions::names() const {
    std::vector<std::string> all;
    for (const auto& entry : m_values) all.push_back(entry.first);
    return all;
}

// Adding may move the stored formats, so pointers from reader, writer and saveEntries hold only
// until the next call.
void FileFormats::add(FileFormat format) { m_formats.push_back(std::move(format)); }

const FileFormat* FileFormats::reader(const std::string& extension) const {
    for (const FileFormat& f : m_formats)
        if (f.read && lists(f.extensions, extension)) return &f;
    return nullptr;
}

const FileFormat* FileFormats::writer(const std::string& extension) const {
    for (const FileFormat& f : m_formats)
        if (f.write && lists(written(f), extension)) return &f;
    return nullptr;
}

std::vector<std::string> FileFormats::readerExtensions() const {
    std::vector<std::string> all;
    // An extension that two formats read appears twice, as the sort removes nothing.
    for (const FileFormat& f : m_formats)
        if (f.read) all.insert(all.end(), f.extensions.begin(), f.extensions.end());
    std::sort(all.begin(), all.end());
    return all;
}

std::vector<std::string> FileFormats::writerExtensions() const {
    std::vector<std::string> all;
    for (const FileFormat& f : m_formats)
        if (f.write) all.insert(all.end(), written(f).begin(), written(f).end());
    std::sort(all.begin(), all.end());
    return all;
}

QStringList FileFormats::openFilters() const {
    QStringList filters;
    for (const FileFormat& f : m_formats)
        for (const OpenChoice& choice : f.open) filters << filterOf(choice);
    filters << QStringLiteral("All files (*)");
    return filters;
}

QStringList FileFormats::importFilters() const {
    QStringList filters;
    for (const FileFormat& f : m_formats)
        for (const OpenChoice& choice : f.imports) filters << filterOf(choice);
    return filters;
}

int FileFormats::openFilterOf(unsigned documentKind) const {
    int index = 0;
    for (const FileFormat& f : m_formats)
        for (const OpenChoice& choice : f.open) {
            // Counting before the test makes the index start at 1 and leaves 0 free for "none".
            // With ENF added before MIDI, one open choice each, the MIDI kind gives 2.
            ++index;
            if (choice.documentKind == documentKind) return index;
        }
    return 0;
}

unsigned FileFormats::documentKindOf(const QString& path, unsigned fallback) const {
    // A name that is all extension (".enf") is a hidden file without one.
    const QString name = platform::ExtractFileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // No dot gives -1 and a leading dot 0, so one test covers both.
    if (dot <= 0) return fallback;
    const std::string extension = name.mid(dot + 1).toLower().toStdString();
    for (const FileFormat& f : m_formats)
        for (const OpenChoice& choice : f.open)
            if (lists(choice.extensions, extension)) return choice.documentKind;
    return fallback;
}

std::vector<FileFormats::SaveEntry> FileFormats::saveEntries() const {
    std::vector<SaveEntry> entries;
    // The entries point into the table and own nothing, so the table must outlive them.
    for (const FileFormat& f : m_formats)
        for (const SaveChoice& choice : f.saveAs) entries.push_back({&f, &choice});
    return entries;
}

QStringList FileFormats::saveFilters() const {
    QStringList filters;
    for (const SaveEntry& entry : saveEntries())
        filters << (entry.choice->filterStringId ? platform::loadQString(entry.choice->filterStringId) : entry.choice->filter);
    return filters;
}

std::string extensionOf(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    // The parameter is unsigned char because tolower is undefined for negative values, which bytes
    // outside ASCII can have in a plain char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

}  // namespace document
