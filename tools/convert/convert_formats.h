// The formats tools/convert knows. A format reads a file into a score, writes a score to a file,
// or both; each registers itself from its own source file, so formats come and go without
// touching the others.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/enf/enf_files.h"

namespace convert {

// A failure a user can act on; main prints it and exits non-zero.
struct ConvertError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The score passing from the reading format to the writing one.
struct Score {
    document::enf::ScoreHeaderPtr header;
    store::ScoreContext* ctx = nullptr;
    document::enf::EnfSideTables tables;
};

// The "--name value" options of the command line.
class Options {
public:
    void set(const std::string& name, const std::string& value) { m_values[name] = value; }
    bool has(const std::string& name) const { return m_values.count(name) != 0; }
    std::string text(const std::string& name, const std::string& fallback) const;
    // Whole numbers in [min, max]; anything else is a ConvertError naming the option.
    long integer(const std::string& name, long fallback, long min, long max) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, std::string> m_values;
};

// Each format lists the options it takes; main refuses any other before reading, so a mistyped
// option never passes silently or leaves a half-written result.
// Measuring text and drawing need a Gui application (fonts come from its platform). A conversion
// whose two formats do neither runs with a core application, which loads no platform plug-in and
// font set-up; a format says so only where no path through it measures text.
struct Reader {
    std::vector<std::string> extensions;  // lower case, without the dot
    std::vector<std::string> options;     // names without the dashes
    std::function<Score(const std::filesystem::path& in, const Options& options)> read;
    bool needsFonts = true;
};

struct Writer {
    std::vector<std::string> extensions;
    std::vector<std::string> options;
    std::function<void(Score& score, const std::filesystem::path& out, const Options& options)> write;
    bool needsFonts = true;
};

// Called from static initialisers of the format files.
bool registerReader(Reader reader);
bool registerWriter(Writer writer);

const Reader* findReader(const std::string& extension);
const Writer* findWriter(const std::string& extension);
std::vector<std::string> readerExtensions();
std::vector<std::string> writerExtensions();

// The file's extension in lower case, without the dot.
std::string extensionOf(const std::filesystem::path& path);

}  // namespace convert
