#include "conversion/midi_to_score/score_writer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include "conversion/midi_to_score/staff_pitch.h"
#include "model/column_cursor.h"
#include "model/layout/entry_points.h"
#include "model/new_score.h"
#include "model/score_model.h"
#include "model/score_text.h"
#include "platform/memory_blocks.h"
#include "store/bar_lines.h"
#include "store/block_layouts.h"
#include "store/column_records.h"
#include "store/note_entry.h"
#include "store/record_types.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/score_versions.h"
#include "store/signatures.h"
#include "store/spanners.h"
#include "store/stream_steps.h"
#include "store/structure_edits.h"
#include "store/voice_tables.h"

namespace conversion::midi_to_score {
namespace {

using store::kEditRow;

constexpr int kStaffLines = 5;
constexpr int kBarSingle = 129;
constexpr int kBarFinal = 132;
constexpr int kClefTreble = 1;
constexpr int kClefBass = 2;
constexpr int kPageLeft = 100;
constexpr int kPageRight = 2450;
// Half the height of the box note entry gives a rest around its point.
constexpr int kRestBoxHalfHeight = 4;
// How far right of its last stem a tuplet's search box reaches.
constexpr int kTupletReach = 10;
// A note head's width in percent of the staff height.
constexpr int kHeadWidthPercent = 30;
// A clef glyph's width in percent of the staff height (treble, the widest).
constexpr int kClefWidthPercent = 62;
// The room one sharp or flat of a key signature takes, in percent of the staff height.
constexpr int kKeyAccidentalWidthPercent = 25;

bool selectStaff(model::ScoreModel& e, int page, int system, int staff) {
    return e.SelectRowPart(kEditRow, 0) == store::kLevelScorePart && e.SelectRowPage(kEditRow, page) == store::kLevelPage &&
           e.SelectRowSystem(kEditRow, system) == store::kLevelSystem &&
           e.SelectRowStaff(kEditRow, staff) == store::kLevelStaff;
}

void setPageFormat(store::PageFormatRef f) {
    // Letter paper at 300 dots per inch, margins of a third of an inch.
    const std::int16_t words[store::PageFormatRef::kWords] = {1, 4, 1, 3, 300, 4, 2550, 3300, 100, 100, 100, 100};
    for (int i = 0; i < store::PageFormatRef::kWords; ++i) f.setWord(i, words[i]);
}

// The systems of one page, staves placed from each system's top down.
bool writePageSystems(model::ScoreModel& e, const ScoreGeometry& g, const std::vector<SystemPlace>& places, int page) {
    const int n = g.staffCount;
    const int cut = page == 0 ? g.firstPageGapCut : 0;
    for (const SystemPlace& place : places) {
        if (place.page != page) continue;
        if (!e.InsertSystemBlock(1, nullptr)) return false;
        e.ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
        // A short last system ends at its last bar line.
        const int right = place.measures < g.measuresPerSystem ? g.measureX[std::size_t(place.measures)] + 1 : kPageRight;
        const int top = place.top;
        e.SetSystemRect(kEditRow, {kPageLeft, top, right, top + systemHeight(g, page)});
        int y = top;
        for (int t = 0; t < n; ++t) {
            bool there = false;
            if (t < e.GetRowStaffCount(kEditRow)) {
                there = e.SelectRowStaff(kEditRow, t) != 0;
            } else {
                if (t > 0) e.SelectRowStaff(kEditRow, t - 1);
                there = e.InsertStaffBlock(t > 0 ? 1 : 0, nullptr) != 0;
            }
            if (!there) return false;
            e.SetStaffRect(kEditRow, {kPageLeft, y, right, y + g.staffSize});
            y += g.staffSize + g.staffGap - cut;
        }
        while (e.GetRowStaffCount(kEditRow) > n) {
            e.SelectRowStaff(kEditRow, e.GetRowStaffCount(kEditRow) - 1);
            if (!store::RemoveStaffFromSystem(*e.GetContext())) break;
        }
    }
    return true;
}

bool buildEmptyScore(model::ScoreModel& e, const ScoreGeometry& g, const std::vector<SystemPlace>& places,
                     const ScoreSource& source) {
    store::ScoreContext* ctx = e.GetContext();
    if (!ctx) return false;
    model::NewScoreSettings settings;
    settings.title = source.title;
    settings.partName = "Part";
    settings.systemCount = 0;
    settings.stavesPerSystem = g.staffCount;
    settings.tempo = source.tempoBpm;
    settings.headerSwitches[0] = !source.title.empty();  // the title above the first system
    setPageFormat(store::PageFormatRef(settings.pageFormat.data()));
    model::StaffLayoutTable layout = settings.layout.table();
    model::LoadDefaultStaffLayout(layout, 0, 0);
    while (layout.size() > g.staffCount) layout.RemoveStaff(layout.size() - 1);
    while (layout.size() < g.staffCount) {
        const int i = layout.AppendStaff(layout.size(), true);
        layout.entry(i).setPartStaffRef(std::uint8_t(i));
    }
    for (int i = 0; i < layout.size(); ++i) {
        layout.entry(i).setSizeIndex(0);
        layout.entry(i).setDistance(std::uint16_t(i + 1 < layout.size() ? g.staffGap : g.systemGap));
    }
    if (!e.BuildNewScore(settings)) return false;
    const model::StaffSizeTable sizes(ctx->staffSizes());
    sizes.setCount(0);
    if (sizes.AddEntry() != 0) return false;
    sizes.setEntry(0, kStaffLines, std::int16_t(g.staffSize), std::int16_t((g.staffSize + 2) / 4));

    const int pages = places.empty() ? 1 : places.back().page + 1;
    for (int p = 0; p < pages; ++p) {
        if (p > 0) {
            if (e.SelectRowPart(kEditRow, 0) != store::kLevelScorePart ||
                e.SelectRowPage(kEditRow, p - 1) != store::kLevelPage || store::InsertPage(*ctx, 1) != 1)
                return false;
        } else if (e.SelectRowPart(kEditRow, 0) != store::kLevelScorePart ||
                   e.SelectRowPage(kEditRow, 0) != store::kLevelPage) {
            return false;
        }
        if (!writePageSystems(e, g, places, p)) return false;
    }
    return true;
}

// The spans of each measure of one voice: [begin, end) indexes between its bar-line markers.
struct MeasureRanges {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
};

MeasureRanges rangesOf(const SpanList& spans, int measureCount) {
    MeasureRanges r;
    r.ranges.assign(std::size_t(measureCount), {0, 0});
    for (std::size_t i = 0; i < spans.size();) {
        std::size_t stop = i + 1;
        while (stop < spans.size() && !spans[stop].isBarLine()) ++stop;
        if (spans[i].isBarLine() && spans[i].measure >= 0 && spans[i].measure < measureCount)
            r.ranges[std::size_t(spans[i].measure)] = {i + 1, stop};
        i = stop;
    }
    return r;
}

bool isBlackKey(int key) {
    const int c = key % 12;
    return c == 1 || c == 3 || c == 6 || c == 8 || c == 10;
}

int clefCode(Clef c) { return c == Clef::Bass ? kClefBass : kClefTreble; }

// The key a staff shows in measure `m`: its track's own, else the measure's.
int keyOf(const StaffVoices& staff, int m, const MeasureSpan& measure) {
    return m >= 0 && std::size_t(m) < staff.keys.size() ? staff.keys[std::size_t(m)] : measure.key;
}

// The right edge (page x) of a record just inserted on row 0's staff, or `fallback`.
int recordRight(model::ScoreModel& e, int offset, int fallback) {
    if (offset < 0 || offset == store::kNone) return fallback;
    platform::Rect staff;
    e.GetStaffRect(kEditRow, &staff);
    store::StaffBlockRef b = store::CurrentStaffBlock(*e.GetContext(), kEditRow);
    if (!b) return fallback;
    const store::ShortRect box = store::RecordView(b.record(offset)).box();
    if (box.right <= box.left) return fallback;
    return std::max(fallback, staff.left + box.right);
}

// A tie that leaves a system: its voice, the key of its note, the tick it ends at and the tie's
// link id.
struct PendingTie {
    int voice = 0;
    int key = 0;
    std::int32_t end = 0;
    std::uint16_t link = 0;
};

// A note head written into the staff of the system at hand: its key and when it sounds. Its
// record keeps its index + 1 in the spare word until the ties are written.
struct WrittenNote {
    int key = 0;
    int voice = 0;
    std::int32_t start = 0, end = 0;
};

class StaffWriter {
public:
    StaffWriter(model::ScoreModel& e, const ScoreGeometry& g, ScoreWriteReport& report)
        : m_e(e), m_report(report), m_u(g.halfSpace) {}

