/*
 * Converts drum styles to and from their file bytes and finds the files by style name in an
 * ordered list of folders. Loading goes from the name through StylePath() to a size-limited read
 * and then ParseDrumStyle(); saving formats the whole style first and hands it to an atomic write.
 * The folder override is one process-wide list, consulted afresh by each search. Failures return
 * false, with the reason if the caller passed a string.
 */
#include "midi/objects/drum_style.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <set>

#include "platform/byte_cursor.h"
#include "platform/file_reading.h"
#include "platform/temp_files.h"

namespace midi {
namespace {

constexpr std::string_view kMagic = "QVDP";
constexpr std::string_view kExtension = ".qvd";
constexpr std::uint8_t kMaxDataByte = 127;  // a larger key or velocity would be a status byte

// The position is the index GenreName() takes, so inserting or reordering entries would rename
// existing genres.
constexpr std::array<std::string_view, 24> kGenres = {
    "Rock",           "Pop",         "Rock & Roll",       "Rhytm & Blues", "Blues",         "Dance",
    "Disco",          "Triad Jazz",  "Contemp Jazz",      "Latin",         "Caribbean",     "Country & Western",
    "World Music",    "Ballroom Standard", "Ballroom Latin", "Classic",    "Swing",         "Easy Jazz",
    "Rap",            "House",       "Trance",            "AfroCuban",     "New Country",   "Waltz"};

std::vector<std::filesystem::path>& folderOverride() {
    static std::vector<std::filesystem::path> folders;
    return folders;
}

std::filesystem::path toPath(const QString& s) { return std::filesystem::path(s.toStdString()); }

bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

}  // namespace

void DrumStyle::setNameFromFile(std::string_view fileName) {
    name = std::string(fileName.substr(0, fileName.find('.')));
}

std::string_view GenreName(int index) {
    return index >= 0 && index < int(kGenres.size()) ? kGenres[std::size_t(index)] : std::string_view("Unknown");
}

// The length 3 is spelled out because the literal holds a NUL, at which a plain string_view would
// stop and leave NUL out of the search.
bool IsValidStyleName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// An override replaces the defaults altogether. Order matters, as StylePath() takes the first
// folder that holds the file; the list can also be empty.
std::vector<std::filesystem::path> StyleFolders() {
    if (!folderOverride().empty()) return folderOverride();
    std::vector<std::filesystem::path> folders;
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!user.isEmpty()) folders.push_back(toPath(user) / "Style");
    // The install's data folder: <prefix>/share/<program>/Style beside <prefix>/bin.
    if (QCoreApplication::instance()) {
        // applicationDirPath() needs the application object, hence the test. From /usr/bin this
        // gives /usr/bin/../share, which cleanPath() folds into /usr/share.
        const QString shared = QDir(QCoreApplication::applicationDirPath())
                                   .absoluteFilePath(QStringLiteral("../share/") + QCoreApplication::applicationName());
        folders.push_back(toPath(QDir::cleanPath(shared)) / "Style");
    }
    return folders;
}

void SetStyleFolders(std::vector<std::filesystem::path> folders) { folderOverride() = std::move(folders); }

std::filesystem::path StylePath(std::string_view name) {
    if (!IsValidStyleName(name)) return {};
    const std::string file = std::string(name) + std::string(kExtension);
    const auto folders = StyleFolders();
    for (const auto& folder : folders) {
        std::error_code ec;
        // With an error code, a missing folder counts as not holding the file instead of throwing.
        if (std::filesystem::is_regular_file(folder / file, ec)) return folder / file;
    }
    return folders.empty() ? std::filesystem::path() : folders.front() / file;
}

