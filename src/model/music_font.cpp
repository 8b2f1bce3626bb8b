/*
 * Turns the music font into outlines and advances in em units, one per glyph code, and finds and
 * checks that font at start-up. Loading reads the glyph names into an index; a code's recipe then
 * names the glyphs, buildPath composes and scales them, and glyphPath and glyphAdvance keep the
 * results until unload drops them. LoadMusicFont tries the font file in each folder before the
 * installed face. CheckConfiguredMusicFont runs it on the one shared font, whose glyphs are empty
 * until then.
 */
#include "model/music_font.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QSet>
#include <QTransform>
#include <atomic>

#include "model/font_tables.h"
#include "model/glyph_tables.h"
#include "model/model_log.h"
#include "model/music_glyphs.h"
#include "platform/app_settings.h"
#include "platform/byte_cursor.h"
#include "platform/strings.h"

namespace model {
namespace {

// The configured face of the music font and its file name.
constexpr std::uint32_t kFaceStringId = 46002;
constexpr std::uint32_t kFileStringId = 46003;
constexpr int kVersionNameId = 5;

// A view, not a copy: the array must outlive the span. The temporaries that load passes live until
// the reading call has returned.
std::span<const std::uint8_t> bytesOf(const QByteArray& a) {
    return {reinterpret_cast<const std::uint8_t*>(a.constData()), std::size_t(a.size())};
}

// "Version 2.24.1" -> "2.24.1".
std::string versionNumber(const std::string& text) {
    const std::string prefix = "Version ";
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

// The scale acts first and the shift second, as QTransform applies the later call first: with
// scale 0.5 and dx 0.2 a point at x = 1 lands at 0.7.
QPainterPath transformed(const QPainterPath& p, double scale, double dx = 0, double dy = 0) {
    QTransform t;
    t.translate(dx, dy);
    t.scale(scale, scale);
    return t.map(p);
}

QPainterPath moved(const QPainterPath& p, double dx, double dy) { return p.translated(dx, dy); }

// Scales a path about the origin so that its black box is `height` em high.
QPainterPath fitHeight(const QPainterPath& p, double height) {
    // An empty path has no height to divide by and comes back unchanged. A box 0.8 high asked for
    // 0.36 is scaled by 0.45 both ways, and the baseline stays put.
    const double h = p.boundingRect().height();
    return h > 0 ? transformed(p, height / h) : p;
}

QPainterPath fitWidth(const QPainterPath& p, double width) {
    const double w = p.boundingRect().width();
    return w > 0 ? transformed(p, width / w) : p;
}

// A convex polygon of points in em units.
QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath p;
    p.addPolygon(QPolygonF(QList<QPointF>(points)));
    p.closeSubpath();
    return p;
}

// The corners run clockwise on screen, y pointing down. squareFrame depends on it: its inner edge
// runs against this direction to cut the hole.
QPainterPath rect(double x, double y, double w, double h) { return polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}); }

// A square frame `size` em wide with bars `bar` thick, its bottom on the baseline. The inner edge
// runs the other way round, so that the frame is a ring under the winding rule.
QPainterPath squareFrame(double size, double bar) {
    QPainterPath p = rect(0, -size, size, size);
    p.moveTo(bar, -size + bar);
    p.lineTo(bar, -bar);
    p.lineTo(size - bar, -bar);
    p.lineTo(size - bar, -size + bar);
    p.closeSubpath();
    return p;
}

// Places `inner` centred in a frame of `size`.
QPainterPath framed(const QPainterPath& inner, double size) {
    QPainterPath p = squareFrame(size, 0.03);
    const QRectF b = inner.boundingRect();
    // The black box is centred, not the advance, so uneven side bearings do not push the content
    // off the middle.
    p.addPath(moved(inner, size / 2 - b.center().x(), -size / 2 - b.center().y()));
    return p;
}

// Paths the font database has accepted, compared as spelled: a folder must be written the same way
// in each call to be recognised.
QSet<QString>& registeredFiles() {
    static QSet<QString> files;
    return files;
}