    // Notes and rests of measure `m` of the staff between page x `left` and `right`.
    void writeMeasure(StaffVoices& staff, const std::vector<MeasureRanges>& ranges, int m, const MeasureSpan& measure,
                      int left, int right);
    // Tie curves between the tied notes of row 0's staff, once its measures of the system are
    // written: each to the note of its key that starts where it ends, in its own voice or, for a
    // chord cut where its notes went to two voices, in another. `pending` holds the ties that run
    // on from the staff's previous system and receives those that run on into the next one.
    void writeTies(std::vector<PendingTie>& pending);
    // Moves the rests of row 0's staff that share a column with notes of other voices out of
    // their way: a rest before the column's last stem with notes goes above all its notes, one
    // after it below them.
    void placeRests();

private:
    void writeSpan(NoteSpan& s, int clef, int x, bool crowded, AccidentalState& acc);
    void finishColumn();
    void settleColumnAccidentals();
    // A stem (a note's, or a rest's without note) in the column of `onset`, made at `at` when the
    // onset has none yet. The column, or 0 or less when refused.
    int enterStem(std::int32_t onset, platform::Point at, int code, int dots, int stemFlags, int withNote, int beam,
                  int joinBeam);
    // A stem with the note of span `s` at (x, y), of value `code` and `dots`; `flags` turn over
    // when the onset's column has the key in a stem of their direction. The column, or <= 0.
    int noteStem(const NoteSpan& s, int x, int y, int code, int dots, std::uint32_t& flags, int beam, bool beamed);
    // Makes the stem just entered the one further chord notes go to.
    void takeStem(const NoteSpan& s, int step, bool sharpSpelled, std::uint32_t flags, int dots, bool beamed);
    // Triplet notes of a voice gather until they make a 3:2 group, which gets its bracket.
    struct TripletGroup {
        std::vector<std::pair<int, int>> codes;  // value code and dots
        int left = 0, right = 0;                  // page x of the first and last stem
    };
    void collectTriplet(TripletGroup& group, const NoteSpan& s, int x);
    int addChordNote(int step);
    // The chord's last note written again as `flat`, the flat of the step above.
    void respellLastAsFlat(StaffPitch flat);

