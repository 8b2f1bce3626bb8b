// The music-symbol font: the open Emmentaler font of the LilyPond font package, pinned to one
// version, with its glyphs found by the names in the font file and composed into the glyph codes
// of the score (music_glyphs.h).
//
// In Emmentaler one em is one staff height, so a glyph drawn at an em of 4 line spacings has the
// proportions the glyph tables give. Layout keeps using those tables; the font only measures and
// draws.
#pragma once

#include <QPainterPath>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace model {

class MusicFont {
public:
    // The font version the glyph map was made for (name 5 of the font: "Version 2.24.1").
    static constexpr const char* kPinnedVersion = "2.24.1";

    // Reads the glyph names and the version from the font's tables; false when the font is not
    // valid or names no glyphs. A failed load leaves the font unloaded.
    bool load(const QRawFont& raw);
    bool loadFile(const QString& path);
    void unload();

    bool isLoaded() const { return !m_index.empty(); }
    // Changes with every load and unload, and differs between fonts: what was made from the
    // glyphs (pixels kept for drawing) is keyed by it rather than by the font's address.
    std::uint64_t generation() const { return m_generation; }
    // "2.24.1" for "Version 2.24.1"; empty when unknown.
    const std::string& version() const { return m_version; }
    QString familyName() const { return m_raw.familyName(); }

    // The glyph index of a name, -1 when the font has none.
    int glyphIndex(std::string_view name) const;
    // Names the glyph codes draw with that the font lacks.
    std::vector<std::string> missingGlyphNames() const;

    // Outline of a glyph code in em units, y downwards, baseline at 0: empty for a code without
    // glyph or when no font is loaded.
    const QPainterPath& glyphPath(int code) const;
    // Horizontal advance of a code in em units.
    double glyphAdvance(int code) const;
    // Ascent and descent of the font in em units.
    double ascent() const;
    double descent() const;

    // Outline of a glyph of the font by its name, in em units as glyphPath; empty when missing.
    QPainterPath namedPath(std::string_view name) const;
    // Its advance in em units: where the next glyph of a word starts.
    double namedAdvance(std::string_view name) const;

private:
    QPainterPath buildPath(int code) const;

    static std::uint64_t nextGeneration();

    QRawFont m_raw;
    std::uint64_t m_generation = nextGeneration();
    double m_unitsPerEm = 1000;
    std::unordered_map<std::string, int> m_index;
    std::string m_version;
    mutable std::array<std::optional<QPainterPath>, 140> m_paths;
    mutable std::array<std::optional<double>, 140> m_advances;  // glyphAdvance, asked for each glyph drawn
};

// The music font of the program, loaded by the start-up check.
MusicFont& ConfiguredMusicFont();

struct MusicFontStatus {
    bool available = false;      // the configured face was found and its glyph names read
    QString path;                // its file, when loaded from one
    QString version;             // its version
    QStringList missingGlyphs;   // glyph names the font lacks
    bool ok() const { return available && version == MusicFont::kPinnedVersion && missingGlyphs.isEmpty(); }
};

// Loads the face into `font`: from the file `file` in one of `folders` (registered with the font
// database) when it holds that face, else as installed. The answer reports what was found.
MusicFontStatus LoadMusicFont(MusicFont& font, const QString& face, const QString& file, const QStringList& folders);

// The start-up check of the score fonts: sets MusicFontFaceName to the configured face, loads the
// face (from its file in `folders`, registered with the font database, or as installed), reads
// its names and version into ConfiguredMusicFont, and substitutes the metric-compatible text
// faces for the text faces the score styles name. The answer reports what was found; the caller
// warns the user when it is not ok().
MusicFontStatus CheckConfiguredMusicFont(const QStringList& folders);

// Registers the configured face's file, the first found in `folders`, with the font database and
// nothing more. Registering empties the font caches, so doing it before any text is drawn spares
// reloading every font drawn so far; CheckConfiguredMusicFont then finds the file registered.
void RegisterConfiguredMusicFontFile(const QStringList& folders);

// "Times New Roman" and "Arial" resolve to Liberation Serif and Liberation Sans (same metrics).
void InstallTextFontSubstitutes();

// Names the substitute of `font`'s family when that family is not installed and its substitute is.
// Qt would first ask the font configuration for the missing family's fallback list (once per family
// and style, a few million instructions), whose metric aliases lead to the same Liberation face.
void UseInstalledTextFace(QFont& font);

}  // namespace model