void registerFontFile(const QString& path) {
    // A refused file (negative id) is not recorded, so a later call tries it again.
    if (!registeredFiles().contains(path) && QFontDatabase::addApplicationFont(path) >= 0)
        registeredFiles().insert(path);
}

}  // namespace

bool MusicFont::load(const QRawFont& raw) {
    // The old glyphs go first, so each failing return below leaves the index empty and isLoaded()
    // false.
    unload();
    if (!raw.isValid()) return false;
    QRawFont font = raw;
    // At a pixel size of one em's units, outlines and advances come out in font units; dividing by
    // m_unitsPerEm then gives ems: 250 units of 1000 make 0.25.
    font.setPixelSize(font.unitsPerEm());
    std::vector<std::string> names;
    try {
        const QByteArray cff = font.fontTable("CFF ");
        // The names come from the CFF table when there is one, else from "post". A name's position
        // in the list is its glyph index.
        names = cff.isEmpty() ? ReadPostGlyphNames(bytesOf(font.fontTable("post"))) : ReadCffGlyphNames(bytesOf(cff));
        m_version = versionNumber(ReadNameTableString(bytesOf(font.fontTable("name")), kVersionNameId));
    } catch (const platform::FormatError& e) {
        qCWarning(lcModel) << "music font" << font.familyName() << "has unreadable tables:" << e.what();
        m_version.clear();
        return false;
    }
    // Unnamed glyphs are skipped but still count towards the index. Of two glyphs with one name
    // the first is kept, as emplace does not overwrite.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty()) m_index.emplace(names[i], int(i));
    if (m_index.empty()) return false;
    m_raw = font;
    m_unitsPerEm = font.unitsPerEm() > 0 ? font.unitsPerEm() : 1000;
    return true;
}

bool MusicFont::loadFile(const QString& path) {
    const QRawFont raw(path, 1000);
    return load(raw);
}

// One counter for all fonts, so no two of them draw the same number. Only uniqueness matters,
// hence the relaxed order.
std::uint64_t MusicFont::nextGeneration() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Also destroys the kept outlines, so a reference from glyphPath must not be held across a load or
// unload.
void MusicFont::unload() {
    m_generation = nextGeneration();
    m_raw = QRawFont();
    m_index.clear();
    m_version.clear();
    for (auto& p : m_paths) p.reset();
    for (auto& a : m_advances) a.reset();
}

int MusicFont::glyphIndex(std::string_view name) const {
    const auto it = m_index.find(std::string(name));
    return it == m_index.end() ? -1 : it->second;
}

std::vector<std::string> MusicFont::missingGlyphNames() const {
    std::vector<std::string> missing;
    for (const std::string& name : MusicGlyphNames())
        if (glyphIndex(name) < 0) missing.push_back(name);
    return missing;
}

QPainterPath MusicFont::namedPath(std::string_view name) const {
    const int index = glyphIndex(name);
    if (index < 0) return {};
    return transformed(m_raw.pathForGlyph(quint32(index)), 1.0 / m_unitsPerEm);
}

double MusicFont::namedAdvance(std::string_view name) const {
    const int index = glyphIndex(name);
    if (index < 0) return 0;
    const QList<QPointF> advances = m_raw.advancesForGlyphIndexes(QList<quint32>{quint32(index)});
    return advances.isEmpty() ? 0 : advances.first().x() / m_unitsPerEm;
}

// Builds an outline at the first request and keeps it, which is why a const method writes m_paths.
// Codes outside the array, and any code while no font is loaded, share one empty path that takes
// no slot.
const QPainterPath& MusicFont::glyphPath(int code) const {
    static const QPainterPath empty;
    if (code < 0 || code >= int(m_paths.size()) || !isLoaded()) return empty;
    std::optional<QPainterPath>& slot = m_paths[std::size_t(code)];
    if (!slot) {
        slot = buildPath(code);
        // Under the winding rule overlapping parts stay filled, while a frame's reversed inner
        // edge leaves its hole.
        slot->setFillRule(Qt::WindingFill);
    }
    return *slot;
}