    model::ScoreModel& m_e;
    ScoreWriteReport& m_report;
    int m_u;
    platform::Rect m_staff;
    int m_column = -1;
    std::int32_t m_columnOnset = -1;  // the onset m_column's stems start at
    int m_stemColumn = -1;
    int m_stem = -1;       // the stem of m_stemColumn
    int m_lastNote = -1;   // its lowest note so far
    int m_lastStep = 0;
    int m_aboveStep = 256;         // the step of the note above it
    bool m_lastSharpSpelled = false;
    int m_lastKey = -1;
    AccidentalState m_accBeforeLast;  // the measure's accidentals before m_lastNote was written
    std::uint32_t m_headFlags = 0;  // stem flags and dots of the chord's first stem
    int m_headDots = 0;
    std::vector<WrittenNote> m_written;  // of the staff in the system at hand
    AccidentalState* m_acc = nullptr;    // the measure's, while it is written
    int m_clef = kClefTreble;
};

void StaffWriter::finishColumn() {
    if (m_column > 0) {
        settleColumnAccidentals();
        m_e.RelayoutNoteColumn(m_column, 1, kEditRow, 0);
    }
    m_column = -1;
}

namespace {

// The white key on a staff step (128 the bottom line) in the clef.
int whiteKeyOfStep(int step, int clef) {
    static constexpr int kWhite[7] = {0, 2, 4, 5, 7, 9, 11};
    const int diatonic = std::max(0, step - (clef == kClefBass ? 103 : 91));
    return 12 * (diatonic / 7) + kWhite[diatonic % 7];
}

int accidentalOfAlteration(int alteration) {
    switch (alteration) {
        case -2: return store::NoteRec::kDoubleFlat;
        case -1: return kAccFlat;
        case 1: return kAccSharp;
        case 2: return store::NoteRec::kDoubleSharp;
        default: return kAccNatural;
    }
}

}  // namespace

// Two keys of one column on one step (a semitone clash the spelling could not part, in two stems)
// each show their accidental: playback reads a column's notes in record order, and a note relying
// on the key or an earlier accidental would take the other's. The measure then goes on with the
// accidental of the last of them, as playback does.
void StaffWriter::settleColumnAccidentals() {
    store::StaffBlockRef b = store::CurrentStaffBlock(*m_e.GetContext(), kEditRow);
    if (!b || !m_acc) return;
    struct Head {
        int offset, step, key;
    };
    std::vector<Head> heads;
    const int end = store::streams::nextTopLevel(b, m_column);
    for (int off = store::streams::nextRecord(b, m_column); off > 0 && (end < 0 || off < end);
         off = store::streams::nextRecord(b, off)) {
        if (store::loadTag(b.record(off)) != store::tagWord("not~")) continue;
        const store::NoteRec n(b.record(off));
        const int written = n.spareWord();
        if (written > 0 && std::size_t(written) <= m_written.size())
            heads.push_back({off, n.step(), m_written[std::size_t(written - 1)].key});
    }
    for (const Head& h : heads) {
        const bool clash = std::any_of(heads.begin(), heads.end(), [&](const Head& o) { return o.step == h.step && o.key != h.key; });
        if (!clash) continue;
        const int white = whiteKeyOfStep(h.step, m_clef);
        const int accidental = accidentalOfAlteration(h.key - white);
        store::NoteRec(b.record(h.offset)).setAccidental(std::uint8_t(accidental));
        m_acc->at(white % 12, white / 12) = accidental;  // the last in record order holds
    }
}

int StaffWriter::noteStem(const NoteSpan& s, int x, int y, int code, int dots, std::uint32_t& flags, int beam,
                          bool beamed) {
    int column = enterStem(s.start, {x, y}, code, dots, int(flags & 0x0F), 1, beam, beamed ? 1 : 0);
    // A column takes one key once per stem direction: a voice doubling another's note at its
    // onset turns its stem the other way.
    if (column <= 0 && m_column > 0 && s.start == m_columnOnset && (flags & (kStemUp | kStemDown))) {
        flags ^= kStemUp | kStemDown;
        column = enterStem(s.start, {x, y}, code, dots, int(flags & 0x0F), 1, beam, beamed ? 1 : 0);
    }
    return column;
}

void StaffWriter::takeStem(const NoteSpan& s, int step, bool sharpSpelled, std::uint32_t flags, int dots, bool beamed) {
    store::ScoreContext& ctx = *m_e.GetContext();
    m_stemColumn = m_column;
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
    const store::StaffRecordSlot* slot = store::CurrentStaffSlot(ctx, kEditRow);
    if (!slot || slot->stem <= 0) return;
    m_stem = slot->stem;
    m_lastNote = slot->note;
    m_lastStep = step;
    m_aboveStep = 256;
    m_lastSharpSpelled = sharpSpelled;
    m_lastKey = s.key;
    m_headFlags = flags;
    m_headDots = dots;
    store::StemRec stem(b.record(slot->stem));
    stem.setVoiceByte(std::uint8_t(std::max(0, s.voice)));
    if (beamed) stem.setBeamLevels(std::uint8_t(s.beamsLeft << 4 | s.beamsRight));
}

int StaffWriter::enterStem(std::int32_t onset, platform::Point at, int code, int dots, int stemFlags, int withNote,
                           int beam, int joinBeam) {
    // The stems of one onset share its column, those of the next get a new one: in a crowded
    // measure a column's heads reach the next onset's x, and a stem taken into the column of an
    // earlier onset would sound with it.
    const bool sameOnset = m_column > 0 && onset == m_columnOnset;
    if (!sameOnset) finishColumn();
    const int column = store::InsertNoteInColumn(*m_e.GetContext(), sameOnset ? m_column : store::kNone, at, code,
                                                 dots, stemFlags, withNote, beam, -1, joinBeam);
    if (column > 0) {
        m_column = column;
        m_columnOnset = onset;
    }
    return column;
}

int StaffWriter::addChordNote(int step) {
    store::ScoreContext& ctx = *m_e.GetContext();
    if (m_stem <= 0 || m_lastNote <= 0 || step >= m_lastStep) return -1;
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
    if (store::StemRec(b.record(m_stem)).noteCount() >= store::kMaxNotesPerStem) return -1;
    const int note = store::InsertRecordAfterNote(ctx, m_lastNote, store::NoteRec::kLength, store::kTypeNote);
    if (note == store::kNone || note <= 0) return -1;
    b = store::CurrentStaffBlock(ctx, kEditRow);
    store::NoteRec rec(b.record(note));
    rec.setStep(std::uint8_t(std::clamp(step, 0, 255)));
    rec.setPlacement(store::NoteRec(b.record(m_lastNote)).placement() & 0xC0);
    store::StemRec stem(b.record(m_stem));
    stem.setNoteCount(stem.noteCount() + 1);
    if (store::StaffRecordSlot* slot = store::CurrentStaffSlot(ctx, kEditRow)) {
        slot->column = std::int16_t(m_stemColumn);
        slot->stem = std::int16_t(m_stem);
        slot->note = std::int16_t(note);
    }
    m_lastNote = note;
    m_aboveStep = m_lastStep;
    m_lastStep = step;
    return m_stemColumn;
}

void StaffWriter::respellLastAsFlat(StaffPitch flat) {
    store::StaffBlockRef b = store::CurrentStaffBlock(*m_e.GetContext(), kEditRow);
    if (!b || m_lastNote <= 0) return;
    store::NoteRec rec(b.record(m_lastNote));
    m_lastStep = 136 - flat.y / m_u;
    rec.setStep(std::uint8_t(m_lastStep));
    rec.setAccidental(std::uint8_t(flat.accidental));
    m_lastSharpSpelled = false;
}

void StaffWriter::writeSpan(NoteSpan& s, int clef, int x, bool crowded, AccidentalState& acc) {
    store::ScoreContext& ctx = *m_e.GetContext();
    // The column before is settled first: its accidentals hold for this note's spelling.
    if (m_column > 0 && s.start != m_columnOnset) finishColumn();
    if (s.isRest()) {
        // The drawing hangs a rest from its box top: a whole rest from the fourth line, a half
        // rest on the middle line, shorter ones from about the fourth line down. Rests of
        // several voices move a space and a half above and below that.
        int y = s.valueCode <= 2 ? 3 * m_u : s.valueCode == 3 ? 4 * m_u : 2 * m_u + kRestBoxHalfHeight;
        if (crowded) y += s.voice == 0 ? -3 * m_u : 3 * m_u;
        const int column = enterStem(s.start, {x, m_staff.top + y}, s.valueCode, s.dots, 0, 0, 0, 0);
        if (column <= 0) {
            ++m_report.refused;
            return;
        }
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
        if (const store::StaffRecordSlot* slot = store::CurrentStaffSlot(ctx, kEditRow); slot && slot->stem > 0)
            store::StemRec(b.record(slot->stem)).setVoiceByte(std::uint8_t(std::max(0, s.voice)));
        ++m_report.restsWritten;
        return;
    }
    if (!s.isNote()) return;
    const AccidentalState before = acc;
    StaffPitch pitch = staffYOfKey(s.key, clef, m_u, acc);
    const bool black = isBlackKey(s.key);
    bool sharpSpelled = black && !acc.flatKey();
    int column = -1;
    if (s.valueCode < 0) {
        // A further note of the chord just written: below the stem's last note (chords come
        // highest first). Two keys a semitone apart on one step are spelled apart.
        // A key doubled in the chord (two tracks or channels in unison) is one head: one channel
        // cannot sound it twice.
        if (s.key == m_lastKey) {
            ++m_report.unisons;
            ++m_report.notesNotPlaced;
            // The head sounds on where either of them does.
            if ((s.tieFlags & kTiedToNext) && m_lastNote > 0) {
                store::NoteRec head(store::CurrentStaffBlock(ctx, kEditRow).record(m_lastNote));
                head.setTieBits(std::uint8_t(head.tieBits() | store::NoteRec::kTieStarts));
            }
            return;
        }
        int step = 136 - pitch.y / m_u;
        if (step >= m_lastStep && black && !sharpSpelled && step - 1 < m_lastStep) {
            acc = before;
            pitch = staffYOfKey(s.key, clef, m_u, acc, Spelling::Sharp);
            sharpSpelled = true;
            step = 136 - pitch.y / m_u;
        } else if (step >= m_lastStep && step == m_lastStep && m_lastSharpSpelled && m_lastStep + 1 < m_aboveStep) {
            acc = m_accBeforeLast;
            respellLastAsFlat(staffYOfKey(m_lastKey, clef, m_u, acc, Spelling::Flat));
            pitch = staffYOfKey(s.key, clef, m_u, acc);
            step = 136 - pitch.y / m_u;
        }
        column = m_stemColumn > 0 ? addChordNote(step) : -1;
        if (column > 0) {
            m_lastSharpSpelled = sharpSpelled;
            m_lastKey = s.key;
            m_accBeforeLast = before;
        } else if (m_stemColumn > 0 && s.start == m_columnOnset) {
            // A chord fuller than a stem holds, or two of its keys on one step: a further stem of
            // the chord's value in its column takes the note.
            std::uint32_t flags = m_headFlags & ~(kStemBeamed | kStemFlagged);
            if ((flags & (kStemUp | kStemDown)) && -s.valueCode > 4) flags |= kStemFlagged;
            column = noteStem(s, x, m_staff.top + (136 - step) * m_u, -s.valueCode, m_headDots, flags, 0, false);
            if (column > 0) {
                takeStem(s, step, sharpSpelled, flags, m_headDots, false);
                m_accBeforeLast = before;
            }
        }
    } else {
        const bool beamed = (s.stemFlags & kStemBeamed) != 0;
        // A stem beamed from the left joins the group of the stems before it; its own levels
        // are set once it stands.
        const int entryBeam = beamed ? (s.beamsLeft > 0 ? s.beamsLeft << 4 : s.beamsRight) : 0;
        column = noteStem(s, x, m_staff.top + pitch.y, s.valueCode, s.dots, s.stemFlags, entryBeam, beamed);
        if (column > 0) {
            takeStem(s, 136 - pitch.y / m_u, sharpSpelled, s.stemFlags, s.dots, beamed);
            m_accBeforeLast = before;
        } else {
            m_stemColumn = -1;
        }
    }
    if (column <= 0) {
        acc = before;  // the note shows nothing
        ++m_report.refused;
        ++m_report.notesNotPlaced;
        return;
    }
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
    const store::StaffRecordSlot* slot = store::CurrentStaffSlot(ctx, kEditRow);
    if (slot && slot->note > 0) {
        store::NoteRec note(b.record(slot->note));
        note.setVelocity(s.velocity);
        note.setWorkingVelocity(s.velocity);
        if (pitch.accidental) note.setAccidental(std::uint8_t(pitch.accidental));
        if (s.tieFlags & kTiedToNext) note.setTieBits(std::uint8_t(note.tieBits() | store::NoteRec::kTieStarts));
        m_written.push_back({s.key, std::max(0, s.voice), s.start, s.end});
        note.setSpareWord(std::int16_t(std::min<std::size_t>(m_written.size(), 0x7FFF)));
    }
    if (!s.lyricLines.empty() && s.valueCode > 0) {
        // The column's lyric: each line the line code, its syllable end code and the text.
        std::string text;
        for (const std::string& line : s.lyricLines) text += model::CScoreText::kLineCode + line;
        model::CColumnCursor(&m_e, kEditRow, column).SetColumnText(text.c_str());
    }
    ++m_report.notesWritten;
}

namespace {

struct StaffNote {
    int offset = 0;
    int step = 0;
    WrittenNote at;
    bool tieStarts = false;
    bool up = false;
    int headLeft = 0, headRight = 0;  // staff-relative x
};

struct TieOp {
    int noteOffset = 0;   // the tie record goes after this note
    bool begin = true;    // "tieb" (else "tie-")
    bool crossing = false;
    std::uint16_t link = 0;
    int voice = 0;
    platform::Point from, to;  // staff-relative
    int side = 1;              // 1 below the heads, -1 above
};

void fillTie(std::uint8_t* record, const TieOp& op, int h) {
    store::CurveRec r(record);
    const int len = std::max(1, op.to.x - op.from.x);
    const int bulge = op.side * std::clamp(len / 8, h / 10, h / 4);
    const platform::Point p1{op.from.x + len / 4, op.from.y + bulge};
    const platform::Point p2{op.to.x - len / 4, op.to.y + bulge};
    r.setPoint(0, std::int16_t(op.from.x), std::int16_t(op.from.y));
    r.setPoint(1, std::int16_t(p1.x), std::int16_t(p1.y));
    r.setPoint(2, std::int16_t(p2.x), std::int16_t(p2.y));
    r.setPoint(3, std::int16_t(op.to.x), std::int16_t(op.to.y));
    r.setLinkId(op.link);
    r.setStyleByte(op.crossing ? 1 : 0);
    r.setVoice(std::int16_t(op.voice));
    const int top = std::min({op.from.y, op.to.y, p1.y, p2.y}), bottom = std::max({op.from.y, op.to.y, p1.y, p2.y});
    r.setBox({std::int16_t(op.from.x), std::int16_t(top), std::int16_t(op.to.x), std::int16_t(bottom)});
}

// How far a rest's glyph hangs down from its box top (u a half space): whole and half rests are
// a half space thick, the others run from an eighth's two spaces to a thirty-second's four.
int restHeight(int code, int u) {
    switch (code) {
        case 1: case 2: case 3: return u;
        case 4: return 6 * u;
        case 5: return 4 * u;
        case 6: return 6 * u;
        default: return 8 * u;
    }
}

}  // namespace

void StaffWriter::placeRests() {
    store::ScoreContext& ctx = *m_e.GetContext();
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
    if (!b) return;
    struct ColumnStem {
        int offset = 0;
        int code = 0;
        int high = -1, low = INT_MAX;  // steps of its notes; none for a rest
    };
    std::vector<ColumnStem> stems;
    // A rest clears the notes by a space (a head reaches a half space from its step's y).
    const int clearance = 2 * m_u;
    auto place = [&]() {
        int last = -1, high = -1, low = INT_MAX;
        for (std::size_t i = 0; i < stems.size(); ++i)
            if (stems[i].high >= 0) {
                last = int(i);
                high = std::max(high, stems[i].high);
                low = std::min(low, stems[i].low);
            }
        if (stems.size() < 2 || last < 0) return;
        for (std::size_t i = 0; i < stems.size(); ++i) {
            if (stems[i].high >= 0) continue;
            const store::RecordView rec(b.record(stems[i].offset));
            store::ShortRect box = rec.box();
            int top = box.top;
            if (int(i) < last) top = std::min(top, (136 - high) * m_u - clearance - restHeight(stems[i].code, m_u));
            else top = std::max(top, (136 - low) * m_u + clearance);
            const int shift = top - box.top;
            box.top = std::int16_t(box.top + shift);
            box.bottom = std::int16_t(box.bottom + shift);
            rec.setBox(box);
        }
    };
    bool grace = false;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord tag = store::loadTag(b.record(off));
        if (store::streams::isColumnTag(tag)) {
            place();
            stems.clear();
            grace = tag == store::tagWord("grcn");
        } else if (tag == store::tagWord("stem") && !grace) {
            const store::StemRec stem(b.record(off));
            if (!stem.isMultiMeasureRest()) stems.push_back({off, stem.durationCode()});
        } else if (tag == store::tagWord("not~") && !grace && !stems.empty()) {
            const int step = store::NoteRec(b.record(off)).step();
            stems.back().high = std::max(stems.back().high, step);
            stems.back().low = std::min(stems.back().low, step);
        }
    }
    place();
}

void StaffWriter::writeTies(std::vector<PendingTie>& pending) {
    store::ScoreContext& ctx = *m_e.GetContext();
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
    if (!b) return;
    const int h = b.staffHeight();
    const int headWidth = h * kHeadWidthPercent / 100;
    int staffWidth = 0;
    {
        platform::Rect r;
        m_e.GetStaffRect(kEditRow, &r);
        staffWidth = r.right - r.left;
    }
    std::vector<StaffNote> notes;
    store::StemRec stem(nullptr);
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        const std::uint8_t* rec = b.record(off);
        const store::TagWord tag = store::loadTag(rec);
        if (tag == store::tagWord("stem")) {
            stem = store::StemRec(b.record(off));
        } else if (tag == store::tagWord("not~") && stem.data()) {
            store::NoteRec n(b.record(off));
            const int written = n.spareWord();
            n.setSpareWord(0);
            if (written <= 0 || std::size_t(written) > m_written.size()) continue;
            StaffNote sn;
            sn.offset = off;
            sn.step = n.step();
            sn.at = m_written[std::size_t(written - 1)];
            sn.tieStarts = (n.tieBits() & store::NoteRec::kTieStarts) != 0;
            sn.up = stem.direction() != store::StemDirection::Down;
            sn.headLeft = stem.box().left;
            sn.headRight = sn.up ? sn.headLeft + headWidth : stem.box().right;
            notes.push_back(sn);
        }
    }
    m_written.clear();
    auto yOf = [&](const StaffNote& n, int side) { return (136 - n.step) * h / 8 + side * h / 10; };
    const int gap = std::max(2, h / 24);

