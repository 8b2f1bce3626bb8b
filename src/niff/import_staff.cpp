#include "niff/import_staff.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <limits>
#include <map>
#include <vector>

#include "model/beam_notes.h"
#include "model/glyph_tables.h"
#include "model/layout/layout_glyphs.h"
#include "model/layout/layout_hooks.h"
#include "model/layout/sign_layout.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "model/sign_cursors.h"
#include "niff/chunk_kinds.h"
#include "niff/import_chunks.h"
#include "store/bar_lines.h"
#include "store/column_records.h"
#include "store/cross_staff_counts.h"
#include "store/record_types.h"
#include "store/stream_steps.h"
#include "store/note_entry.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/signatures.h"
#include "store/sign_records.h"
#include "store/spanners.h"
#include "store/staff_records.h"
#include "store/symbol_records.h"

namespace niff {

using store::kEditRow;
using namespace import_walk;

namespace {

constexpr int kStemUp = store::StemRec::kUp, kStemDown = store::StemRec::kDown, kStemFlag = store::StemRec::kHasFlag;
// Without a head glyph: about 1.2 line spaces, 3/10 of a five-line staff's height.
constexpr int kHeadWidthTenths = 3;
constexpr int kArpeggioLength = store::ArpeggioRec::kLength;
// Highest duration code (a 128th) and dot count the records hold.
constexpr int kMaxDuration = 9;
// The head stands in the staff below or above.
constexpr int kOtherStaff = store::NoteRec::kInStaffBelow | store::NoteRec::kInStaffAbove;
// The head shape (and duration code) of a quarter: shorter values add their beams or flags.
constexpr int kFilledHead = 4;
constexpr int kMaxDots = 3;

// Marks the stem at `record` (when there is one) as under an arpeggio; `end` adds that it is the
// arpeggio's first or last stem.
void markArpeggioStem(std::uint8_t* record, std::uint8_t end) {
    if (const store::StemRec stem{record})
        stem.setArpeggioMarks(std::uint8_t(stem.arpeggioMarks() | store::StemRec::kUnderArpeggio | end));
}

}  // namespace

platform::Point NiffStaffScale::page(std::int64_t nx, std::int64_t ny) const {
    const int px = std::clamp(x(nx), 0, std::max(0, width - 1));
    return {left + px, top + y(ny)};
}

int NiffStaffScale::stepY(int step) const {
    const std::int64_t h = lineHeight, space = std::max<std::int64_t>((h + 2) >> 2, 1);
    // The store takes 2 (h - y) / space, rounded, as the step: y = h - step x space / 2, a
    // half dot moved toward the staff's middle.
    const std::int64_t d = std::int64_t(step) * space;
    const std::int64_t up = d >= 0 ? (d + 1) / 2 : -((-d + 1) / 2);
    return int(top + h - std::clamp<std::int64_t>(up, -0x4000, 0x4000));
}

int NiffDynamicCode(int niff) {
    static constexpr int kMap[20] = {0, 13, 3, 4, 5, 6, 7, 8, 9, 10, 14, 0, 11, 12, 0, 15, 1, 1, 2, 2};
    return niff >= 0 && niff < 20 ? kMap[niff] : 0;
}

int NiffRepeatMarkCode(int niff) {
    switch (niff) {
        case 1: return 6;
        case 2: return 8;
        case 7: return 10;
        case 12: return 3;
        case 13: return 4;
        case 16: return 7;
        case 17: return 5;
        case 19: return 9;
        case 20: return 1;
        case 21: return 2;
        default: return 0;
    }
}

int NiffTempoWordCode(const std::string& text) {
    static constexpr const char* kWords[] = {"lento",   "largo",      "adagio", "andante",
                                             "allegro", "allegretto", "presto", "prestissimo"};
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return 0;
    std::string word = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    for (char& ch : word) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    for (int i = 0; i < 8; ++i)
        if (word == kWords[i]) return i + 1;
    return 0;
}

int NiffBarLineStyle(int barCode) {
    switch (barCode) {
        case 2: return 0x81;
        case 4: return 0x82;
        case 10: return 0x83;
        case 11: return 0x87;
        case 12: return 0x85;
        case 18: return 0x84;
        case 19: return 0x89;
        case 20: return 0x8E;
        case 21: return 0x90;
        case 42: return 0x92;
        case 133: return 0x8A;
        case 138: return 0x86;
        case 139: return 0x8B;
        case 140: return 0x88;
        case 148: return 0x8F;
        case 149: return 0x91;
        case 179: return 0x8C;
        default: return 0x81;
    }
}

int NiffClefCode(int shape, int step, int octave) {
    switch (shape) {
        case 1: return octave == 1 ? 6 : octave == 2 ? 7 : 1;
        case 2: return octave == 1 ? 8 : octave == 2 ? 9 : 2;
        case 3: return step == 2 ? 3 : step == 4 ? 4 : 5;
        case 4: return store::kPercussionClef;
        default: return 0;  // no clef of ours draws other shapes: the chunk is skipped
    }
}

int NiffEndingCount(const std::string& text) {
    const auto isDigit = [](char ch) { return ch >= '1' && ch <= '9'; };
    const auto first = std::find_if(text.begin(), text.end(), isDigit);
    if (first == text.end()) return 1;
    const auto last = std::find_if(text.rbegin(), text.rend(), isDigit);
    const int a = *first - '0';
    const int b = std::max(a, *last - '0');
    return b - a + 1;
}

namespace {

// ---- bar lines ----

struct BarEntry {
    std::int64_t x = 0;
    int code = 0;
    int endingFlags = 0;
    int endingCount = 0;
};


NiffStaffScale scaleOf(const NiffRect& n, model::ScoreModel& score) {
    NiffStaffScale s;
    s.niffWidth = std::max(1, n.right - n.left + 1);
    s.niffHeight = std::max(1, n.bottom - n.top + 1);
    platform::Rect r;
    score.GetStaffRect(kEditRow, &r);
    s.left = r.left;
    s.top = r.top;
    s.width = std::max(1, r.right - r.left);
    s.height = std::max(1, r.bottom - r.top);
    const store::StaffBlockRef b = score.GetRowStaffBlock(kEditRow);
    s.lineHeight = b ? std::max(1, int(b.staffHeight())) : s.height;
    return s;
}

// Files that put a measure's first event slice on its measure start (x 0) draw the bar line
// elsewhere than at the measure start: each bar line but the system's last goes half-way between
// the last event before it (over all staves, where the event is drawn) and the earliest start of
// the next measure. A measure start belongs to the next bar entry when bar lines stand at its
// position or music came before it; one opening a system without a bar line has no entry (a
// system need not begin with either, so counting measure starts alone moved every bar line one
// measure on and lost one).
void PlaceNiffBarLinesByContent(CNiffParser& p, const std::vector<std::size_t>& staffLists,
                                std::vector<BarEntry>& bars) {
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    std::vector<std::int64_t> end(bars.size(), 0), start(bars.size(), kNone);
    for (const std::size_t list : staffLists) {
        std::int64_t measure = 0, current = 0, lastEvent = 0;
        std::size_t entry = 0;
        bool music = false, barLines = false;
        for (std::size_t ch = p.NextChild(list, kNoChunk); ch != kNoChunk; ch = p.NextChild(list, ch)) {
            if (p.IsUnreadable(ch)) continue;
            const std::uint32_t id = p.ChunkId(ch);
            if (id == fourcc("stem") || id == fourcc("rest")) {
                // Where the symbol stands: a rest's centre or a stem lies right of its slice.
                std::int32_t ex = 0, ey = 0;
                placementOf(p, ch, &ex, &ey);
                lastEvent = std::max(lastEvent, current + std::max(0, ex));
                music = true;
                continue;
            }
            if (id == fourcc("barl")) barLines = true;
            if (id != fourcc("tmsl")) continue;
            std::int32_t px = 0, py = 0;
            placementOf(p, ch, &px, &py);
            const bool measureStart = fixedByte(p.FixedData(ch), 0) == kMeasureStart;
            const bool ownsEntry = measureStart && (barLines || music);
            barLines = false;
            if (!measureStart) {
                current = measure + px;
                continue;
            }
            measure += px;
            current = measure;
            if (!ownsEntry || entry >= bars.size()) continue;
            end[entry] = std::max(end[entry], lastEvent);
            start[entry] = std::min(start[entry], measure);
            ++entry;
        }
    }
    for (std::size_t e = 0; e + 1 < bars.size(); ++e)
        if (start[e] != kNone) bars[e].x = (start[e] + end[e]) / 2;
}

// 1 with the bar lines inserted (their page x added to `barXs`), 0 when a slice lacks its
// placement.
int ImportNiffBarLines(StaffWalk& w, const std::vector<std::size_t>& staffLists, std::vector<int>& barXs) {
    CNiffParser& p = w.p;
    std::vector<BarEntry> bars;
    SlicePosition pos;
    int n = 0;
    bool dotsBefore = false;
    int endingFlags = 0, endingCount = 0;
    bool afterMeasureStart = false, slicesOnBars = false;
    for (std::size_t ch = p.NextChild(w.list, kNoChunk); ch != kNoChunk; ch = p.NextChild(w.list, ch)) {
        if (p.IsUnreadable(ch)) continue;
        const std::uint32_t id = p.ChunkId(ch);
        const std::span<const std::uint8_t> d = p.FixedData(ch);
        if (id == fourcc("tmsl")) {
            std::int32_t px = 0, py = 0;
            if (!placementOf(p, ch, &px, &py)) return 0;
            pos.step(p, ch);
            const bool measureStart = fixedByte(d, 0) == kMeasureStart;
            if (!measureStart) {
                n = 0;
                dotsBefore = false;
                endingFlags = endingCount = 0;
                if (afterMeasureStart && px == 0) slicesOnBars = true;
            }
            afterMeasureStart = measureStart;
        } else if (id == fourcc("barl")) {
            if (n == 0) bars.push_back({pos.x, dotsBefore ? 1 : 0, endingFlags, endingCount});
            const bool thick = fixedByte(d, 0) == 2;
            static constexpr int kThin[3] = {2, 8, 32}, kThick[3] = {4, 16, 64};
            if (n < 3) bars.back().code += thick ? kThick[n] : kThin[n];
            ++n;
        } else if (id == fourcc("rept") && fixedWord(d, 0) == 10) {
            if (n > 0) bars.back().code += 128;
            else dotsBefore = true;
        } else if (id == fourcc("altg")) {
            const std::int64_t offset =
                p.partLayout6b() ? std::int64_t(std::int32_t((fixedWord(d, 1) << 16) | (fixedWord(d, 3) & 0xFFFF)))
                                 : (fixedWord(d, 1) == INT_MIN ? -1 : std::int64_t(std::uint16_t(fixedWord(d, 1))));
            endingCount = NiffEndingCount(p.GetString(offset == 0xFFFF ? -1 : offset));
            const std::int64_t shape = fixedByte(d, 0);
            endingFlags = shape == 1 ? 0x01 : shape == 2 ? 0x10 : shape == 3 ? 0x11 : 0;
            if (n > 0) {
                bars.back().endingFlags = endingFlags;
                bars.back().endingCount = endingCount;
            }
        }
    }
    if (bars.size() > 1 && slicesOnBars) PlaceNiffBarLinesByContent(p, staffLists, bars);
    for (const BarEntry& b : bars) {
        const platform::Point at = w.scale.page(b.x, 0);
        const int off = store::InsertBarLineAllStaves(w.ctx, at, NiffBarLineStyle(b.code));
        if (off < 0) continue;
        barXs.push_back(at.x);
        if (std::uint8_t* r = recordAt(w.score, off)) {
            const store::BarLineRec bar(r);
            bar.setEndings(std::uint8_t(b.endingFlags));
            bar.setEndingCount(std::uint8_t(b.endingCount));
        }
    }
    return 1;
}

// ---- signatures ----

void ImportNiffSignatures(StaffWalk& w) {
    CNiffParser& p = w.p;
    SlicePosition pos;
    const int half = w.scale.niffHeight / 2;
    for (std::size_t ch = p.NextChild(w.list, kNoChunk); ch != kNoChunk; ch = p.NextChild(w.list, ch)) {
        if (p.IsUnreadable(ch) || pos.step(p, ch)) continue;
        const std::uint32_t id = p.ChunkId(ch);
        const std::span<const std::uint8_t> d = p.FixedData(ch);
        std::int32_t px = 0, py = 0;
        const bool placed = placementOf(p, ch, &px, &py);
        const bool invisible = hasTag(p, ch, kTagInvisible);
        int off = -1;
        if (id == fourcc("clef")) {
            const int code = NiffClefCode(int(fixedByte(d, 0)), int(fixedByte(d, 1, true)), int(fixedByte(d, 2, true)));
            if (code == 0) continue;
            const std::int64_t x = placed ? pos.x + px : pos.x == 0 ? half : pos.x - half;
            const platform::Point at = w.scale.page(x, 0);
            off = store::InsertClef(w.ctx, {at.x, w.scale.top}, code);
            // The placement is the clef's centre: laid out there first for its width, then moved
            // left by half of it while that stays inside the staff.
            if (off >= 0) off = model::LayoutClefRecord(w.score, off, at.x - w.scale.left, kEditRow);
            if (off >= 0) {
                const store::ClefRec r(recordAt(w.score, off));
                const int left = r ? at.x - r.box().width() / 2 : 0;
                if (r && left > w.scale.left) off = model::LayoutClefRecord(w.score, off, left - w.scale.left, kEditRow);
            }
        } else if (id == fourcc("keys")) {
            const std::int64_t code = fixedByte(d, 0, true);
            if (code < 0 || code > 14) continue;  // no key of ours for these codes
            const std::int64_t x = placed ? pos.x + px : pos.x + half;
            const int kind = code <= 7 ? 16 : 1;
            const int count = code <= 7 ? int(code) : int(code - 7);
            off = store::InsertKeySignature(w.ctx, w.scale.page(x, 0).x - w.scale.left, kind, count);
        } else if (id == fourcc("time")) {
            if (w.staffIndex != w.staffCount - 1) continue;  // inserted in every staff from the last one
            const std::int64_t top = fixedByte(d, 0), bottom = fixedByte(d, 1);
            int num = 0, den = 0;
            if (top == 255) den = 4;
            else if (top == 254) den = 2;
            else {
                num = int(top);
                den = int(bottom);
            }
            // A zero bottom number would divide the measure's length by zero.
            if (den <= 0 || (top == 0)) continue;
            const std::int64_t x = placed ? pos.x + px : pos.x + half;
            off = store::InsertTimeSignatureAllStaves(w.ctx, {w.scale.page(x, 0).x, w.scale.top}, num, den, 0);
        } else {
            continue;
        }
        if (off >= 0) hide(recordAt(w.score, off), invisible);
    }
}

// ---- notes and rests ----

// The offsets of the stem records of row 0's staff, in stream order.
std::vector<int> staffStems(model::ScoreModel& score) {
    std::vector<int> stems;
    const store::StaffBlockRef b = score.GetRowStaffBlock(kEditRow);
    int offset = 0;
    while (b && store::StepRecordInBlock(b, offset))
        if (store::loadTag(b.record(offset)) == store::tagWord("stem")) stems.push_back(offset);
    return stems;
}

// Beams the groups (stem offsets of row 0's staff) as the Beam Notes command does for a
// selection. The groups of two voices interleave, and beaming one adds records that move the
// stems after them: a stem is found again by its rank among the staff's stems.
void BeamGroups(model::ScoreModel& score, const std::vector<std::vector<int>>& groups) {
    const std::vector<int> before = staffStems(score);
    for (const std::vector<int>& g : groups) {
        if (g.size() < 2) continue;
        const std::vector<int> now = staffStems(score);
        store::StaffBlockRef b = score.GetRowStaffBlock(kEditRow);
        if (!b || now.size() != before.size()) return;
        for (int stem : g) {
            const auto rank = std::lower_bound(before.begin(), before.end(), stem);
            if (rank != before.end() && *rank == stem) store::RecordView(b.record(now[std::size_t(rank - before.begin())])).setSelected(true);
        }
        model::BeamSelectedNotes(score, false);
        b = score.GetRowStaffBlock(kEditRow);
        int offset = 0;
        while (b && store::StepRecordInBlock(b, offset)) store::RecordView(b.record(offset)).setSelected(false);
    }
}

// Kneed beams: the side of the voices a beamed stem belongs to is the one most stems of its group
// point to (ties count as down, as recognition counts them). The playback's voice lanes read a
// stem's side from its direction flipped by byte 29 bit 3, which a file cannot carry, and beaming
// the groups may turn stems without it. Answers the side of each of the staff's stems by rank
// (0 for one outside a group).
std::vector<int> beamSides(model::ScoreModel& score, const std::vector<std::vector<int>>& groups) {
    const std::vector<int> stems = staffStems(score);
    std::vector<int> sides(stems.size(), 0);
    store::StaffBlockRef b = score.GetRowStaffBlock(kEditRow);
    if (!b) return sides;
    for (const std::vector<int>& g : groups) {
        if (g.size() < 2) continue;
        int up = 0, down = 0;
        for (int stem : g) {
            up += (store::StemRec(b.record(stem)).stemFlags() & kStemUp) != 0;
            down += (store::StemRec(b.record(stem)).stemFlags() & kStemDown) != 0;
        }
        for (int stem : g) {
            const auto rank = std::lower_bound(stems.begin(), stems.end(), stem);
            if (rank != stems.end() && *rank == stem) sides[std::size_t(rank - stems.begin())] = down >= up ? kStemDown : kStemUp;
        }
    }
    return sides;
}

// Byte 29 bit 3 on each beamed stem that now points away from its group's side.
void markStemsAgainstTheirBeam(model::ScoreModel& score, const std::vector<int>& sides) {
    const std::vector<int> stems = staffStems(score);
    store::StaffBlockRef b = score.GetRowStaffBlock(kEditRow);
    if (!b || stems.size() != sides.size()) return;
    for (std::size_t i = 0; i < stems.size(); ++i) {
        const store::StemRec r(b.record(stems[i]));
        const int direction = r.stemFlags() & (kStemUp | kStemDown);
        if (sides[i] == 0 || direction == 0) continue;
        r.setByte29(std::uint8_t(direction == sides[i] ? r.byte29() & ~store::StemRec::kFlipped
                                                       : r.byte29() | store::StemRec::kFlipped));
    }
}

// A file gives every head its step on its own staff. A head placed by its point far above or
// below the staff is taken for one of the neighbouring staff (four octaves off in a chord of wide
// spacing): it goes back on its own staff at the file's step.
void keepOnItsStaff(StaffWalk& w, int noteOffset, int step) {
    store::NoteRec note(recordAt(w.score, noteOffset));
    const int placed = note ? note.placement() & kOtherStaff : 0;
    if (!placed) return;
    store::AdjustCrossStaffCounts(w.ctx, kEditRow, placed, 0);
    if (!(note = store::NoteRec(recordAt(w.score, noteOffset)))) return;
    note.setStep(std::uint8_t(std::clamp(step + 128, 0, 255)));
    note.setPlacement(std::uint8_t(note.placement() & ~kOtherStaff));
}

// A grace note stands left of the note it leads to. Its place comes from its stem, and a head of
// grace size beside a stem drawn for a larger one can land inside the main column: the grace note
// then followed that column and was played after it.
int leftOfItsNote(StaffWalk& w, int x) {
    const store::StaffBlockRef b = w.score.GetRowStaffBlock(kEditRow);
    const int centre = x - w.scale.left;
    int offset = 0;
    while (b && store::StepRecordInBlock(b, offset)) {
        std::uint8_t* r = b.record(offset);
        if (store::RecordTypeIndexOfTag(store::loadTag(r)) != store::kTypeColumn) continue;
        const store::ShortRect box = store::RecordView(r).box();
        if (box.left <= centre && centre <= box.right) return w.scale.left + box.left - 1;
        if (box.left > centre) break;
    }
    return x;
}

struct TupletEntry {
    std::int32_t id = 0;
    std::uint16_t link = 0;
    int nodes = 0, seen = 0;
    int actual = 0, normal = 0;
    int placement = 0;
    bool invisible = false;
};

struct EventState {
    // The stem being read.
    bool taken = false;       // in this pass
    bool rest = false;        // a rest of pass 0: only its dots are read
    bool up = false;
    int flags = 0;
    int voice = 0;
    bool invisible = false;
    bool placed = false;
    std::int64_t px = 0, py = 0;
    std::int32_t height = 0;  // the stem's length in file units, 0 when not given
    bool firstNotePending = false;
    int beamLeft = 0, beamRight = 0;
    bool beam = false;
    std::int32_t beamId = -1;  // the file's beam ID, -1 without one
    int strokes = 0;
    // What the stem became.
    int stem = -1, note = -1;
    int notes = 0;
    bool lastWasNote = false;
    int previousStem = -1;
    int column = -1;    // the column it went into
    int stemX = 0;      // page x the stem was inserted at
    int previousX = 0;  // and the previous stem
    std::vector<std::size_t> marks;  // articulations waiting for the stem's first note
    std::vector<int> pendingTuplets;  // indexes into the tuplet list
};

// The width of the head glyph of a duration code, as the layout measures it.
int headWidth(const NiffStaffScale& s, int code, bool grace) {
    const int percent = model::GetGlyphTableWidth(model::layout::HeadGlyph(std::uint8_t(code), grace));
    if (percent <= 0) return std::max(1, s.lineHeight * kHeadWidthTenths / 10);
    return std::max(1, (percent * s.lineHeight + 50) / 100);
}

// The file's step is the rest's centre (a half rest's bottom, a whole rest's top, as their
// glyphs hang on a line), while the layout hangs a rest's glyph from its box top: the box is set
// around the entry point so that the glyph's centre (bottom, top) comes back on that step.
void placeRestGlyph(const NiffStaffScale& s, int code, store::StemRec rest) {
    const int glyph = 42 + std::clamp(code, 1, 9);
    const int h = (model::GetGlyphTableHeight(glyph) * s.lineHeight + 50) / 100;
    store::ShortRect box = rest.box();
    const int y = (box.top + box.bottom) / 2;
    const int top = code == 2 ? y : code == 3 ? y - h : y - h / 2;
    box.top = std::int16_t(top);
    box.bottom = std::int16_t(top + h);
    rest.setBox(box);
}

void applyArticulation(const CNiffParser& p, std::size_t ch, store::StemRec stem) {
    const int shape = int(fixedWord(p.FixedData(ch), 0));
    const int vertical = logicalVertical(p, ch);
    const bool down = stem.stemFlags() & kStemDown;
    const bool above = vertical == 1 ? true : vertical == 2 ? false : (shape == 8 || down);
    const int value = above ? 2 : 3;
    if (shape >= 1 && shape <= 4) {
        // Two bits a mark: soft accent, accent, tenuto and staccato from the low bits up.
        const int shift = 2 * (shape - 1);
        stem.setArticulations(std::uint8_t((stem.articulations() & ~(3 << shift)) | (value << shift)));
    } else if (shape == 8) {
        stem.setFermataBowing(std::uint8_t((stem.fermataBowing() & ~3) | value));
    }
}

void applyOrnament(const CNiffParser& p, std::size_t ch, std::size_t next, store::StemRec stem) {
    const int shape = int(fixedWord(p.FixedData(ch), 0));
    if (shape != 1 && shape != 2 && shape != 5) return;
    if (hasTag(p, ch, kTagInvisible)) return;
    const int vertical = logicalVertical(p, ch);
    const bool down = stem.stemFlags() & kStemDown;
    const bool above = vertical == 1 ? true : vertical == 2 ? false : down;
    int value = above ? 0x80 : 0xC0;
    if (next != kNoChunk && p.ChunkId(next) == fourcc("acdl")) {
        const std::span<const std::uint8_t> a = p.TagData(p.FindTag(next, kTagAnchor));
        if (a.size() >= 4 && ((a[0] << 24) | (a[1] << 16) | (a[2] << 8) | a[3]) == std::int64_t(fourcc("ornm"))) {
            const std::int64_t acc = fixedByte(p.FixedData(next), 0);
            value |= acc == 2 ? 0x04 : acc == 3 ? 0x08 : acc == 4 ? 0x02 : 0;
        }
    }
    if (shape == 1) stem.setMordent(std::uint8_t(value));
    else if (shape == 2) stem.setInvertedMordent(std::uint8_t(value));
    else stem.setTurn(std::uint8_t(value));
}

// An attachment goes in between the stem and its heads: the head the walk names moves on by it,
// or the accidentals, parentheses and ties read after it would land on the attachment.
void followInsertion(StaffWalk& w, EventState& s, int at) {
    const store::RecordView r(recordAt(w.score, at));
    if (r && s.note >= at) s.note += r.length();
}

// The tuplet records of the stem: the ratio, the group's stem count and the stem's place in it are
// what playback times the group by; without them a triplet plays as plain notes.
void applyTuplets(StaffWalk& w, EventState& s, std::vector<TupletEntry>& tuplets) {
    for (int i : s.pendingTuplets) {
        if (i < 0 || i >= int(tuplets.size())) continue;
        TupletEntry& t = tuplets[std::size_t(i)];
        const std::uint8_t count = std::uint8_t(std::clamp(t.nodes, 1, 255));
        if (t.seen > 0) {
            const int at = store::InsertStemAttachment(w.ctx, kEditRow, s.stem, store::kTypeTupletCont, t.link, 0, 0, 0);
            followInsertion(w, s, at);
            if (store::TupletContRec r = store::recordAs<store::TupletContRec>(recordAt(w.score, at))) {
                r.setStemCount(count);
                r.setStemIndex(std::uint8_t(std::clamp(t.seen - 1, 1, 255)));
                r.setShownNumber(std::uint8_t(t.actual));
                r.setInTimeOf(std::uint8_t(t.normal));
            }
            hide(recordAt(w.score, at), t.invisible);
        } else {
            const bool below = t.placement == 2 || (t.placement == 0 && !s.up);
            const int at = store::InsertStemAttachment(w.ctx, kEditRow, s.stem, store::kTypeTuplet, t.link, 0, 0, 0);
            followInsertion(w, s, at);
            if (store::TupletRec r = store::recordAs<store::TupletRec>(recordAt(w.score, at))) {
                r.setStemCount(count);
                r.setShownNumber(std::uint8_t(t.actual));
                r.setInTimeOf(std::uint8_t(t.normal));
                r.setCarried28(0);
                r.setPlacement(below ? 0x80 : 0);
            }
            hide(recordAt(w.score, at), t.invisible);
        }
        t.seen = std::max(t.seen, 1);
    }
    s.pendingTuplets.clear();
}

// An arpeggio record of the file's id right after the column record at `column` of row 0's
// staff, standing on this staff alone until the system's staves are joined: its offset, or -1.
int insertArpeggio(StaffWalk& w, int column, std::int32_t id) {
    if (store::SetRecordOffset(w.ctx, kEditRow, column) != column) return -1;
    const int next = store::NextRecordOffset(w.ctx, kEditRow);
    if (next <= column || store::SetRecordOffset(w.ctx, kEditRow, next) != next) return -1;
    const store::ArpeggioRec r(store::InsertRecordAtCursor(w.ctx, kEditRow, kArpeggioLength, store::kTypeArpeggio));
    if (!r) return -1;
    r.setLinkId(std::uint16_t(id));
    r.setLastStaff(std::uint8_t(w.staffIndex));
    r.setFirstStaff(std::uint8_t(w.staffIndex));
    r.setDirection(0);
    return next;
}

// One pass over a staff's event chunks: the stem being read, the columns and beam groups its
// stems went into, and what the walk carries from chunk to chunk. Pass 0 takes the ordinary
// stems and the rests, pass 1 the grace stems.
struct EventWalk {
    EventWalk(StaffWalk& w, int pass) : w(w), p(w.p), pass(pass) {}