bool ParseDrumStyle(std::span<const std::uint8_t> bytes, DrumStyle& style, bool withHits, std::string* error) {
    style.hits.clear();
    if (bytes.size() > kMaxDrumStyleBytes) return fail(error, "the file is too large for a drum style");
    try {
        platform::ByteCursor in(bytes, "drum style");
        if (!in.tagIs(kMagic)) return fail(error, "not a drum style file");
        const std::uint16_t version = in.u16le();
        if (version > kDrumStyleVersion) return fail(error, "drum style version " + std::to_string(version) + " is not supported");
        const std::uint8_t genre = in.u8();
        const std::uint32_t beats = std::max<std::uint32_t>(in.u16le(), 1);
        const std::uint32_t measures = std::max<std::uint32_t>(in.u16le(), 1);
        // Reading goes into a copy that already has the caller's name and measure range. The style
        // is replaced only after the last read, so an error halfway leaves its header alone.
        DrumStyle read = style;
        read.genre = genre;
        read.beatsPerMeasure = beats;
        read.measuresPerCycle = measures;
        if (withHits) {
            // With 20 bytes remaining there is room for two hits, so a count of 3 is refused;
            // dividing, unlike multiplying by the count, cannot overflow. Bytes after the last hit
            // are ignored.
            const std::uint32_t count = in.u32le();
            // Checked against what is there before anything is taken: a hostile count reserves nothing.
            if (in.remaining() / kDrumHitBytes < count) return fail(error, "the drum style file is truncated");
            for (std::uint32_t n = 0; n < count; ++n) {
                DrumHit hit;
                hit.measure = in.u16le();
                hit.beat = in.u8();
                hit.offset = in.u16le();
                hit.key = in.u8();
                hit.duration = in.u16le();
                hit.velocity = in.u8();
                // All six fields are read by now, so skipping leaves the cursor at the next hit. A
                // skipped hit does not widen the pattern.
                if (hit.key > kMaxDataByte || hit.velocity > kMaxDataByte) continue;
                // A hit on measure 4 makes a 4-measure cycle 5 long. BuildDrumTrack() takes
                // measures modulo the cycle and would otherwise never reach it.
                read.measuresPerCycle = std::max<std::uint32_t>(read.measuresPerCycle, hit.measure + 1u);
                read.beatsPerMeasure = std::max<std::uint32_t>(read.beatsPerMeasure, hit.beat + 1u);
                read.hits.push_back(hit);
            }
        }
        style = std::move(read);
        return true;
    } catch (const platform::FormatError& e) {
        return fail(error, e.what());
    }
}

bool LoadDrumStyle(DrumStyle& style, bool withHits, std::string* error) {
    style.hits.clear();
    // Silence needs no file. A load leaves first and last alone, so a section can be loaded in
    // place.
    if (style.name.empty()) return true;
    const std::filesystem::path path = StylePath(style.name);
    if (path.empty()) return fail(error, "\"" + style.name + "\" is not a style name");
    std::vector<std::uint8_t> bytes;
    platform::FileLoadFailure failure;
    if (!platform::readRegularFile(path, kMaxDrumStyleBytes, bytes, failure)) return fail(error, failure.detail);
    return ParseDrumStyle(bytes, style, withHits, error);
}

// Field order and widths must match ParseDrumStyle(): 4+2+1+2+2+4 = 15 header bytes, then
// 2+1+2+1+2+1 = 9 per hit, so four hits make 51 bytes.
std::vector<std::uint8_t> FormatDrumStyle(const DrumStyle& style) {
    platform::ByteWriter out;
    for (char c : kMagic) out.u8(std::uint8_t(c));
    out.u16le(kDrumStyleVersion);
    out.u8(style.genre);
    out.u16le(std::uint16_t(std::min<std::uint32_t>(style.beatsPerMeasure, 0xFFFF)));
    // A hit on measure 65535 gives a cycle of 65536, which a bare cast would turn into 0. Storing
    // 65535 loses nothing, as reading the hits widens it again.
    out.u16le(std::uint16_t(std::min<std::uint32_t>(style.measuresPerCycle, 0xFFFF)));
    out.u32le(std::uint32_t(style.hits.size()));
    for (const DrumHit& h : style.hits) {
        out.u16le(h.measure);
        out.u8(h.beat);
        out.u16le(h.offset);
        out.u8(h.key);
        out.u16le(h.duration);
        out.u8(h.velocity);
    }
    return out.take();
}

bool SaveDrumStyle(const DrumStyle& style, const std::filesystem::path& path, std::string* error) {
    return platform::writeFileAtomically(path, FormatDrumStyle(style), error);
}

std::vector<DrumStyle> ListDrumStyles() {
    std::vector<DrumStyle> styles;
    std::set<std::string> seen;
    for (const auto& folder : StyleFolders()) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::filesystem::path& file = it->path();
            if (file.extension() != kExtension || !it->is_regular_file(ec)) continue;
            DrumStyle style;
            style.setNameFromFile(file.filename().string());
            if (!IsValidStyleName(style.name) || seen.count(style.name)) continue;
            std::vector<std::uint8_t> bytes;
            platform::FileLoadFailure failure;
            // Parsing the hits, though the listing drops them, also leaves out files cut short
            // within their hits.
            if (!platform::readRegularFile(file, kMaxDrumStyleBytes, bytes, failure) || !ParseDrumStyle(bytes, style, true))
                continue;
            // The listing shows the header's size, widened by the hits as loading would.
            style.hits.clear();
            // Has to come before the move, which takes the name away.
            seen.insert(style.name);
            styles.push_back(std::move(style));
        }
    }
    // Names compare byte by byte, so ASCII capitals come before small letters.
    std::sort(styles.begin(), styles.end(), [](const DrumStyle& a, const DrumStyle& b) { return a.name < b.name; });
    return styles;
}

}  // namespace midi