    std::vector<TieOp> ops;
    std::vector<PendingTie> next;
    std::vector<bool> ended(notes.size(), false);
    // The note a tie of `voice` ends at: the first of `key` starting at `tick`, in the voice when
    // it has one.
    auto tieEnd = [&](int voice, int key, std::int32_t tick) -> std::optional<std::size_t> {
        std::optional<std::size_t> other;
        for (std::size_t j = 0; j < notes.size(); ++j) {
            if (ended[j] || notes[j].at.key != key || notes[j].at.start != tick) continue;
            if (notes[j].at.voice == voice) return j;
            if (!other) other = j;
        }
        return other;
    };
    // Ties arriving from the previous system.
    for (const PendingTie& t : pending) {
        const std::optional<std::size_t> j = tieEnd(t.voice, t.key, t.end);
        if (!j) continue;
        const StaffNote& n = notes[*j];
        const int side = n.up ? 1 : -1;
        TieOp op;
        op.noteOffset = n.offset;
        op.begin = false;
        op.crossing = true;
        op.link = t.link;
        op.voice = n.at.voice;
        op.side = side;
        op.to = {n.headLeft - gap, yOf(n, side)};
        op.from = {std::max(0, op.to.x - 5 * m_u), op.to.y};
        ops.push_back(op);
        ended[*j] = true;
    }
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (!notes[i].tieStarts) continue;
        const int side = notes[i].up ? 1 : -1;
        TieOp op;
        op.noteOffset = notes[i].offset;
        op.link = store::NextLinkId();
        op.voice = notes[i].at.voice;
        op.side = side;
        op.from = {notes[i].headRight + gap, yOf(notes[i], side)};
        if (const std::optional<std::size_t> j = tieEnd(notes[i].at.voice, notes[i].at.key, notes[i].at.end)) {
            op.to = {notes[*j].headLeft - gap, yOf(notes[*j], side)};
            ops.push_back(op);
            TieOp end = op;
            end.noteOffset = notes[*j].offset;
            end.begin = false;
            ops.push_back(end);
            ended[*j] = true;
        } else {
            op.crossing = true;
            op.to = {staffWidth - m_u, op.from.y};
            ops.push_back(op);
            next.push_back({notes[i].at.voice, notes[i].at.key, notes[i].at.end, op.link});
        }
    }
    // From the last offset back, so the offsets still to come stay valid.
    std::stable_sort(ops.begin(), ops.end(), [](const TieOp& a, const TieOp& b) { return a.noteOffset > b.noteOffset; });
    for (const TieOp& op : ops) {
        const int at = model::InsertTieRecordAt(&ctx, op.noteOffset, op.begin ? 16 : 0);
        if (at < 0) continue;
        b = store::CurrentStaffBlock(ctx, kEditRow);
        fillTie(b.record(at), op, h);
        store::NoteRec note(b.record(op.noteOffset));
        if (!op.begin) note.setTieBits(std::uint8_t(note.tieBits() | store::NoteRec::kTieEnds));
        if (op.begin) ++m_report.ties;
    }
    pending = std::move(next);
}