    // True when a grace stem was met.
    bool read();

    StaffWalk& w;
    CNiffParser& p;
    const int pass;
    SlicePosition pos;
    EventState s;
    std::vector<TupletEntry> tuplets;
    bool graceFound = false;
    bool skipping = false;
    std::size_t previousChunk = kNoChunk;
    // Stems of each beam group, in order; a group is open while its last stem has beams to the right.
    std::vector<std::vector<int>> beamGroups;
    // The group each voice's beam has open: the stems of two voices alternate in the file.
    std::map<int, std::size_t> openBeam;
    static constexpr int kBeamIdKey = 1 << 20;  // keys of groups by beam ID, above every voice
    // The column of the last stem is laid out once its heads, accidentals and dots are all in.
    int pendingColumn = -1;
    // The column the stems and rests of the current time slice go into: a slice is one column
    // even where its neighbours stand closer than a head's width.
    int sliceColumn = -1;
    // An event slice's stems and rests belong to its measure: a symbol drawn across the bar line
    // that ends it (a crowded measure's last rest) goes in just before that bar line. Bar lines
    // are counted as their entries were made: the first after an event slice.
    std::size_t barsPassed = 0;
    bool barCounted = false;
    bool glissandoOpen = false;
    // The arpeggio of a column, open until the second chunk of its column ends it.
    int arpeggioColumn = -1;
    bool arpeggioOpen = false;

private:
    void readChunk(std::size_t ch);
    void readStemChunk(std::size_t ch, std::uint32_t id, std::span<const std::uint8_t> d, bool invisible);
    void notPlaced();
    void relayout();
    int beforeNextBar(int x) const;
    void readStem(std::size_t ch, bool invisible);
    void readRest(std::size_t ch, std::span<const std::uint8_t> d, bool invisible);
    void readBeam(std::size_t ch, std::span<const std::uint8_t> d);
    void applyMark(std::size_t m);
    void readArpeggio(std::size_t ch);
    void readGlissando();
    void readTuplet(std::size_t ch, bool invisible);
    void readNote(std::span<const std::uint8_t> d);
    void insertStem(std::span<const std::uint8_t> d, int y);
    int headCode(int shape) const;
    int headX(int headWidth) const;
    void joinBeamGroup();
    void boxStem(store::StemRec stem, int x, int y, int headWidth, int code) const;
    void addChordHead(int step, int y);
    void readAccidental(std::span<const std::uint8_t> d);
    void readParenthesis(std::span<const std::uint8_t> d);
    void readTie(std::size_t ch, bool invisible);
    void readDot();
};

bool EventWalk::read() {
    for (std::size_t ch = p.NextChild(w.list, kNoChunk); ch != kNoChunk; previousChunk = ch, ch = p.NextChild(w.list, ch)) {
        // A chunk without its fixed part is passed over whole (the import's warning names it).
        if (p.IsUnreadable(ch)) continue;
        readChunk(ch);
    }
    relayout();
    const std::vector<int> sides = beamSides(w.score, beamGroups);
    BeamGroups(w.score, beamGroups);
    markStemsAgainstTheirBeam(w.score, sides);
    return graceFound;
}

void EventWalk::readChunk(std::size_t ch) {
    const std::uint32_t id = p.ChunkId(ch);
    if (id == fourcc("tmsl") || id == fourcc("stem") || id == fourcc("rest")) relayout();
    if (id == fourcc("barl") && !barCounted) {
        ++barsPassed;
        barCounted = true;
    }
    if (pos.step(p, ch)) {
        if (fixedByte(p.FixedData(ch), 0) != kMeasureStart) barCounted = false;
        return;
    }
    const std::span<const std::uint8_t> d = p.FixedData(ch);
    const bool invisible = hasTag(p, ch, kTagInvisible);
    if (id == fourcc("stem")) {
        readStem(ch, invisible);
    } else if (id == fourcc("rest")) {
        readRest(ch, d, invisible);
    } else if (skipping || !(s.taken || (s.rest && (id == fourcc("augd") || id == fourcc("tupl"))))) {
        // A rest takes its dots and tuplets; a tuplet may begin or end on a rest. A head that
        // follows no stem is not in the score (counted in the first pass only).
        if (!skipping && pass == 0 && id == fourcc("note")) notPlaced();
    } else {
        readStemChunk(ch, id, d, invisible);
    }
}

// A chunk that belongs to the stem (or rest) read last.
void EventWalk::readStemChunk(std::size_t ch, std::uint32_t id, std::span<const std::uint8_t> d, bool invisible) {
    if (id == fourcc("beam")) {
        if (!invisible) readBeam(ch, d);
    } else if (id == fourcc("tmlo")) {
        if (!invisible) s.strokes = int(std::max<std::int64_t>(0, fixedByte(d, 0))) & 7;
    } else if (id == fourcc("artc") || id == fourcc("ornm") || id == fourcc("slur")) {
        if (id == fourcc("artc") && invisible) return;
        if (s.firstNotePending) s.marks.push_back(ch);
        else applyMark(ch);
    } else if (id == fourcc("arpg")) {
        readArpeggio(ch);
    } else if (id == fourcc("glis")) {
        readGlissando();
    } else if (id == fourcc("tupl")) {
        readTuplet(ch, invisible);
    } else if (id == fourcc("note")) {
        readNote(d);
    } else if (id == fourcc("acdl")) {
        if (!invisible && !hasTag(p, ch, kTagAnchor)) readAccidental(d);
    } else if (id == fourcc("pren")) {
        readParenthesis(d);
    } else if (id == fourcc("tie ")) {
        readTie(ch, invisible);
    } else if (id == fourcc("augd")) {
        if (!invisible) readDot();
    }
}

void EventWalk::notPlaced() {
    if (w.state) ++w.state->notesNotPlaced;
}

void EventWalk::relayout() {
    if (pendingColumn >= 0) w.score.RelayoutNoteColumn(pendingColumn, 1, kEditRow, 0);
    pendingColumn = -1;
}

int EventWalk::beforeNextBar(int x) const {
    if (barsPassed >= w.barXs.size()) return x;
    const int bar = w.barXs[barsPassed];
    return w.scale.page(pos.x, 0).x < bar && x >= bar ? bar - 1 : x;
}

// ---- stems and rests ----

// A stem chunk: the stem the chunks after it describe, inserted with its first head.
void EventWalk::readStem(std::size_t ch, bool invisible) {
    const bool grace = hasTag(p, ch, kTagGrace);
    graceFound |= grace;
    skipping = grace != (pass == 1);
    s.taken = !skipping;
    s.rest = false;
    s.stem = s.note = -1;
    s.notes = 0;
    s.lastWasNote = false;
    s.marks.clear();
    if (skipping) return;
    s.beam = false;
    s.beamId = -1;
    s.beamLeft = s.beamRight = 0;
    s.strokes = 0;
    const int vertical = logicalVertical(p, ch);
    s.up = hasTag(p, ch, kTagLogical) ? vertical == 1 : pos.newSlice;
    s.flags = 0;
    if (const std::span<const std::uint8_t> f = p.TagData(p.FindTag(ch, kTagFlags)); !f.empty()) s.flags = f[0];
    s.voice = voiceOf(p, ch);
    s.invisible = invisible;
    std::int32_t px = 0, py = 0;
    s.placed = placementOf(p, ch, &px, &py);
    s.px = pos.x + px;
    s.py = pos.y + py;
    s.height = 0;
    if (std::int32_t v = 0; tagShort(p, ch, 17, &v) && v > 0) s.height = v;
    s.firstNotePending = true;
}

// The duration code of a rest's shape (0x80 and the count for a multi-measure rest), 0 for
// none of ours.
int restCode(const CNiffParser& p, std::size_t ch, std::span<const std::uint8_t> d) {
    const int shape = int(fixedByte(d, 0));
    if (shape == 12) {
        std::int32_t measures = 1;
        if (tagShort(p, ch, kTagRestNumeral, &measures)) measures &= 0xFF;
        return 0x80 | std::clamp(int(measures), 1, 0x7F);
    }
    return shape >= 1 && shape <= 9 ? shape : 0;  // 0 and unknown shapes; 14 is a breath mark
}

void EventWalk::readRest(std::size_t ch, std::span<const std::uint8_t> d, bool invisible) {
    skipping = pass == 1;
    s.taken = false;
    s.rest = false;
    s.stem = s.note = -1;
    s.lastWasNote = false;
    if (pass == 1) return;
    const int code = restCode(p, ch, d);
    if (code == 0) return;
    std::int32_t px = 0, py = 0;
    placementOf(p, ch, &px, &py);
    const int step = int(fixedByte(d, 1, true) == INT_MIN ? 4 : fixedByte(d, 1, true));
    const int y = w.scale.stepY(step);
    const bool sameSlice = !pos.newSlice && s.previousStem >= 0;
    const int x = sameSlice ? s.previousX : beforeNextBar(w.scale.page(pos.x + px, 0).x);
    const int w2 = headWidth(w.scale, code, false) / 2;
    const int col = (code & 0x80) ? store::InsertNoteAtPoint(w.ctx, {x, y}, code, w2, 0, 0, 0, 0, 0)
                                  : store::InsertNoteInColumn(w.ctx, sameSlice ? sliceColumn : store::kNone,
                                                              {x, y}, code, 0, 0, 0, 0, 0, 0);
    if (col < 0) return;
    if (!(code & 0x80)) pendingColumn = sliceColumn = col;
    store::StaffRecordSlot* slot = store::CurrentStaffSlot(w.ctx, kEditRow);
    if (slot && !(code & 0x80)) {
        s.stem = slot->stem;
        s.notes = 0;  // a rest's dots count like a single note's
        s.rest = true;
        if (const store::StemRec r{recordAt(w.score, s.stem)}) {
            r.setVoiceByte(std::uint8_t((r.voiceByte() & 0xC0) | voiceOf(p, ch)));
            hide(r.data(), invisible);
            placeRestGlyph(w.scale, code, r);
        }
        s.previousStem = s.stem;
        s.previousX = x;
    }
    pos.newSlice = false;
}

// ---- what a stem carries ----

void EventWalk::readBeam(std::size_t ch, std::span<const std::uint8_t> d) {
    s.beamLeft = int(std::max<std::int64_t>(0, fixedByte(d, 0)));
    s.beamRight = int(std::max<std::int64_t>(0, fixedByte(d, 1)));
    s.beam = s.beamLeft > 0 || s.beamRight > 0;
    if (std::int32_t v = 0; tagShort(p, ch, kTagId, &v)) s.beamId = v;
}

// An articulation, ornament or slur on the current stem (inserted; its slot names it).
void EventWalk::applyMark(std::size_t m) {
    const std::uint32_t kind = p.ChunkId(m);
    if (kind == fourcc("slur")) {
        const platform::Point at = w.scale.page(s.px, s.py);
        ApplyNiffSlurNode(w, m, s.stem, s.placed ? &at : nullptr);
        return;
    }
    const store::StemRec r(recordAt(w.score, s.stem));
    if (!r) return;
    if (kind == fourcc("artc")) {
        applyArticulation(p, m, r);
        return;
    }
    applyOrnament(p, m, p.NextChild(w.list, m), r);
    const std::int64_t shape = fixedWord(p.FixedData(m), 0);
    if (shape == 7 || shape == 10) {
        ApplyNiffTrillOrnament(w, m, p.NextChild(w.list, m), s.stem);
    }
}

void EventWalk::readArpeggio(std::size_t ch) {
    std::int32_t arpeggioId = 0;
    if (s.firstNotePending || s.stem < 0 || s.column < 0 || !tagShort(p, ch, kTagId, &arpeggioId)) return;
    if (arpeggioColumn == s.column) {
        // The second chunk of the column ends its arpeggio; a column holds one.
        if (!arpeggioOpen) return;
        markArpeggioStem(recordAt(w.score, s.stem), store::StemRec::kLastUnderArpeggio);
        arpeggioOpen = false;
        return;
    }
    const int at = insertArpeggio(w, s.column, arpeggioId);
    if (at < 0) return;
    // Everything after the column moved on by the new record.
    for (int* o : {&s.stem, &s.note, &s.previousStem})
        if (*o >= at) *o += kArpeggioLength;
    for (std::vector<int>& g : beamGroups)
        for (int& o : g)
            if (o >= at) o += kArpeggioLength;
    if (pendingColumn >= at) pendingColumn += kArpeggioLength;
    if (sliceColumn >= at) sliceColumn += kArpeggioLength;
    markArpeggioStem(recordAt(w.score, s.stem), store::StemRec::kFirstUnderArpeggio);
    arpeggioColumn = s.column;
    arpeggioOpen = true;
}

// A glissando runs from one stem to the next one marked.
void EventWalk::readGlissando() {
    if (s.firstNotePending) return;
    if (const store::StemRec r{recordAt(w.score, s.stem)}) {
        r.setGlissando(glissandoOpen ? store::StemRec::kGlissandoEnds : store::StemRec::kGlissandoStarts);
        glissandoOpen = !glissandoOpen;
    }
}

// A tuplet's first chunk names its ratio and stem count; the later ones of its id name only the
// stems they stand on.
void EventWalk::readTuplet(std::size_t ch, bool invisible) {
    std::int32_t tid = 0, nodes = 0;
    const std::span<const std::uint8_t> ratio = p.TagData(p.FindTag(ch, kTagTuplet));
    const bool hasRatio = ratio.size() >= 8;
    const int actual = hasRatio ? ratio[1] : 0, normal = hasRatio ? ratio[5] : 0;
    const int vertical = logicalVertical(p, ch);
    if (tagShort(p, ch, kTagId, &tid)) {
        if (!tagShort(p, ch, kTagNodes, &nodes)) {
            const auto it = std::find_if(tuplets.begin(), tuplets.end(), [&](auto& t) { return t.id == tid; });
            if (it == tuplets.end()) return;
            ++it->seen;
            s.pendingTuplets.push_back(int(it - tuplets.begin()));
            if (s.rest) applyTuplets(w, s, tuplets);  // a rest has no head to wait for
            return;
        }
    } else if (!hasRatio) {
        return;
    } else {
        nodes = 1;
        tid = INT_MIN;
    }
    // A tuplet of zero notes in the time of zero would divide its durations by zero.
    if (!hasRatio || actual == 0 || normal == 0 || nodes <= 0) return;
    TupletEntry t;
    t.id = tid;
    t.link = store::NextLinkId();
    t.nodes = std::min(int(nodes), 255);
    t.actual = actual;
    t.normal = normal;
    t.placement = vertical == 1 ? 1 : vertical == 2 ? 2 : 0;
    t.invisible = invisible;
    tuplets.push_back(t);
    s.pendingTuplets.push_back(int(tuplets.size()) - 1);
    if (s.rest) applyTuplets(w, s, tuplets);
}

// ---- heads ----

void EventWalk::readNote(std::span<const std::uint8_t> d) {
    const std::int64_t step64 = fixedByte(d, 1, true);
    const int step = step64 == INT_MIN ? 4 : int(step64);
    const int y = w.scale.stepY(step);
    if (!w.score.GetRowStaffBlock(kEditRow)) {
        notPlaced();
        return;
    }
    if (s.firstNotePending) insertStem(d, y);
    else addChordHead(step, y);
}

// The stem's first head goes in with the stem, in the slice's column or a new one; the marks
// that waited for it follow.
void EventWalk::insertStem(std::span<const std::uint8_t> d, int y) {
    const int code = headCode(int(fixedByte(d, 0)));
    // A beamed stem goes in flagged; its group is beamed whole once the staff is read.
    int stemFlags = 0;
    if (code > 2) stemFlags = (s.up ? kStemUp : kStemDown) | kStemFlag;
    const int beamData = 0;
    const int hw = headWidth(w.scale, code, pass == 1);
    const bool sameSlice = pass == 0 && !pos.newSlice && s.previousStem >= 0;
    int x = sameSlice ? s.previousX : headX(hw);
    if (pass == 1) x = leftOfItsNote(w, x);
    const int col = pass == 1 ? store::InsertGraceNote(w.ctx, {x, y}, code, 0, stemFlags, 1, beamData)
                              : store::InsertNoteInColumn(w.ctx, sameSlice ? sliceColumn : store::kNone, {x, y}, code, 0,
                                                          stemFlags, 1, beamData, 0, 0);
    if (col < 0) {
        notPlaced();
        return;
    }
    pendingColumn = col;
    if (pass == 0) sliceColumn = col;
    store::StaffRecordSlot* slot = store::CurrentStaffSlot(w.ctx, kEditRow);
    if (!slot) return;
    s.stem = slot->stem;
    s.note = slot->note;
    s.column = col;
    s.firstNotePending = false;
    s.notes = 1;
    s.lastWasNote = true;
    s.previousStem = s.stem;
    s.stemX = s.previousX = x;
    if (pass == 0 && s.beam && code > 4) {
        joinBeamGroup();
    } else if (pass == 0 && !sameSlice) {
        // An unbeamed stem ends its voice's open beam, but not one that stands in the beam's own
        // column (recognised stems are all of one voice, and a column may list the beamed stem
        // before the other voice's quarter).
        openBeam.erase(s.voice);
    }
    const store::StemRec stem(recordAt(w.score, s.stem));
    if (!stem) return;
    boxStem(stem, x, y, hw, code);
    stem.setVoiceByte(std::uint8_t((stem.voiceByte() & 0xC0) | s.voice));
    if (arpeggioOpen && col == arpeggioColumn) markArpeggioStem(stem.data(), 0);
    hide(stem.data(), s.invisible);
    hide(recordAt(w.score, s.note), s.invisible);
    stem.setTremoloByte(std::uint8_t((stem.tremoloByte() & ~7) | s.strokes));
    applyTuplets(w, s, tuplets);
    for (std::size_t m : s.marks) applyMark(m);
    s.marks.clear();
    // The attachments moved nothing before the stem: its slot still names it.
    pos.newSlice = false;
}

// The duration code of the stem's first head of `shape`: the shape's value, shortened by the
// stem's flags or beams.
int EventWalk::headCode(int shape) const {
    int code = shape >= 1 && shape <= 4 ? shape : 4;
    // Beams between open heads are tremolo strokes (a recognised two-note tremolo of halves):
    // the heads keep their value.
    if (!s.beam) code += s.flags;
    else if (code == kFilledHead) code += std::max(s.beamLeft, s.beamRight);
    return std::min(code, kMaxDuration);
}

// The page x of the head's centre: an up stem stands at the head's right edge, a down stem (and
// a time slice) at its left edge.
int EventWalk::headX(int headWidth) const {
    int x = w.scale.page(s.placed ? s.px : pos.x, 0).x;
    x += s.placed && s.up ? -headWidth / 2 : headWidth / 2;
    if (pass == 0) x = beforeNextBar(x);
    return x;
}

// A group is found again by the file's beam ID where it gives one: two groups of one voice can
// stand in one column.
void EventWalk::joinBeamGroup() {
    const int key = s.beamId >= 0 ? kBeamIdKey + s.beamId : s.voice;
    const auto open = openBeam.find(key);
    std::size_t group = open != openBeam.end() ? open->second : beamGroups.size();
    if (s.beamLeft == 0 || open == openBeam.end()) {
        group = beamGroups.size();
        beamGroups.emplace_back();
    }
    beamGroups[group].push_back(s.stem);
    if (s.beamRight > 0) openBeam[key] = group;
    else openBeam.erase(key);
}

// The stem's box over its head and its length, relative to the staff: the store finds the stem
// by it when further heads join the chord.
void EventWalk::boxStem(store::StemRec stem, int x, int y, int headWidth, int code) const {
    const int left = x - headWidth / 2 - w.scale.left, headY = y - w.scale.top;
    const int length = code > 2 ? (s.height > 0 ? w.scale.y(s.height) : w.scale.lineHeight * 7 / 8) : 0;
    // The head's own square, as the store grows boxes by it.
    const int half = (w.scale.lineHeight + 4) >> 3;
    const int top = headY - (s.up ? std::max(length, half) : half);
    const int bottom = headY + (s.up ? half : std::max(length, half));
    stem.setBox({std::int16_t(left), std::int16_t(top), std::int16_t(left + headWidth), std::int16_t(bottom)});
}

// A further head of the chord, on the same stem.
void EventWalk::addChordHead(int step, int y) {
    const std::uint8_t* stem = recordAt(w.score, s.stem);
    // On the stem itself: another voice's stem in the column may stand nearer the point.
    if (!stem || store::AddNoteToStem(w.ctx, s.column, s.stem, {s.stemX, y}) < 0) {
        notPlaced();
        return;
    }
    ++s.notes;
    s.lastWasNote = true;
    // The slot names the new head.
    if (store::StaffRecordSlot* slot = store::CurrentStaffSlot(w.ctx, kEditRow); slot && slot->note > 0)
        s.note = slot->note;
    keepOnItsStaff(w, s.note, step);
    hide(recordAt(w.score, s.note), s.invisible);
}

// ---- what a head carries ----

void EventWalk::readAccidental(std::span<const std::uint8_t> d) {
    if (s.note < 0) return;
    const store::NoteRec note(recordAt(w.score, s.note));
    if (!note) return;
    static constexpr int kBits[6] = {0, store::NoteRec::kDoubleFlat, store::NoteRec::kFlat, store::NoteRec::kNatural,
                                     store::NoteRec::kSharp, store::NoteRec::kDoubleSharp};
    const std::int64_t shape = fixedByte(d, 0);
    const int bits = shape >= 1 && shape <= 5 ? kBits[shape] : 0;
    note.setAccidental(std::uint8_t((note.accidental() & 0x03) | bits));
}

// Parentheses right after an accidental are that accidental's.
void EventWalk::readParenthesis(std::span<const std::uint8_t> d) {
    if (fixedByte(d, 0) != 7 || s.note < 0 || previousChunk == kNoChunk || p.ChunkId(previousChunk) != fourcc("acdl"))
        return;
    if (const store::NoteRec note{recordAt(w.score, s.note)})
        note.setAccidental(std::uint8_t(note.accidental() | store::NoteRec::kParenthesised));
}

// The start of a tie carries its number of nodes; of the other chunks only the one that closes
// it after its last head is read, for that head's step.
void EventWalk::readTie(std::size_t ch, bool invisible) {
    if (!w.state || s.note < 0) return;
    const store::NoteRec note(recordAt(w.score, s.note));
    if (!note) return;
    std::int32_t tieId = 0;
    const bool hasId = tagShort(p, ch, kTagId, &tieId);
    if (!hasTag(p, ch, kTagNodes)) {
        const auto open = hasId ? w.openTies.find(tieId) : w.openTies.end();
        if (open == w.openTies.end() || hasTag(p, ch, kTagSystemEnd) || hasTag(p, ch, kTagSystemStart)) return;
        w.state->ties[open->second].endStep = note.step();
        w.openTies.erase(open);
        return;
    }
    if (hasId) w.openTies[tieId] = w.state->ties.size();
    const std::span<const std::uint8_t> dir = p.TagData(p.FindTag(ch, kTagTieDirection));
    const int step = int(note.step()) - 128;
    // Heads of one step in overlapping columns (a chord's seconds widen its stem's box) cannot be
    // told apart by their place: the head itself keeps the tie's number.
    const int mark = w.state->ties.size() < kMaxTieMark ? int(w.state->ties.size()) + 1 : 0;
    if (mark) note.setSpareWord(std::int16_t(mark));
    w.state->ties.push_back({w.page, w.system, w.staffIndex, s.stemX - w.scale.left, w.scale.stepY(step) - w.scale.top,
                             dir.empty() ? 0 : dir[0] == 1 ? -1 : 1, invisible, int(note.step()), mark});
}

// A dot of the stem's single head or of a rest.
void EventWalk::readDot() {
    if (s.stem < 0 || s.notes > 1) return;
    const store::StemRec stem(recordAt(w.score, s.stem));
    if (!stem) return;
    const int dots = stem.dots();
    if (dots < kMaxDots) stem.setDotsByte(std::uint8_t((stem.dotsByte() & 0xF0) | (dots + 1)));
}

// One pass over the staff's events: pass 0 the ordinary stems and the rests, pass 1 the grace
// stems. True when a grace stem was met.
bool ImportNiffEvents(StaffWalk& w, int pass) { return EventWalk(w, pass).read(); }

// Every column of row 0's staff laid out again now that its beam groups are whole: a group was
// laid out stem by stem while it grew. Last to first, so a column's layout moves no offset still
// to come.
void RelayoutStaffColumns(model::ScoreModel& score) {
    const store::StaffBlockRef b = score.GetRowStaffBlock(kEditRow);
    if (!b) return;
    std::vector<int> columns;
    int offset = 0;
    while (store::StepRecordInBlock(b, offset))
        if (store::RecordTypeIndexOfTag(store::loadTag(b.record(offset))) == store::kTypeColumn) columns.push_back(offset);
    for (auto it = columns.rbegin(); it != columns.rend(); ++it) score.RelayoutNoteColumn(*it, 1, kEditRow, 0);
}

// The arpeggio records of row 0's staff with their file ids.
std::vector<std::pair<int, std::uint16_t>> staffArpeggios(model::ScoreModel& score) {
    std::vector<std::pair<int, std::uint16_t>> out;
    const store::StaffBlockRef b = score.GetRowStaffBlock(kEditRow);
    int offset = 0;
    while (b && store::StepRecordInBlock(b, offset))
        if (store::loadTag(b.record(offset)) == store::tagWord("arpg"))
            out.emplace_back(offset, store::ArpeggioRec(b.record(offset)).linkId());
    return out;
}

void PlaceStaffArpeggios(model::ScoreModel& score) {
    for (const auto& [offset, id] : staffArpeggios(score)) model::CArpeggioCursor(&score, kEditRow, offset).PlaceBesideColumn();
}

// An arpeggio of staff e and one of the same id in staff e - 1 become one arpeggio over both:
// the upper one holds its first stem, the lower one its last.
void JoinArpeggiosAcrossStaves(model::ScoreModel& score, int staves) {
    for (int e = 1; e < staves; ++e) {
        if (score.SelectRowStaff(kEditRow, e) != store::kLevelStaff) return;
        const auto lower = staffArpeggios(score);
        if (lower.empty()) continue;
        if (score.SelectRowStaff(kEditRow, e - 1) != store::kLevelStaff) return;
        const auto upper = staffArpeggios(score);
        for (const auto& arpeggio : lower) {
            const int offset = arpeggio.first;
            const std::uint16_t id = arpeggio.second;
            const auto partner = std::find_if(upper.begin(), upper.end(), [&](const auto& u) {
                const store::ArpeggioRec r(recordAt(score, u.first));
                return u.second == id && r && r.firstStaff() == r.lastStaff();
            });
            if (partner == upper.end()) continue;
            const store::ArpeggioRec top(recordAt(score, partner->first));
            top.setFirstStaff(std::uint8_t(e - 1));
            top.setLastStaff(std::uint8_t(e));
            if (score.SelectRowStaff(kEditRow, e) != store::kLevelStaff) return;
            store::StaffBlockRef b = score.GetRowStaffBlock(kEditRow);
            const store::ArpeggioRec bottom(b.record(offset));
            bottom.setFirstStaff(std::uint8_t(e - 1));
            bottom.setLastStaff(std::uint8_t(e));
            for (int off = offset; store::StepRecordInBlock(b, off);) {
                const store::StemRec r(b.record(off));
                const store::TagWord t = r.tag();
                if (t == store::tagWord("vrte") || t == store::tagWord("barl") || t == store::tagWord("send")) break;
                if (t == store::tagWord("stem") && r.underArpeggio())
                    r.setArpeggioMarks(std::uint8_t((r.arpeggioMarks() & ~store::StemRec::kFirstUnderArpeggio) |
                                                    store::StemRec::kLastUnderArpeggio));
            }
            if (score.SelectRowStaff(kEditRow, e - 1) != store::kLevelStaff) return;
            model::CArpeggioCursor(&score, kEditRow, partner->first).Relayout(-1);
        }
    }
}

}  // namespace

int ImportNiffSystemContents(CNiffParser& p, int page, int system, model::ScoreModel& score,
                             NiffImportState* state) {
    store::ScoreContext* ctx = score.GetContext();
    if (!ctx || page < 0 || page >= p.PageCount()) return 0;
    const int entry = p.pages()[std::size_t(page)].firstSystem + system;
    if (system < 0 || system >= p.pages()[std::size_t(page)].systemCount) return 0;
    const NiffSystemEntry& sys = p.systems()[std::size_t(entry)];
    const int staves = std::min(score.GetRowStaffCount(kEditRow), sys.staffCount);
    const auto walk = [&](int t) {
        const NiffStaffEntry& staff = p.staves()[std::size_t(sys.firstStaff + t)];
        return StaffWalk{state, page, system, p, staff.list, score, *ctx, scaleOf(staff.rect, score), t, staves};
    };
    if (staves <= 0 || score.SelectRowStaff(kEditRow, 0) != store::kLevelStaff) return 1;
    StaffWalk first = walk(0);
    std::vector<std::size_t> staffLists;
    for (int t = 0; t < staves; ++t) staffLists.push_back(p.staves()[std::size_t(sys.firstStaff + t)].list);
    std::vector<int> barXs;
    if (!ImportNiffBarLines(first, staffLists, barXs)) return 0;
    // Signatures first in every staff: a time signature goes into all staves at once, and the
    // store places it among the signatures of each staff before any note is there.
    for (int t = 0; t < staves; ++t) {
        if (score.SelectRowStaff(kEditRow, t) != store::kLevelStaff) break;
        StaffWalk w = walk(t);
        ImportNiffSignatures(w);
    }
    for (int t = 0; t < staves; ++t) {
        if (score.SelectRowStaff(kEditRow, t) != store::kLevelStaff) break;
        StaffWalk w = walk(t);
        w.barXs = barXs;
        if (ImportNiffEvents(w, 0)) {
            score.SelectRowStaff(kEditRow, t);
            ImportNiffEvents(w, 1);
        }
        score.SelectRowStaff(kEditRow, t);
        RelayoutStaffColumns(score);
        PlaceStaffArpeggios(score);
        BuildNiffSlurs(w);
        ImportNiffSymbols(w);
        BuildNiffTrills(w);
    }
    JoinArpeggiosAcrossStaves(score, staves);
    return 1;
}

}  // namespace niff
