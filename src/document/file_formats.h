// The file formats the program and tools/convert know, in one table: each format's name, its
// extensions, what File > Open and Save As show of it, how a score document saves into it, and
// how convert reads it into a score or writes a score into it. The table is a value: whoever
// needs it builds it (document/formats/standard_formats.h) and hands it to those that use it.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/enf/enf_files.h"

namespace document {

class CEMFDoc;

// A failure a user can act on: convert prints it and exits non-zero.
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The score passing from a reading format to a writing one.
struct ScoreFile {
    enf::ScoreHeaderPtr header;
    store::ScoreContext* ctx = nullptr;
    enf::EnfSideTables tables;
};
// An empty score for a reader to fill; a FormatError when there is no memory for it.
ScoreFile newScoreFile();

// Named option values ("--name value" on convert's command line, the preset of a Save As choice).
class FormatOptions {
public:
    FormatOptions() = default;
    FormatOptions(std::initializer_list<std::pair<const std::string, std::string>> values) : m_values(values) {}
    void set(const std::string& name, const std::string& value) { m_values[name] = value; }
    bool has(const std::string& name) const { return m_values.count(name) != 0; }
    std::string text(const std::string& name, const std::string& fallback) const;
    // Whole numbers in [min, max]; anything else is a FormatError naming the option.
    long integer(const std::string& name, long fallback, long min, long max) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, std::string> m_values;
};

// One line of a score document's Save As: its filter text, or the string that holds it (read only
// when Save As asks, so that a tool never reads the string table for it), and the options it
// writes with.
struct SaveChoice {
    QString filter;
    FormatOptions options;
    std::uint32_t filterStringId = 0;
};

// The files File > Open offers under one filter ("MIDI Files (*.rmi *.mid)") and the kind of
// document (framework::kScoreKind, ...) that opens them.
struct OpenChoice {
    QString title;
    std::vector<std::string> extensions;
    unsigned documentKind = 0;
};

struct FileFormat {
    std::string name;
    std::vector<std::string> extensions;  // lower case, without the dot
    std::vector<std::string> writtenExtensions;  // those convert writes, when not all of them

    // The program. A format without an open choice is not offered by File > Open, one without
    // save choices not by Save As.
    std::vector<OpenChoice> open;
    std::vector<OpenChoice> imports;  // File > Import: read into a new score
    std::vector<SaveChoice> saveAs;
    // Writes the document's score to `path` with a save choice's options. True when the document
    // is now that file (its own format); an export answers false, as does a failure, which the
    // saver has told the user of.
    std::function<bool(CEMFDoc& doc, const QString& path, const FormatOptions& options)> save;

    // tools/convert. Each side lists the options it takes: convert refuses any other before
    // reading, so a mistyped option never passes silently or leaves a half-written result.
    std::vector<std::string> readOptions;
    std::function<ScoreFile(const std::filesystem::path& in, const FormatOptions& options)> read;
    std::vector<std::string> writeOptions;
    std::function<void(ScoreFile& score, const std::filesystem::path& out, const FormatOptions& options)> write;
    // Measuring text and drawing need a Gui application (fonts come from its platform). A
    // conversion whose reading and writing do neither runs with a core application, which loads no
    // platform plug-in and font set-up; a side says so only where no path through it measures text.
    bool readNeedsFonts = true;
    bool writeNeedsFonts = true;
};

class FileFormats {
public:
    // Formats are kept in the order added: the filters list them in that order.
    void add(FileFormat format);
    // convert: the first format reading or writing files of the extension (lower case, no dot).
    const FileFormat* reader(const std::string& extension) const;
    const FileFormat* writer(const std::string& extension) const;
    // Every extension read or written, sorted.
    std::vector<std::string> readerExtensions() const;
    std::vector<std::string> writerExtensions() const;

    // File > Open: a filter per open choice, then "All files (*)"; filter indexes count from 1.
    QStringList openFilters() const;
    // The index of the first filter of that document kind; 0 when none opens it.
    int openFilterOf(unsigned documentKind) const;
    // The document kind that opens the file, by its name's extension in any case: `fallback` for
    // a name without one or one no open choice lists.
    unsigned documentKindOf(const QString& path, unsigned fallback) const;

    // File > Import: a filter per import choice.
    QStringList importFilters() const;

    // Save As of a score document, indexed from 1 as its filters.
    struct SaveEntry {
        const FileFormat* format = nullptr;
        const SaveChoice* choice = nullptr;
    };
    std::vector<SaveEntry> saveEntries() const;
    QStringList saveFilters() const;

private:
    std::vector<FileFormat> m_formats;
};

// The file's extension in lower case, without the dot.
std::string extensionOf(const std::filesystem::path& path);

}  // namespace document