void StaffWriter::writeMeasure(StaffVoices& staff, const std::vector<MeasureRanges>& ranges, int m,
                               const MeasureSpan& measure, int left, int right) {
    m_e.GetStaffRect(kEditRow, &m_staff);
    m_acc = nullptr;
    const int clef = clefCode(staff.clef);
    int voicesWithSpans = 0;
    for (int v = 0; v < staff.voiceCount; ++v) {
        const auto r = ranges[std::size_t(v)].ranges[std::size_t(m)];
        voicesWithSpans += r.second > r.first;
    }
    if (voicesWithSpans == 0) {
        // An empty measure shows a whole-measure rest in its middle.
        NoteSpan rest;
        rest.kind = kSpanRest;
        rest.voice = 0;
        rest.valueCode = 2;
        AccidentalState unused;
        writeSpan(rest, clef, (left + right) / 2, false, unused);
        finishColumn();
        return;
    }
    const bool onlyFirst = voicesWithSpans <= 1 && staff.voiceCount > 0 &&
                           ranges[0].ranges[std::size_t(m)].second > ranges[0].ranges[std::size_t(m)].first;
    if (onlyFirst) {
        const auto [first, stop] = ranges[0].ranges[std::size_t(m)];
        setSingleVoiceStems(std::span(staff.voices[0].spans).subspan(first, stop - first), staff.clef);
    }

    AccidentalState acc(keyOf(staff, m, measure));
    m_acc = &acc;
    m_clef = clef;
    std::array<TripletGroup, kMaxVoices> triplets{};
    std::array<std::size_t, kMaxVoices> at{};
    for (int v = 0; v < staff.voiceCount; ++v) at[std::size_t(v)] = ranges[std::size_t(v)].ranges[std::size_t(m)].first;
    const std::int32_t length = std::max(1, measure.end - measure.start);
    // Each onset's x: in proportion to its time, but never within reach of the column before it,
    // where note entry would take the new stem into that column and the voice would sound late.
    std::vector<std::pair<std::int64_t, int>> columnX;
    for (int v = 0; v < staff.voiceCount; ++v)
        for (std::size_t i = ranges[std::size_t(v)].ranges[std::size_t(m)].first;
             i < ranges[std::size_t(v)].ranges[std::size_t(m)].second; ++i) {
            const NoteSpan& s = staff.voices[std::size_t(v)].spans[i];
            if (s.isRest() || (s.isNote() && s.valueCode >= 0))
                columnX.emplace_back(std::clamp<std::int64_t>(s.start - measure.start, 0, length), 0);
        }
    std::sort(columnX.begin(), columnX.end());
    columnX.erase(std::unique(columnX.begin(), columnX.end()), columnX.end());
    {
        const int h = m_staff.bottom - m_staff.top;
        const int reach = ((h + 8) >> 4) + ((h + 16) >> 5);  // how far note entry reaches for a column
        const int minGap = 2 * (h * kHeadWidthPercent / 100) + reach + 1;
        const int width = std::max(1, right - left);
        const int gap = columnX.size() > 1 ? std::min<int>(minGap, width / int(columnX.size() - 1)) : 0;
        int previous = 0;
        for (std::size_t k = 0; k < columnX.size(); ++k) {
            int x = left + int(std::int64_t(width) * columnX[k].first / length);
            if (k > 0) x = std::max(x, previous + gap);
            columnX[k].second = previous = x;
        }
        // Pushed past the end: the onsets from there back keep the gap, ending at the right edge.
        for (std::size_t k = columnX.size(); k-- > 0;) {
            const int limit = k + 1 < columnX.size() ? columnX[k + 1].second - gap : right;
            if (columnX[k].second <= limit) break;
            columnX[k].second = std::max(left, limit);
        }
    }
    auto xOfOffset = [&](std::int64_t offset) {
        const auto it = std::lower_bound(columnX.begin(), columnX.end(), std::make_pair(offset, INT_MIN));
        return it != columnX.end() && it->first == offset ? it->second : left + int(std::int64_t(right - left) * offset / length);
    };
    m_stemColumn = -1;
    for (;;) {
        int best = -1;
        for (int v = 0; v < staff.voiceCount; ++v) {
            const std::size_t i = at[std::size_t(v)];
            if (i >= ranges[std::size_t(v)].ranges[std::size_t(m)].second) continue;
            if (best < 0 || staff.voices[std::size_t(v)].spans[i].start <
                                staff.voices[std::size_t(best)].spans[at[std::size_t(best)]].start)
                best = v;
        }
        if (best < 0) break;
        // A voice writes its chord whole before the next voice starts its own stem.
        SpanList& spans = staff.voices[std::size_t(best)].spans;
        std::size_t& i = at[std::size_t(best)];
        NoteSpan& s = spans[i];
        s.voice = best;
        const std::int64_t offset = std::clamp<std::int64_t>(s.start - measure.start, 0, length);
        const int x = xOfOffset(offset);
        writeSpan(s, clef, x, voicesWithSpans > 1, acc);
        ++i;
        while (i < ranges[std::size_t(best)].ranges[std::size_t(m)].second && spans[i].isNote() && spans[i].valueCode < 0) {
            spans[i].voice = best;
            writeSpan(spans[i], clef, x, voicesWithSpans > 1, acc);
            ++i;
        }
        collectTriplet(triplets[std::size_t(best)], s, x);
    }
    finishColumn();
    m_acc = nullptr;
}

