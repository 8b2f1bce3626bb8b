/*
 * Keeps the lists of readers and writers that format files add to during static initialisation,
 * and looks them up by file extension. A path goes through extensionOf first, because the lookup
 * compares exactly and the lists hold lower-case names. The option values stay text until a format
 * asks for them, and integer() does the range check at that moment.
 */
#include "convert_formats.h"

#include <algorithm>
#include <cctype>

namespace convert {

namespace {

std::vector<Reader>& readers() {
    // A local static is built on first use, so a format file may register before this file's own
    // globals are initialised.
    static std::vector<Reader> list;
    return list;
}

std::vector<Writer>& writers() {
    static std::vector<Writer> list;
    return list;
}

// The first registered match wins. The pointer leads into the vector, so a later registration can
// invalidate it.
template <typename T>
const T* findIn(const std::vector<T>& list, const std::string& extension) {
    for (const T& item : list)
        if (std::find(item.extensions.begin(), item.extensions.end(), extension) != item.extensions.end()) return &item;
    return nullptr;
}

template <typename T>
std::vector<std::string> extensionsIn(const std::vector<T>& list) {
    std::vector<std::string> all;
    for (const T& item : list) all.insert(all.end(), item.extensions.begin(), item.extensions.end());
    std::sort(all.begin(), all.end());
    return all;
}

}  // namespace

std::string Options::text(const std::string& name, const std::string& fallback) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? fallback : it->second;
}

long Options::integer(const std::string& name, long fallback, long min, long max) const {
    auto it = m_values.find(name);
    if (it == m_values.end()) return fallback;
    const std::string& s = it->second;
    std::size_t end = 0;
    long value = 0;
    try {
        value = std::stol(s, &end);
    } catch (const std::exception&) {
        // Text without digits or too large for a long lands here; end 0 then differs from the
        // text's length and is refused below. Empty text has length 0 too, hence the separate
        // test. For "12x" end is 2 of 3, also refused.
        end = 0;
    }
    if (s.empty() || end != s.size() || value < min || value > max)
        throw ConvertError("--" + name + " takes a whole number from " + std::to_string(min) + " to " +
                           std::to_string(max) + ", not '" + s + "'");
    return value;
}

std::vector<std::string> Options::names() const {
    std::vector<std::string> all;
    for (const auto& entry : m_values) all.push_back(entry.first);
    return all;
}

bool registerReader(Reader reader) {
    readers().push_back(std::move(reader));
    return true;
}

bool registerWriter(Writer writer) {
    writers().push_back(std::move(writer));
    return true;
}

const Reader* findReader(const std::string& extension) { return findIn(readers(), extension); }
const Writer* findWriter(const std::string& extension) { return findIn(writers(), extension); }
std::vector<std::string> readerExtensions() { return extensionsIn(readers()); }
std::vector<std::string> writerExtensions() { return extensionsIn(writers()); }

std::string extensionOf(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

}  // namespace convert