QPainterPath MusicFont::buildPath(int code) const {
    const MusicGlyphRecipe& r = MusicGlyphRecipeOf(code);
    const double tableHeight = GetGlyphTableHeight(code) / 100.0;
    QPainterPath p;
    switch (r.shape) {
        case GlyphShape::None: return p;
        case GlyphShape::Font: p = namedPath(r.name); break;
        case GlyphShape::Parenthesised: {
            const QPainterPath glyph = namedPath(r.name);
            const QPainterPath left = namedPath("accidentals.leftparen");
            const QPainterPath right = namedPath("accidentals.rightparen");
            const double gap = 0.02;
            const QRectF g = glyph.boundingRect(), l = left.boundingRect(), rr = right.boundingRect();
            // The parentheses are centred on the glyph's height; the glyph keeps its place over
            // the baseline. With a left parenthesis 0.10 wide and a glyph 0.30 wide, the glyph
            // spans 0.12 to 0.42 and the right parenthesis starts at 0.44.
            p = moved(left, -l.left(), g.center().y() - l.center().y());
            const double glyphLeft = l.width() + gap;
            p.addPath(moved(glyph, glyphLeft - g.left(), 0));
            p.addPath(moved(right, glyphLeft + g.width() + gap - rr.left(), g.center().y() - rr.center().y()));
            break;
        }
        case GlyphShape::TrillWithAccidental: {
            p = namedPath("scripts.trill");
            const QPainterPath accidental = transformed(namedPath(r.name), 0.5);
            const QRectF t = p.boundingRect(), a = accidental.boundingRect();
            // As y points down, subtracting 0.04 from the trill's top puts the half-size
            // accidental's bottom just above it.
            p.addPath(moved(accidental, t.center().x() - a.center().x(), t.top() - 0.04 - a.bottom()));
            break;
        }
        case GlyphShape::TremoloStrokes: {
            // Strokes 0.33 em wide and 0.08 thick, rising 0.17 to the right, 0.14 apart.
            const double width = 0.33, thick = 0.08, rise = 0.17, pitch = 0.14;
            // Puts the last stroke's lower left corner on the baseline: for 3 strokes this is 0.17
            // + 0.08 + 0.28 = 0.53, the last y is 0.28 - 0.53 = -0.25, and -0.25 + 0.17 + 0.08 =
            // 0.
            const double bottom = rise + thick + (r.count - 1) * pitch;
            for (int i = 0; i < r.count; ++i) {
                const double y = i * pitch - bottom;
                p.addPath(polygon({{0, y + rise}, {width, y}, {width, y + thick}, {0, y + rise + thick}}));
            }
            break;
        }
        case GlyphShape::MultiRestBar:
            // A bar half a space thick between two end strokes, 1.53 em long.
            p = rect(0, -0.1575, 1.53, 0.125);
            p.addPath(rect(0, -0.19, 0.03, 0.19));
            p.addPath(rect(1.50, -0.19, 0.03, 0.19));
            break;
        case GlyphShape::RepeatMeasure: {
            p = polygon({{0.10, 0}, {0.24, 0}, {0.59, -0.59}, {0.45, -0.59}});
            const QPainterPath dot = namedPath("dots.dot");
            const QPointF c = dot.boundingRect().center();
            // The two dots mirror each other about the slash's centre, (0.345, -0.295).
            p.addPath(moved(dot, 0.12 - c.x(), -0.46 - c.y()));
            p.addPath(moved(dot, 0.57 - c.x(), -0.13 - c.y()));
            break;
        }
        case GlyphShape::BoxedNumber: {
            static const char* const digits[] = {"zero", "one", "two", "three", "four",
                                                 "five", "six", "seven", "eight", "nine"};
            QPainterPath number;
            double x = 0;
            // Digits are set one advance apart, as in text. The count must not be negative: a
            // minus sign would index outside digits.
            for (const char ch : std::to_string(r.count)) {
                const char* name = digits[ch - '0'];
                number.addPath(moved(namedPath(name), x, 0));
                x += namedAdvance(name);
            }
            p = framed(fitHeight(number, 0.36), 0.66);
            break;
        }
        case GlyphShape::BoxedLetter: {
            QFont face(QStringLiteral("Times New Roman"));
            face.setPixelSize(100);
            face.setBold(true);
            QPainterPath letter;
            letter.addText(0, 0, face, QString(QChar(char16_t(u'A' + r.count))));
            p = framed(fitHeight(letter, 0.36), 0.66);
            break;
        }
    }
    // The width wins when a recipe asks for both fits.
    if (r.fitToTableWidth) return fitWidth(p, GetGlyphTableWidth(code) / 100.0);
    return r.fitToTable ? fitHeight(p, tableHeight) : p;
}