void StaffWriter::collectTriplet(TripletGroup& group, const NoteSpan& s, int x) {
    if (!s.isNote() || s.valueCode <= 0 || !s.triplet) {
        group.codes.clear();
        return;
    }
    group.codes.push_back({s.valueCode, s.dots});
    if (group.codes.size() == 1) group.left = x;
    group.right = x;
    const auto& c = group.codes;
    bool close = false;
    if (c.size() == 2)
        close = c[0].second == c[1].second && (c[0].first == (c[1].first >> 1) || (c[0].first >> 1) == c[1].first);
    else if (c.size() == 3)
        close = c[0] == c[1] && c[1] == c[2];
    if (close) {
        // The stems between the group's first and last x get a 3:2 bracket.
        finishColumn();
        m_stemColumn = -1;
        const int headWidth = (m_staff.bottom - m_staff.top) * kHeadWidthPercent / 100;
        const store::ShortRect rect{std::int16_t(group.left - headWidth), std::int16_t(m_staff.top - 8 * m_u),
                                    std::int16_t(group.right + headWidth + kTupletReach),
                                    std::int16_t(m_staff.bottom + 8 * m_u)};
        if (store::InsertTuplet(*m_e.GetContext(), rect, 3, 2) >= 0) ++m_report.tuplets;
    }
    if (close || c.size() >= 3) group.codes.clear();
}

