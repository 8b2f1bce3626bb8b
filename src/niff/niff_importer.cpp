#include "niff/niff_importer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "model/barline_endings.h"
#include "model/new_score.h"
#include "model/score_model.h"
#include "niff/chunk_kinds.h"
#include "niff/import_staff.h"
#include "niff/niff_import_setup.h"
#include "platform/app_settings.h"
#include "platform/progress.h"
#include "resources/string_table.h"
#include "store/bar_lines.h"
#include "store/midi_sync.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/score_levels.h"
#include "store/structure_edits.h"

namespace niff {

namespace {

using store::kEditRow;

constexpr int kStaffLines = 5;
// Staves whose heights differ by less than 5 % share a staff size.
constexpr double kSizeTolerance = 0.05;
constexpr int kMaxStaffSizes = 16;
// Pages between 300 and 400 dpi are taken as they are; others are scaled to 300.
constexpr int kLowResolution = 300, kHighResolution = 400;
// The largest page coordinate the 16-bit page format holds.
constexpr int kMaxCoordinate = 0x7FFF;
// Units of the file's "nnfo": inches, centimetres, points.
constexpr int kInches = 1, kCentimetres = 2, kPoints = 3;
// Score-part settings bit that keeps the signatures of a system's staves where the file put
// them, instead of aligning them across the staves.
constexpr std::uint8_t kNoSignatureAlignment = 0x10;
constexpr std::uint32_t kImportingText = 57375;  // "Importing NIFF file, please wait..."
constexpr int kProgressEnd = 1000;

// x * num / den rounded to nearest, clamped to the page format's range.
int scaled(std::int64_t v, int num, int den) {
    if (num == den) return int(std::clamp<std::int64_t>(v, -kMaxCoordinate, kMaxCoordinate));
    const std::int64_t n = v * num;
    const std::int64_t r = n >= 0 ? (n + den / 2) / den : -((-n + den / 2) / den);
    return int(std::clamp<std::int64_t>(r, -kMaxCoordinate, kMaxCoordinate));
}

struct Ratio {
    int num = 1, den = 1;
    int operator()(std::int64_t v) const { return scaled(v, num, den); }
    platform::Rect rect(const NiffRect& r) const {
        return {(*this)(r.left), (*this)(r.top), (*this)(std::int64_t(r.right) + 1), (*this)(std::int64_t(r.bottom) + 1)};
    }
};

// The file's resolution in dots per inch (0 when it gives no standard unit).
int fileResolution(const CNiffParser& p) {
    const std::int64_t a = p.absoluteUnits();
    switch (p.standardUnits()) {
        case kInches: return int(std::min<std::int64_t>(a, kMaxCoordinate));
        case kCentimetres: return int(std::min<double>(double(a) * 2.54, kMaxCoordinate));
        case kPoints: return int(std::min<std::int64_t>(a * 72, kMaxCoordinate));
        default: return 0;
    }
}

// A staff size of five lines and about height h: an entry within the tolerance, else a new one
// while the table has room, else the closest.
int staffSizeFor(model::StaffSizeTable sizes, int h) {
    int best = -1;
    for (int i = 0; i < sizes.size(); ++i) {
        if (sizes.lines(i) != kStaffLines) continue;
        if (best < 0 || std::abs(sizes.height(i) - h) < std::abs(sizes.height(best) - h)) best = i;
    }
    if (best >= 0 && h <= sizes.height(best) * (1 + kSizeTolerance) && h >= sizes.height(best) * (1 - kSizeTolerance))
        return best;
    if (sizes.size() < kMaxStaffSizes) {
        const int i = sizes.AddEntry();
        if (i >= 0) {
            sizes.setEntry(i, kStaffLines, std::int16_t(h), std::int16_t((h + 2) / 4));
            return i;
        }
    }
    return std::max(best, 0);
}

// The first system's staff groups (braces, grand staves) and bar lines drawn through several
// staves, as the grouping bits of the score part's staves. Groups naming staves the system does
// not have are cut to it.
void ApplyNiffGroupings(const CNiffParser& p, const NiffSystemEntry& sys, model::StaffLayoutTable layout) {
    constexpr std::uint16_t kAllGroupBits = 0x777, kBarLine = 0x001, kBrace = 0x010, kGrandStaff = 0x100;
    const int staves = std::min(sys.staffCount, layout.size());
    for (int t = 0; t < staves; ++t)
        layout.entry(t).setGrouping(std::uint16_t(layout.entry(t).grouping() & ~kAllGroupBits));
    for (std::size_t c = p.NextChild(sys.list, kNoChunk); c != kNoChunk; c = p.NextChild(sys.list, c)) {
        if (p.ListType(c) != fourcc("grup")) continue;
        for (std::size_t g = p.NextChild(c, kNoChunk); g != kNoChunk; g = p.NextChild(c, g)) {
            const std::span<const std::uint8_t> d = p.FixedData(g);
            if (p.ChunkId(g) != fourcc("stfg") || d.size() < 5) continue;
            const int first = std::int16_t((d[1] << 8) | d[2]), last = std::int16_t((d[3] << 8) | d[4]);
            if (first < 0 || last < first || first >= staves) continue;
            if (d[0] == 3 || d[0] == 2)
                model::SetStaffGroup(layout, d[0] == 3 ? kBrace : kGrandStaff, first, std::min(last, staves - 1));
        }
    }
    // A bar line reaching down (extends-to 2) joins its staff to the next one.
    std::vector<bool> joined(std::size_t(std::max(staves, 0)), false);
    for (int t = 0; t < staves; ++t) {
        const std::size_t list = p.staves()[std::size_t(sys.firstStaff + t)].list;
        for (std::size_t c = p.NextChild(list, kNoChunk); c != kNoChunk && !joined[std::size_t(t)]; c = p.NextChild(list, c)) {
            const std::span<const std::uint8_t> d = p.FixedData(c);
            joined[std::size_t(t)] = p.ChunkId(c) == fourcc("barl") && d.size() >= 2 && d[1] == 2 && t + 1 < staves;
        }
    }
    for (int t = 0; t < staves;) {
        int end = t;
        while (end < staves && joined[std::size_t(end)]) ++end;
        model::SetStaffGroup(layout, kBarLine, t, end);
        t = end + 1;
    }
    model::NormalizeStaffGrouping(layout);
}

std::string stringOf(int id) {
    const std::string_view* text = resources::findString(std::uint32_t(id));
    return text ? std::string(*text) : std::string();
}

// Kinds no import step reads (texts, lyrics, chord symbols, figured bass, tablature, user data):
// one that cannot be read takes nothing from the score. A kind outside the chunk-kind table may be
// a damaged name of any other.
bool neverImported(std::uint32_t id) {
    constexpr std::uint32_t kKinds[] = {fourcc("text"), fourcc("lyrc"), fourcc("chrd"), fourcc("figb"), fourcc("gttb"),
                                        fourcc("gtgr"), fourcc("port"), fourcc("pdlo"), fourcc("user")};
    return std::find(std::begin(kKinds), std::end(kKinds), id) != std::end(kKinds);
}

// The chunks the import passed over that held what it reads, for the user: how many of each kind,
// then where the first few stand and what was wrong with them. Empty when there are none.
std::string skippedChunksText(const std::vector<NiffFinding>& unreadable, const std::string& path) {
    std::vector<NiffFinding> chunks;
    for (const NiffFinding& f : unreadable)
        if (!neverImported(f.unreadableChunk)) chunks.push_back(f);
    if (chunks.empty()) return {};
    constexpr std::size_t kListed = 5;
    std::map<std::string, int> kinds;
    for (const NiffFinding& f : chunks) ++kinds[fourccText(f.unreadableChunk)];
    std::string counts;
    for (const auto& [kind, n] : kinds) counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " \"" + kind + "\"";
    std::string text = std::to_string(chunks.size()) + (chunks.size() == 1 ? " chunk" : " chunks") + " of \"" + path +
                       "\" could not be read; what " + (chunks.size() == 1 ? "it holds is" : "they hold is") +
                       " not in the score (" + counts + "):";
    for (std::size_t i = 0; i < chunks.size() && i < kListed; ++i) {
        char at[32];
        std::snprintf(at, sizeof at, "\nat offset 0x%zX: ", chunks[i].offset);
        text += at + chunks[i].message;
    }
    if (chunks.size() > kListed) text += "\nand " + std::to_string(chunks.size() - kListed) + " more";
    return text;
}

// Restores the store's MIDI synchronisation whatever way the build ends.
struct MidiSyncOff {
    int wasOn = store::EnableMidiSync(0);
    ~MidiSyncOff() {
        if (wasOn) store::EnableMidiSync(1);
    }
};

// The file places every head itself: heads of voices that share a column may overlap as they do
// in the file, so the build lays columns out with "Overlap Notes" on and puts the user's option
// word (byte 44 of the document settings) back whatever way it ends.
struct OverlapNotesOn {
    static constexpr std::size_t kOptionWord = 44;
    static constexpr std::uint16_t kOverlapNotes = 0x08;
    std::uint16_t saved = platform::programSettings().enfDocument.u16(kOptionWord);
    OverlapNotesOn() { platform::programSettings().enfDocument.setU16(kOptionWord, std::uint16_t(saved | kOverlapNotes)); }
    ~OverlapNotesOn() { platform::programSettings().enfDocument.setU16(kOptionWord, saved); }
    OverlapNotesOn(const OverlapNotesOn&) = delete;
    OverlapNotesOn& operator=(const OverlapNotesOn&) = delete;
};

}  // namespace

CNiffImporter::CNiffImporter(model::ScoreModel& score) : m_score(score) {}
CNiffImporter::~CNiffImporter() = default;

int CNiffImporter::Fail(int code) {
    m_code = code;
    if (code == kNiffImportCancelled) m_message.clear();
    else if (code == kNiffImportLimits) m_message = stringOf(57368);
    else if (code == kNiffImportFailed) m_message = "The score could not be built from \"" + m_path + "\".";
    else m_message = NiffErrorMessage(code, m_path, m_parser.detail());
    return 0;
}

int CNiffImporter::ImportNiff(const std::filesystem::path& path, NiffDescription* description) {
    m_path = path.string();
    return Run(m_parser.LoadNiffFile(path), description);
}

int CNiffImporter::ImportNiffBytes(std::vector<std::uint8_t> bytes, const std::string& displayPath,
                                   NiffDescription* description) {
    m_path = displayPath;
    return Run(m_parser.LoadNiffBytes(std::move(bytes)), description);
}

int CNiffImporter::Run(int loadCode, NiffDescription* description) {
    m_code = 0;
    m_message.clear();
    m_warning.clear();
    m_notesNotPlaced = 0;
    m_skippedChunks = false;
    if (loadCode != 0) return Fail(loadCode);
    if (!CheckNiffImportLimits(m_parser)) return Fail(kNiffImportLimits);
    if (!m_score.GetContext()) return Fail(kNiffImportFailed);
    const MidiSyncOff sync;
    const OverlapNotesOn overlap;
    if (!BuildNiffScore()) return m_code ? 0 : Fail(kNiffImportFailed);
    if (description) *description = m_parser.DescribeNiffFile();
    m_warning = skippedChunksText(m_parser.unreadableChunks(), m_path);
    m_skippedChunks = !m_warning.empty();
    if (m_notesNotPlaced > 0) {
        if (!m_warning.empty()) m_warning += "\n";
        m_warning += std::to_string(m_notesNotPlaced) + (m_notesNotPlaced == 1 ? " note" : " notes") + " of \"" +
                     m_path + "\" could not be placed in the score and " +
                     (m_notesNotPlaced == 1 ? "is" : "are") + " left out.";
    }
    return 1;
}

int CNiffImporter::BuildNiffScore() {
    CNiffParser& p = m_parser;
    model::ScoreModel& e = m_score;
    store::ScoreContext* ctx = e.GetContext();

    // The first page fixes the score's page format; every page keeps its own.
    const int dpi = fileResolution(p);
    Ratio ratio;
    int resolution = dpi;
    if (dpi != 0 && (dpi < kLowResolution || dpi > kHighResolution)) {
        ratio = {kLowResolution, std::max(dpi, 1)};
        resolution = kLowResolution;
    }
    if (resolution == 0) resolution = kLowResolution;
    store::SetWorkingResolution(resolution);

    const auto pageFormatOf = [&](int page, std::array<std::uint8_t, store::PageFormatRef::kSize>& bytes) {
        const NiffPageEntry& pg = p.pages()[std::size_t(page)];
        model::PageSetupDefaults d;
        d.resolution = std::int16_t(resolution);
        d.width = std::int16_t(std::max(1, ratio(pg.width)));
        d.height = std::int16_t(std::max(1, ratio(pg.height)));
        store::PageFormatRef f(bytes.data());
        model::MakeDefaultPageFormat(f, d);
        f.setWord(1, 4);  // a custom paper size
        f.setWord(2, 0);
        f.setWord(3, 3);
        f.setWord(5, 4);
        // Margins from the systems: the smallest left and right, the first system's top.
        int left = kMaxCoordinate, right = kMaxCoordinate, top = 0;
        for (int s = 0; s < pg.systemCount; ++s) {
            const platform::Rect r = ratio.rect(p.systems()[std::size_t(pg.firstSystem + s)].rect);
            left = std::min(left, r.left);
            right = std::min(right, d.width - r.right);
            if (s == 0) top = r.top;
        }
        f.setWord(8, std::int16_t(std::max(0, top)));
        f.setWord(9, 0);
        f.setWord(10, std::int16_t(std::max(0, std::min(left, right))));
        f.setWord(11, std::int16_t(std::max(0, right)));
    };

    // Part-staff references rise through a system: a staff id in 0..35 above the previous one,
    // else the next free one.
    const auto partStaffRefs = [&](const NiffSystemEntry& sys) {
        std::vector<int> refs;
        int previous = -1;
        for (int t = 0; t < sys.staffCount; ++t) {
            const int id = p.staves()[std::size_t(sys.firstStaff + t)].staffId;
            const int ref = id > previous && id < store::StaffLayoutRef::kMaxEntries ? id : previous + 1;
            refs.push_back(std::min(ref, store::StaffLayoutRef::kMaxEntries - 1));
            previous = refs.back();
        }
        return refs;
    };
    // Each "part" chunk becomes one instrument, in order; a part id outside them names the first.
    const int partCount = std::max<int>(1, int(std::min<std::size_t>(p.parts().size(), store::PartTableRef::kMaxEntries)));
    const auto voicePart = [&](int partId) { return partId >= 0 && partId < partCount ? partId : 0; };

    // The score part's staves follow the first system's.
    const NiffSystemEntry& firstSystem = p.systems()[std::size_t(p.pages()[0].firstSystem)];
    model::NewScoreSettings settings;
    settings.systemCount = 0;  // the systems follow the file below
    settings.stavesPerSystem = firstSystem.staffCount;
    pageFormatOf(0, settings.pageFormat);
    model::StaffLayoutTable layout = settings.layout.table();
    model::LoadDefaultStaffLayout(layout, 0, 0);
    while (layout.size() > 1) layout.RemoveStaff(layout.size() - 1);
    while (layout.size() < settings.stavesPerSystem) layout.AppendStaff(layout.size(), true);
    std::array<int, kMaxStaffSizes> heights{};
    int sizeCount = 0;
    {
        // Sizes are kept aside here: the new score starts from the default sizes.
        model::StaffSizeTableBytes sizeBytes;
        const model::StaffSizeTable sizes = sizeBytes.table();
        sizes.setCount(0);
        const std::vector<int> refs = partStaffRefs(firstSystem);
        for (int t = 0; t < firstSystem.staffCount && t < layout.size(); ++t) {
            const NiffStaffEntry& st = p.staves()[std::size_t(firstSystem.firstStaff + t)];
            const platform::Rect r = ratio.rect(st.rect);
            store::StaffLayoutEntryRef en = layout.entry(t);
            en.setSizeIndex(std::uint8_t(staffSizeFor(sizes, r.height())));
            en.setPartStaffRef(std::uint8_t(refs[std::size_t(t)]));
            en.setStaffNumber(std::uint8_t(t));
            for (int v = 0; v < 4; ++v) en.setVoicePart(v, std::uint8_t(voicePart(st.partId)));
            int next = 0;
            if (t + 1 < firstSystem.staffCount)
                next = ratio.rect(p.staves()[std::size_t(firstSystem.firstStaff + t + 1)].rect).top;
            en.setDistance(std::uint16_t(std::max(0, next - r.bottom)));
        }
        ApplyNiffGroupings(p, firstSystem, layout);
        sizeCount = sizes.size();
        for (int i = 0; i < sizeCount; ++i) heights[std::size_t(i)] = sizes.height(i);
    }
    if (!e.BuildNewScore(settings)) return 0;

    // The file's parts replace the templates: the staves name them by index.
    const model::PartTable parts = e.GetPartTable();
    parts.setCount(0);
    ImportNiffParts(p, e);
    while (parts.size() < partCount && parts.AddEntry() >= 0) {}
    const model::StaffSizeTable sizes(ctx->staffSizes());
    sizes.setCount(0);
    for (int i = 0; i < sizeCount; ++i) staffSizeFor(sizes, heights[std::size_t(i)]);

    store::ScorePartBlockRef part = store::CurrentScorePartBlock(*ctx, kEditRow);
    if (!part) return 0;
    part.setFlags(1);
    part.setHeaderSwitches(std::uint8_t((ctx->title[0] ? 1 : 0) | (ctx->composer[0] ? 2 : 0)));
    part.setSettings(std::uint8_t(part.settings() | kNoSignatureAlignment));
    // The signatures align again after the build, whatever its outcome.
    const struct AlignAgain {
        store::ScorePartBlockRef part;
        ~AlignAgain() { part.setSettings(std::uint8_t(part.settings() & ~kNoSignatureAlignment)); }
    } alignAgain{part};
    m_fontStyles = ImportNiffFonts(p, e);

    // One step per system built and one per system filled; a cancel ends the import there and
    // the caller discards the half-built score.
    const platform::CProgressDlg progress(kImportingText, true);
    const int steps = 2 * int(p.systems().size()) + 1;
    int done = 0;
    const auto step = [&] {
        ++done;
        if (platform::SetProgressPos(int(std::int64_t{done} * kProgressEnd / steps)) != 0 && !progress.cancelled())
            return true;
        Fail(kNiffImportCancelled);
        return false;
    };

    // Structure: the file's pages, systems and staves where the file has them.
    for (int page = 0; page < p.PageCount(); ++page) {
        if (page > 0) {
            if (e.SelectRowPart(kEditRow, 0) != store::kLevelScorePart ||
                e.SelectRowPage(kEditRow, page - 1) != store::kLevelPage || store::InsertPage(*ctx, 1) != 1)
                return 0;
            std::array<std::uint8_t, store::PageFormatRef::kSize> bytes{};
            pageFormatOf(page, bytes);
            if (store::PageBlockRef pb = store::CurrentPageBlock(*ctx, kEditRow))
                std::memcpy(pb.pageFormat().data(), bytes.data(), bytes.size());
        } else if (e.SelectRowPart(kEditRow, 0) != store::kLevelScorePart ||
                   e.SelectRowPage(kEditRow, 0) != store::kLevelPage) {
            return 0;
        }
        const NiffPageEntry& pg = p.pages()[std::size_t(page)];
        for (int s = 0; s < pg.systemCount; ++s) {
            const NiffSystemEntry& sys = p.systems()[std::size_t(pg.firstSystem + s)];
            if (s > 0) e.SelectRowSystem(kEditRow, s - 1);
            if (!e.InsertSystemBlock(s > 0 ? 1 : 0, nullptr)) return 0;
            e.ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
            e.SetSystemRect(kEditRow, ratio.rect(sys.rect));
            for (int t = 0; t < sys.staffCount; ++t) {
                bool there = false;
                if (t < e.GetRowStaffCount(kEditRow)) {
                    there = e.SelectRowStaff(kEditRow, t) != 0;
                } else {
                    if (t > 0) e.SelectRowStaff(kEditRow, t - 1);
                    there = e.InsertStaffBlock(t > 0 ? 1 : 0, nullptr) != 0;
                }
                if (!there) return 0;
                e.SetStaffRect(kEditRow, ratio.rect(p.staves()[std::size_t(sys.firstStaff + t)].rect));
            }
            while (e.GetRowStaffCount(kEditRow) > sys.staffCount) {
                e.SelectRowStaff(kEditRow, e.GetRowStaffCount(kEditRow) - 1);
                if (!store::RemoveStaffFromSystem(*ctx)) return 0;
            }
            e.ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
            if (!step()) return 0;
        }
    }

    // Contents, system by system; the ties once every note is in.
    NiffImportState state;
    for (int page = 0; page < p.PageCount(); ++page) {
        const NiffPageEntry& pg = p.pages()[std::size_t(page)];
        for (int s = 0; s < pg.systemCount; ++s) {
            if (e.SelectRowPart(kEditRow, 0) != store::kLevelScorePart ||
                e.SelectRowPage(kEditRow, page) != store::kLevelPage ||
                e.SelectRowSystem(kEditRow, s) != store::kLevelSystem)
                return 0;
            if (!ImportNiffSystemContents(p, page, s, e, &state)) {
                Fail(kNiffNoGeometry);
                return 0;
            }
            if (!step()) return 0;
        }
    }
    store::NumberMeasures(*ctx, 0);
    // A bracket gives only where an ending starts and stops; the endings are numbered through the
    // score as after any edit of them, else a second ending reads as a first and plays out of turn.
    if (e.SelectRowPart(kEditRow, 0) == store::kLevelScorePart) model::RenumberEndings(e);
    BuildNiffTies(e, state.ties);
    m_notesNotPlaced = state.notesNotPlaced;
    e.ReleaseCursorToLevel(kEditRow, store::kLevelScore);
    return 1;
}

bool ImportNiffDocument(model::ScoreModel& target, const std::filesystem::path& path, std::string* message,
                        std::string* warning) {
    CNiffImporter importer(target);
    const bool ok = importer.ImportNiff(path) == 1;
    if (message) *message = ok ? std::string() : importer.message();
    if (warning) *warning = ok ? importer.warning() : std::string();
    return ok;
}

}  // namespace niff