double MusicFont::glyphAdvance(int code) const {
    const bool kept = code >= 0 && code < int(m_advances.size()) && isLoaded();
    if (kept && m_advances[std::size_t(code)]) return *m_advances[std::size_t(code)];
    const MusicGlyphRecipe& r = MusicGlyphRecipeOf(code);
    double advance = 0;
    // Only an unscaled single glyph can use the font's own advance. A scaled or composed one is
    // measured instead: its right edge plus 0.05, or 0 when the outline is empty.
    if (r.shape == GlyphShape::Font && !r.fitToTable && !r.fitToTableWidth) {
        advance = namedAdvance(r.name);
    } else {
        const QPainterPath& p = glyphPath(code);
        advance = p.isEmpty() ? 0 : p.boundingRect().right() + 0.05;
    }
    if (kept) m_advances[std::size_t(code)] = advance;
    return advance;
}

double MusicFont::ascent() const { return isLoaded() ? m_raw.ascent() / m_unitsPerEm : 0; }
double MusicFont::descent() const { return isLoaded() ? m_raw.descent() / m_unitsPerEm : 0; }

MusicFont& ConfiguredMusicFont() {
    static MusicFont font;
    return font;
}

void InstallTextFontSubstitutes() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
}

void UseInstalledTextFace(QFont& font) {
    InstallTextFontSubstitutes();
    const QString face = font.family();
    const QString substitute = QFont::substitute(face);
    // QFont::substitute answers with the family itself when it has no substitute.
    if (substitute.compare(face, Qt::CaseInsensitive) == 0) return;
    if (!QFontDatabase::styles(face).isEmpty() || QFontDatabase::styles(substitute).isEmpty()) return;
    font.setFamily(substitute);
}

MusicFontStatus LoadMusicFont(MusicFont& font, const QString& face, const QString& file, const QStringList& folders) {
    font.unload();
    MusicFontStatus status;
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(file);
        if (!QFileInfo(path).isFile()) continue;
        registerFontFile(path);
        // The file may hold another face than the one asked for; it is then dropped and the next
        // folder tried.
        if (font.loadFile(path) && font.familyName() == face) {
            status.path = path;
            break;
        }
        font.unload();
    }
    if (!font.isLoaded() && QFontDatabase::hasFamily(face)) {
        const QRawFont raw = QRawFont::fromFont(QFont(face));
        // Font matching may answer with a different family, so the name is compared before
        // loading. The status path stays empty for an installed face.
        if (!(raw.familyName() == face && font.load(raw))) font.unload();
    }
    status.available = font.isLoaded();
    status.version = QString::fromStdString(font.version());
    for (const std::string& name : font.missingGlyphNames()) status.missingGlyphs << QString::fromStdString(name);
    return status;
}

void RegisterConfiguredMusicFontFile(const QStringList& folders) {
    const QString file = platform::loadQString(kFileStringId);
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(file);
        // Stops at the first file that exists, without looking at the face in it.
        if (!QFileInfo(path).isFile()) continue;
        registerFontFile(path);
        return;
    }
}

MusicFontStatus CheckConfiguredMusicFont(const QStringList& folders) {
    InstallTextFontSubstitutes();
    const QString face = platform::loadQString(kFaceStringId);
    platform::MusicFontFaceName() = face;
    const MusicFontStatus status =
        LoadMusicFont(ConfiguredMusicFont(), face, platform::loadQString(kFileStringId), folders);
    if (status.ok())
        qCInfo(lcModel) << "music font" << face << "version" << status.version << "from" << status.path;
    else
        qCWarning(lcModel) << "music font" << face << (status.available ? "found" : "missing") << "version"
                           << status.version << "(expected" << MusicFont::kPinnedVersion << "), missing glyphs"
                           << status.missingGlyphs;
    return status;
}

}  // namespace model