// Signatures and bar lines of one system, written with row 0 on its first staff; answers for
// each of its measures the page x where the notes begin and end.
struct SystemColumns {
    std::vector<int> left, right;
};

class SystemWriter {
public:
    SystemWriter(model::ScoreModel& e, const ScoreGeometry& g, const ConversionPlan& plan)
        : m_e(e), m_g(g), m_plan(plan), m_u(g.halfSpace) {}

    bool write(const SystemPlace& place, SystemColumns& out);

private:
    int middleY() {
        platform::Rect r;
        m_e.GetStaffRect(kEditRow, &r);
        return (r.top + r.bottom) / 2;
    }
    // The key signatures of measure `m` across the system; `change` only where a staff's key
    // differs from measure m - 1's.
    int insertKeys(int x, int m, bool change);
    int staffKey(int t, int m) const {
        if (m < 0 || std::size_t(m) >= m_plan.measures.size()) return 0;
        const MeasureSpan& measure = m_plan.measures[std::size_t(m)];
        return t < int(m_plan.staves.size()) ? keyOf(m_plan.staves[std::size_t(t)], m, measure) : measure.key;
    }
    int placeClef(int offset, int x);
    int insertTime(int x, const MeasureSpan& m);
    MeasureSpan shown(int m) const;

    model::ScoreModel& m_e;
    const ScoreGeometry& m_g;
    const ConversionPlan& m_plan;
    int m_u;
    int m_shownNumerator = 0, m_shownDenominator = 0;
};

// Gives a new clef the box of its glyph (the store leaves a marker's width): the signatures
// after it start at its right edge. Answers that edge as a page x.
int SystemWriter::placeClef(int offset, int x) {
    platform::Rect staff;
    m_e.GetStaffRect(kEditRow, &staff);
    const int h = staff.bottom - staff.top;
    store::StaffBlockRef b = store::CurrentStaffBlock(*m_e.GetContext(), kEditRow);
    const int left = x - staff.left;
    const int right = left + h * kClefWidthPercent / 100;
    if (offset > 0 && offset != store::kNone && b)
        store::RecordView(b.record(offset))
            .setBox({std::int16_t(left), std::int16_t(-h * 3 / 10), std::int16_t(right), std::int16_t(h * 14 / 10)});
    return staff.left + right;
}

int SystemWriter::insertKeys(int x, int m, bool change) {
    const int n = m_g.staffCount;
    bool any = false;
    int widest = 0;
    // Kinds and counts go by part-staff reference, which is the staff's index in a new score.
    std::vector<int> kinds(std::size_t(std::max(n, 1)), 0), counts(kinds.size(), 0);
    for (int t = 0; t < n; ++t) {
        const int key = std::clamp(staffKey(t, m), -7, 7);
        if (change ? key == staffKey(t, m - 1) : key == 0) continue;
        any = true;
        kinds[std::size_t(t)] = key > 0 ? 16 : 1;
        counts[std::size_t(t)] = std::abs(key);
        widest = std::max(widest, std::abs(key));
    }
    if (!any) return x;
    platform::Rect staff;
    m_e.GetStaffRect(kEditRow, &staff);
    const int h = staff.bottom - staff.top;
    const std::vector<int> widths(std::size_t(n), h), offsets(std::size_t(n), 0);
    const int off = store::InsertKeySignatureAcrossStaves(*m_e.GetContext(), {x, middleY()}, widths, offsets, kinds, counts);
    // The first staff may show a shorter signature than another, or none: room for the widest.
    if (counts[0] < widest || off < 0 || off == store::kNone)
        return std::max(recordRight(m_e, off, x), x + widest * h * kKeyAccidentalWidthPercent / 100) + m_u;
    return recordRight(m_e, off, x) + m_u;
}

int SystemWriter::insertTime(int x, const MeasureSpan& m) {
    if (m.numerator == m_shownNumerator && m.denominator == m_shownDenominator) return x;
    const int off =
        store::InsertTimeSignatureAllStaves(*m_e.GetContext(), {x, middleY()}, m.numerator, m.denominator, 0);
    if (off == store::kNone || off < 0) return x;
    m_shownNumerator = m.numerator;
    m_shownDenominator = m.denominator;
    return recordRight(m_e, off, x + 4 * m_u) + m_u;
}

// A pickup that the last measure completes (first plus last numerator make the second's, one
// denominator) shows the second measure's time signature at both ends.
MeasureSpan SystemWriter::shown(int m) const {
    const std::vector<MeasureSpan>& all = m_plan.measures;
    MeasureSpan span = all[std::size_t(m)];
    const int last = int(all.size()) - 1;
    if (last < 2 || (m != 0 && m != last)) return span;
    const MeasureSpan& first = all.front();
    const MeasureSpan& second = all[1];
    const MeasureSpan& final = all.back();
    if (first.denominator == second.denominator && final.denominator == second.denominator &&
        first.numerator + final.numerator == second.numerator)
        span.numerator = second.numerator;
    return span;
}

bool SystemWriter::write(const SystemPlace& place, SystemColumns& out) {
    store::ScoreContext& ctx = *m_e.GetContext();
    const int n = m_g.staffCount;
    out.left.assign(std::size_t(place.measures), 0);
    out.right.assign(std::size_t(place.measures), 0);
    const int measureCount = int(m_plan.measures.size());

    // Opening: a bar line joining the staves, the clef of each staff, then key and time
    // signatures across the system.
    if (!selectStaff(m_e, place.page, place.system, 0)) return false;
    store::InsertBarLineAllStaves(ctx, {m_g.measureX[0] + 1, middleY()}, kBarSingle);
    int x = m_g.measureX[0] + 2 * m_u;
    int after = x;
    for (int t = 0; t < n; ++t) {
        if (!selectStaff(m_e, place.page, place.system, t)) return false;
        const int clef = t < int(m_plan.staves.size()) ? clefCode(m_plan.staves[std::size_t(t)].clef) : kClefTreble;
        const int off = store::InsertClef(ctx, {x, middleY()}, clef);
        after = std::max(after, placeClef(off, x));
    }
    if (!selectStaff(m_e, place.page, place.system, 0)) return false;
    x = after + m_u;
    const MeasureSpan first = shown(place.firstMeasure);
    x = insertKeys(x, place.firstMeasure, false);
    x = insertTime(x, first);

    for (int c = 0; c < place.measures; ++c) {
        const int m = place.firstMeasure + c;
        out.left[std::size_t(c)] = x + (c == 0 ? 4 : 3) * m_u;
        const int bar = m_g.measureX[std::size_t(c + 1)];
        out.right[std::size_t(c)] = bar - m_u;
        const int style = m + 1 == measureCount ? kBarFinal : kBarSingle;
        store::InsertBarLineAllStaves(ctx, {bar, middleY()}, style);
        if (!selectStaff(m_e, place.page, place.system, 0)) return false;
        x = bar + 2 * m_u;
        // Changes of key or time at the next measure of the same system follow its bar line.
        if (c + 1 < place.measures) {
            const MeasureSpan next = shown(m + 1);
            x = insertKeys(x, m + 1, true);
            x = insertTime(x, next);
        }
    }
    return true;
}

}  // namespace

bool writeTempoPoints(store::ScoreContext& ctx, std::span<const TempoChange> changes) {
    constexpr int kPointBytes = store::TempoPointRef::kSize;
    // The score file keeps the block's size in a signed 16-bit word.
    constexpr std::size_t kMaxPoints = 0x7FFF / kPointBytes;
    std::vector<TempoChange> points;
    for (const TempoChange& c : changes) {
        if (c.measure < 1 || c.measure > 0x7FFF) continue;
        if (!points.empty() && points.back().measure == c.measure) points.back() = c;
        else if (points.size() < kMaxPoints) points.push_back(c);
    }
    store::FreeTempoBlock(ctx);
    if (points.empty()) return true;
    const platform::BlockHandle h = platform::allocBlock(points.size() * kPointBytes);
    if (!h) return false;
    {
        platform::BlockLock block(h);
        std::uint8_t* p = block.data();
        for (const TempoChange& c : points) {
            const std::int16_t bpm = std::int16_t(std::clamp(c.bpm, 1, 0x7FFF));
            // Time offset 0 (the measure's start) and flags 0 (a plain point) stay as allocated.
            const store::TempoPointRef point(p);
            point.setMeasure(std::int16_t(c.measure));
            point.setTempo(bpm);
            p += kPointBytes;
        }
    }
    ctx.tempoBlock = h;
    ctx.tempoBlockData = nullptr;
    ctx.tempoBlockSize = std::int16_t(points.size() * kPointBytes);
    return true;
}

ScoreWriteReport writeConvertedScore(model::ScoreModel& e, ConversionPlan& plan, const ScoreGeometry& g,
                                     const std::vector<SystemPlace>& places, const ScoreSource& source,
                                     ConversionProgress* progress) {
    ScoreWriteReport report;
    const int measureCount = int(plan.measures.size());
    if (measureCount == 0 || plan.staves.empty() || places.empty()) return report;
    if (!buildEmptyScore(e, g, places, source)) return report;
    report.built = true;
    for (const StaffVoices& staff : plan.staves) report.merged += staff.merged;
    report.notesNotPlaced = report.merged;
    store::ScoreContext& ctx = *e.GetContext();
    writeTempoPoints(ctx, source.tempoChanges);

    // Staff names, instruments, channels and mixer settings from the tracks: the score plays as
    // the MIDI document did.
    if (selectStaff(e, 0, 0, 0)) {
        if (!source.instruments.empty()) store::ResetAllVoiceChannels(ctx);
        int soloStaff = -1;
        for (std::size_t t = 0; t < source.instruments.size() && t < plan.staves.size(); ++t) {
            const StaffInstrument& in = source.instruments[t];
            const int staff = int(t);
            // The name stands for the abbreviation too (the labels of later systems cut it): the
            // default layout's part would name every staff after its first instrument.
            if (!in.name.empty()) store::SetStaffNames(ctx, kEditRow, staff, in.name.c_str(), in.name.c_str());
            if (in.program >= 0) store::SetVoiceInstrument(ctx, kEditRow, staff, store::kAllVoices, in.program);
            if (in.port < 0) continue;
            store::SetVoicePortChannel(ctx, kEditRow, staff, store::kAllVoices, in.port, in.channel, 1);
            store::SetVoiceChannelLock(ctx, kEditRow, staff, store::kAllVoices, 1);
            store::SetVoiceVolume(ctx, kEditRow, staff, store::kAllVoices, in.volume);
            store::SetVoicePan(ctx, kEditRow, staff, store::kAllVoices, in.pan - 64);
            store::SetVoiceTransposition(ctx, kEditRow, staff, store::kAllVoices, in.transposition);
            store::SetVoiceMute(ctx, kEditRow, staff, store::kAllVoices, in.muted ? 1 : 0);
            if (in.solo) soloStaff = staff;
        }
        // Last: a solo mutes every other staff.
        if (soloStaff >= 0) store::SetVoiceSolo(ctx, kEditRow, soloStaff, store::kAllVoices, 1);
    }

    std::vector<std::vector<MeasureRanges>> ranges(plan.staves.size());
    for (std::size_t t = 0; t < plan.staves.size(); ++t)
        for (int v = 0; v < plan.staves[t].voiceCount; ++v)
            ranges[t].push_back(rangesOf(plan.staves[t].voices[std::size_t(v)].spans, measureCount));

    if (progress)
        progress->beginStage("MIDI to ENF converting.\nStage 1\nPlease wait...",
                             std::min(0x7FFF, int(plan.staves.size()) * measureCount));
    SystemWriter systems(e, g, plan);
    StaffWriter staves(e, g, report);
    std::vector<std::vector<PendingTie>> pendingTies(plan.staves.size());
    // Systems are written in page order, each finished before the next begins.
    store::SystemOrderNumbering numbering(ctx);
    for (const SystemPlace& place : places) {
        SystemColumns columns;
        if (!systems.write(place, columns)) return report;
        for (std::size_t t = 0; t < plan.staves.size(); ++t) {
            if (!selectStaff(e, place.page, place.system, int(t))) return report;
            for (int c = 0; c < place.measures; ++c) {
                const int m = place.firstMeasure + c;
                staves.writeMeasure(plan.staves[t], ranges[t], m, plan.measures[std::size_t(m)],
                                    columns.left[std::size_t(c)], columns.right[std::size_t(c)]);
                if (progress && !progress->step()) {
                    report.cancelled = true;
                    return report;
                }
            }
            staves.placeRests();
            staves.writeTies(pendingTies[t]);
        }
    }
    return report;
}

}  // namespace conversion::midi_to_score
