// Reading a staff into the creation's measures: the records of each measure, stepped through
// once, give its columns with their stems and notes, its marks and the signatures in force; the
// voice lanes place each column, and at the measure's end its grace notes and swing are timed.
#include "conversion/score_to_midi/midi_creation_internal.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "conversion/midi_link/span_marker_event.h"
#include "conversion/score_to_midi/beam_groups.h"
#include "conversion/score_to_midi/midi_emission.h"
#include "conversion/score_to_midi/midi_key.h"
#include "conversion/score_to_midi/playback_options.h"
#include "model/measure_lanes.h"
#include "platform/app_settings.h"
#include "store/bar_lines.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/staff_line_walks.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"
#include "store/symbol_records.h"

namespace conversion::creation {
namespace {

// Amounts of a mark whose record stores none (0; for an accent also bit 7 set): a staccato
// sounds half its value and an accent raises the velocity by a fifth.
constexpr int kDefaultStaccatoPercent = 50;
constexpr int kDefaultAccentPercent = 20;
// Dynamic codes of the sforzato and the sforzando; both play at the sforzando's velocity.
constexpr int kSforzato = 11;
constexpr int kSforzando = 12;
// The most columns a measure and stems a column may hold: a measure beyond them is not played
// (it lasts its time signature) and the staff goes on.
constexpr std::size_t kMaxColumns = 64;
constexpr std::size_t kMaxStemsInColumn = 8;

// What a voice is under at a column: a trill running over it, the legato of its slurs.
struct VoiceRun {
    bool trillOpen = false;
    bool trillStarted = false;
    int trillSetting = 0;
    int trillAccidental = 0;
    int trillCount = 0;  // which trill of the staff it is
    bool slurred = false;
    int legato = 0;
};

int clefOf(const std::uint8_t* rec) { return store::ClefRec(const_cast<std::uint8_t*>(rec)).clefCode(); }

std::int64_t stemUnits(store::StemRec stem) {
    const int code = stem.durationCode();
    if (code < 1 || code > 9) return 0;
    std::int64_t value = (std::int64_t{1536} >> code) * kUnit;
    std::int64_t total = value;
    for (int d = 0; d < stem.dots() && d < 4; ++d) {
        value /= 2;
        total += value;
    }
    return total;
}

// The accidental code of an ornament's neighbour from the ornament byte's bits 1-3.
int ornamentAccidental(int bits) {
    if (bits & 0x02) return kAccidentalSharp;
    if (bits & 0x04) return kAccidentalFlat;
    if (bits & 0x08) return kAccidentalNatural;
    return 0;
}

// The trill record's accidental kind (bits 1-2: 2 sharp, 4 flat, 6 natural) as an accidental code.
int trillAccidental(int style) {
    switch (style & 0x06) {
    case 0x02: return kAccidentalSharp;
    case 0x04: return kAccidentalFlat;
    case 0x06: return kAccidentalNatural;
    default: return 0;
    }
}

// How the stem is played beyond its notes: articulations, ornaments, fermata, glissando.
void readPerformance(store::StemRec st, StemInfo& stem, const PlaybackOptions& options) {
    const int gliss = st.glissando();
    stem.glissando = gliss == 192 ? 2 : gliss == 128 ? 1 : 0;
    if (options.removeArticulations) return;
    if (st.staccato()) {
        // Bit 7 switches the shortening off.
        const int amount = st.staccatoAmount();
        if (!(amount & 0x80)) stem.staccatoPercent = amount == 0 ? kDefaultStaccatoPercent : amount;
    } else if (st.tenuto()) {
        const int amount = st.tenutoAmount();
        if (amount < 128) stem.legatoPercent = amount;
    }
    if (st.accent() || st.softAccent()) {
        const int amount = st.accentAmount();
        stem.accentPercent = amount == 0 || (amount & 0x80) ? kDefaultAccentPercent : amount;
    }
    if (st.mordent() >= 64) {
        stem.ornament = Ornament::Mordent;
        stem.ornamentAccidental = ornamentAccidental(st.mordent());
    } else if (st.invertedMordent() >= 64) {
        stem.ornament = Ornament::InvertedMordent;
        stem.ornamentAccidental = ornamentAccidental(st.invertedMordent());
    } else if (st.turn() >= 64) {
        stem.ornament = Ornament::Turn;
        stem.ornamentAccidental = ornamentAccidental(st.turn());
    } else if (st.tremolo() != 0) {
        stem.ornament = Ornament::Tremolo;
        stem.tremolo = st.tremolo();
    }
    stem.fermata = st.fermata() != 0 && !(st.fermataAmount() & 0x80);
}

// The voices a measure of row kWalkRow's score part may hold: its limit in the note entry's
// voice-limit mode (flags byte 8), else four.
int voiceLimitOf(store::ScoreContext& ctx) {
    constexpr int kVoiceLimitMode = 8;
    const store::ScorePartBlockRef part = store::CurrentScorePartBlock(ctx, kWalkRow);
    if (!part || part.flags() != kVoiceLimitMode) return 4;
    return std::clamp(part.voiceLimit() & 0x7F, 1, 4);
}

// The step of the note at a stem's end: its lowest for a stem up, else its highest.
int outerNoteStep(const Measure& m, const StemInfo& st) {
    const std::span<const NoteInfo> notes = m.notesOf(st);
    if (notes.empty()) return 127;
    int low = notes.front().step, high = low;
    for (const NoteInfo& n : notes) {
        low = std::min(low, n.step);
        high = std::max(high, n.step);
    }
    return st.up ? low : high;
}

// Grace notes ornament the note after them: each plays in the voice of the principal stem
// nearest to it in pitch (a voice of its own only when the user gave it one), so that before
// the beat it takes its time from that voice's note.
void voiceGraceRuns(Measure& m) {
    for (std::size_t c = 0; c < m.columns.size(); ++c) {
        if (!m.columns[c].grace) continue;
        std::size_t p = c + 1;
        while (p < m.columns.size() && (m.columns[p].grace || m.columns[p].endStem == m.columns[p].firstStem)) ++p;
        if (p == m.columns.size()) break;
        const ColumnInfo& principal = m.columns[p];
        for (std::size_t k = m.columns[c].firstStem; k < m.columns[c].endStem; ++k) {
            StemInfo& grace = m.stems[k];
            if (grace.shape.explicitVoice >= 0) continue;
            const int step = outerNoteStep(m, grace);
            int best = -1;
            for (std::size_t q = principal.firstStem; q < principal.endStem; ++q) {
                const int distance = std::abs(outerNoteStep(m, m.stems[q]) - step);
                if (best < 0 || distance < best) {
                    best = distance;
                    grace.voice = m.stems[q].voice;
                }
            }
        }
    }
}

// Once a measure's voices are known its stems say so: each takes its lane's voice, and its beam
// nibbles follow the beam groups of its lane (a stem marked when they changed). `stems` is given
// the stems as the beam groups see them (a buffer kept from measure to measure).
void writeStemBeamsAndVoices(const Measure& m, store::StaffBlockRef block, bool acrossBarLines,
                             std::vector<BeamLaneStem>& stems) {
    stems.assign(block ? m.stems.size() : 0, BeamLaneStem{});
    if (!block) return;
    for (std::size_t k = 0; k < m.stems.size(); ++k) {
        const StemInfo& info = m.stems[k];
        const store::StemRec st(block.record(info.recordOffset));
        BeamLaneStem& s = stems[k];
        s.recordOffset = info.recordOffset;
        s.lane = info.lane;
        s.grace = info.grace;
        s.hasNotes = !st.isRest();
        s.code = st.durationCode();
        s.flags = st.stemFlags();
        s.levels = st.beamLevels();
        s.cut = st.beamCut();
    }
    BuildLaneBeamGroups(stems);
    for (std::size_t k = 0; k < stems.size(); ++k) {
        const BeamLaneStem& s = stems[k];
        if (s.lane < 0) continue;
        const bool changed = SetStemBeamAndVoice(block, s.recordOffset, BeamsOfCode(s.code), s.nextBeams,
                                                 s.previousBeams, s.group != 0, m.stems[k].voice, acrossBarLines);
        if (changed && IsStemMarkingEnabled()) MarkStemForRelayout(block, s.recordOffset);
    }
}

}  // namespace

// The view option "Do Not Break": beam groups go on across bar lines.
bool keepsBeamsAcrossBarlines() {
    constexpr std::uint16_t kKeepBeamsAcrossBarlines = 0x80;
    return (platform::programSettings().enfView.u16(0) & kKeepBeamsAcrossBarlines) != 0;
}

namespace {

// A staff whose beam records had to change is read again from its start, at most this many
// more times; the last reading leaves the records as they are.
constexpr int kMaxBeamRereads = 5;

// The most columns a measure and stems a column may hold, beyond which it is not played.
bool tooCrowdedToPlay(const Measure& m) {
    return m.columns.size() > kMaxColumns || std::any_of(m.columns.begin(), m.columns.end(), [](const ColumnInfo& c) {
               return c.endStem - c.firstStem > kMaxStemsInColumn;
           });
}

// One reading of row kWalkRow's staff, record by record: the measure, column and stem being
// filled and what the walk carries from one to the next. Closing a measure may rewrite its beam
// records; when that moved the block (`reread`) the reading stops, and the staff is read again.
struct StaffReading {
    StaffReading(store::ScoreContext& ctx, int staffIndex, const StaffState& carried, const PlaybackOptions& options,
                 int rereads);

    // The staff's measures into `out`; false when the staff must be read again.
    bool readRecords();

    store::ScoreContext& ctx;
    const PlaybackOptions& options;
    const int rereads;
    StaffMeasures out;
    bool reread = false;  // beam records moved the offsets after the measure just read
    StaffState state;
    AccidentalState accidentals{};
    // Closing a measure may rewrite its beam records, which can grow the block and move it: no
    // pointer into it is kept across that (closeMeasure fetches it anew and the walk stops).
    store::StaffBlockRef block;
    const bool acrossBarLines;
    std::vector<BeamLaneStem> beams;
    const int voiceLimit;
    model::MeasureLanes lanes;
    std::vector<model::LaneStem> columnShapes;
    Measure* measure = nullptr;
    StemInfo* stem = nullptr;
    bool inGrace = false;
    bool columnOpen = false;  // the last column of the measure still takes stems
    // What each voice is under at the open column, taken at its first stem: its stems learn their
    // voices only once the column is placed, after the records that follow them were read.
    VoiceRun columnRuns[4];
    bool runsTaken = false;
    bool measureClosed = false;
    int recordsInMeasure = 0;
    int tupletShown = 0, tupletInTimeOf = 0;
    int arpeggio = -1;  // the arpeggio of the open column
    // A sforzato or sforzando gives the notes after it the sforzato velocity, up to the next
    // column once a note has had it.
    bool sforzatoPending = false, sforzatoApplied = false;

private:
    void openMeasure(int offset, bool atBarLine);
    void endMeasureAtBarLine(std::uint8_t* rec, bool lastWasSignature);
    void closeMeasure();
    void refuseMeasure();
    bool rewriteBeamRecords();
    void openColumn(int offset, std::uint8_t* rec, bool grace);
    void settleColumn();
    void playUnderVoiceRun(StemInfo& st);
    void timeMarksAt(std::size_t firstStem, std::int64_t start);
    void readStem(int offset, std::uint8_t* rec);
    void takeVoiceRuns();
    void settleStem();
    void readNote(int offset, std::uint8_t* rec);
    void readMeasureRecord(int offset, std::uint8_t* rec, store::TagWord tag);
    void readSignature(int offset, std::uint8_t* rec, store::TagWord tag);
    void readArpeggio(int offset);
    void readRepeatMark(std::uint8_t* rec);
    void readLine(std::uint8_t* rec, store::TagWord tag);
    void closeSlurs(int mask);
};

StaffReading::StaffReading(store::ScoreContext& ctx, int staffIndex, const StaffState& carried,
                           const PlaybackOptions& options, int rereads)
    : ctx(ctx),
      options(options),
      rereads(rereads),
      state(carried),
      block(store::CurrentStaffBlock(ctx, kWalkRow)),
      acrossBarLines(keepsBeamsAcrossBarlines()),
      voiceLimit(voiceLimitOf(ctx)),
      lanes(voiceLimit) {
    out.measures.reserve(8);  // a usual staff's measures, without moving them as they come
    const store::StaffLayoutEntryRef entry = StaffLayoutEntryOf(ctx, kWalkRow, staffIndex);
    out.layoutIndex = entry ? entry.partStaffRef() : staffIndex;
}

// The records are read from the staff block as the row would step through them, but without
// moving its cursor: nothing below looks at it.
bool StaffReading::readRecords() {
    bool afterSignature = false;  // the record before is a clef, key or time signature
    for (int offset = block ? 0 : -1; offset >= 0; offset = store::streams::nextRecord(block, offset)) {
        std::uint8_t* rec = block.record(offset);
        const store::TagWord tag = store::loadTag(rec);
        const bool lastWasSignature = std::exchange(
            afterSignature, tag == store::tagWord("clef") || tag == store::tagWord("kysg") || tag == store::tagWord("tmsg"));
        if (tag == store::tagWord("sbeg") || tag == store::tagWord("barl")) {
            const bool atBarLine = tag == store::tagWord("barl");
            if (atBarLine) endMeasureAtBarLine(rec, lastWasSignature);
            openMeasure(offset, atBarLine);
            if (reread) break;
        } else if (tag == store::tagWord("send")) {
            closeMeasure();
            if (reread) break;
            out.sendOffset = offset;
            if (measure) measure->endsAtStaffEnd = true;
            break;
        } else if (measure) {
            ++recordsInMeasure;
            readMeasureRecord(offset, rec, tag);
        }
    }
    if (!reread) closeMeasure();
    return !reread;
}

// ---- measures ----

void StaffReading::openMeasure(int offset, bool atBarLine) {
    closeMeasure();
    if (reread) return;
    out.measures.emplace_back();
    measure = &out.measures.back();
    // Room for a usual measure at once, instead of growing (and moving the stems) step by step.
    measure->stems.reserve(16);
    measure->notes.reserve(32);
    measure->columns.reserve(16);
    measure->startOffset = offset;
    measure->startsAtBarLine = atBarLine;
    measure->opensStaff = !atBarLine || store::OpensStaff(block, offset);
    measure->state = state;
    if (lanes.overflow()) NoteVoiceOverflow();
    lanes = model::MeasureLanes(voiceLimit);
    accidentals.fill(0);
    recordsInMeasure = 0;
    measureClosed = false;
}

// What the bar line at `rec` tells of the measure it closes.
void StaffReading::endMeasureAtBarLine(std::uint8_t* rec, bool lastWasSignature) {
    if (!measure) return;
    const int style = store::BarLineRec(rec).style();
    measure->endsAtSectionLine = isSectionLine(style);
    if (!measure->hasStems && lastWasSignature && store::BarLineStartsRepeat(style)) measure->signaturesBeforeRepeat = true;
}

// Marks after the last column of a measure sound at its end; then grace notes and swing are
// timed.
void StaffReading::closeMeasure() {
    if (!measure || measureClosed) return;
    measureClosed = true;
    settleColumn();
    if (tooCrowdedToPlay(*measure)) {
        refuseMeasure();
        return;
    }
    for (MarkInfo& mk : measure->marks)
        if (mk.start < 0) mk.start = measure->contentUnits;
    for (StateChange& c : measure->changes)
        if (c.at.start < 0) c.at.start = measure->contentUnits;
    voiceGraceRuns(*measure);
    writeStemBeamsAndVoices(*measure, block, acrossBarLines, beams);
    if (rewriteBeamRecords()) return;
    // The insert tone sounds once: the reading that emits the note takes its mark.
    for (const NoteInfo& n : measure->notes)
        if (n.soundNow) {
            const store::NoteRec note(block.record(n.recordOffset));
            note.setToneByte(std::uint8_t(note.toneByte() & ~1));
        }
    if (options.swing) applySwing(*measure);
    timeGraceNotes(*measure, state.tailRoom, options);
    std::int64_t last = -1;
    for (const ColumnInfo& c : measure->columns)
        if (!c.grace && c.endStem > c.firstStem) last = std::max(last, c.start);
    if (last >= 0) state.tailRoom = measure->contentUnits - last;
    else if (measure->hasStems) state.tailRoom = -1;
}

// A measure beyond the columns or stems a measure plays keeps no music: it lasts its time
// signature, and the staff goes on.
void StaffReading::refuseMeasure() {
    measure->refused = true;
    measure->hasStems = measure->crossStaffNotes = false;
    measure->contentUnits = 0;
    measure->stems.clear();
    measure->notes.clear();
    measure->columns.clear();
    measure->marks.clear();
    measure->arpeggios.clear();
    for (StateChange& c : measure->changes) c.at.start = 0;
    state.tailRoom = -1;
}

// The measure's beam records as its lanes group them, unless the staff was read too often
// already: true when that moved the block, and the reading stops.
bool StaffReading::rewriteBeamRecords() {
    if (rereads >= kMaxBeamRereads) return false;
    const bool moved = WriteLaneBeamRecords(ctx, kWalkRow, beams);
    // An insertion that grew the block and then failed moved it all the same.
    const store::StaffBlockRef now = store::CurrentStaffBlock(ctx, kWalkRow);
    reread = moved || now.data() != block.data();
    block = now;
    return reread;
}

// ---- columns ----

void StaffReading::openColumn(int offset, std::uint8_t* rec, bool grace) {
    settleColumn();
    arpeggio = -1;
    if (sforzatoApplied) sforzatoPending = sforzatoApplied = false;
    inGrace = grace;
    const store::ColumnRec column(rec);
    ColumnInfo col;
    col.recordOffset = offset;
    col.x = column.anchorX();
    const store::ShortRect box = column.box();
    col.span = {box.left, box.right};
    col.grace = inGrace;
    if (!inGrace) col.textKey = column.textKey();
    col.firstStem = col.endStem = measure->stems.size();
    measure->columns.push_back(col);
    columnOpen = true;
    runsTaken = false;
}

// The stems of the column being read start together: the lanes find which voice each goes on
// with and so when the column starts. Grace columns take no time until the grace timing places
// them.
void StaffReading::settleColumn() {
    settleStem();
    if (!measure || !columnOpen) return;
    columnOpen = false;
    ColumnInfo& col = measure->columns.back();
    col.endStem = measure->stems.size();
    if (col.endStem == col.firstStem) return;
    columnShapes.clear();
    for (std::size_t k = col.firstStem; k < col.endStem; ++k) {
        StemInfo& st = measure->stems[k];
        st.shape.duration = st.wholeMeasure ? kWholeUnits * state.numerator / std::max(1, state.denominator) : st.duration;
        st.shape.wholeMeasure = st.wholeMeasure;
        st.shape.hasNotes = st.hasNotes();
        columnShapes.push_back(st.shape);
    }
    std::int64_t start = 0;
    // A column of more stems than lanes is refused with its measure.
    if (!lanes.placeColumn(columnShapes, col.grace, start, col.x, col.span)) return;
    col.start = start;
    for (std::size_t k = col.firstStem; k < col.endStem; ++k) {
        StemInfo& st = measure->stems[k];
        st.start = start;
        st.lane = columnShapes[k - col.firstStem].lane;
        // A voice is a lane: four voices play, lanes beyond them share their channels.
        st.voice = st.lane % 4;
        if (!st.grace) playUnderVoiceRun(st);
    }
    measure->contentUnits = std::max(measure->contentUnits, lanes.contentEnd());
    if (!col.grace) timeMarksAt(col.firstStem, start);
}

// A stem placed in its voice plays as that voice was at the column: under its trill, with the
// legato of its slurs.
void StaffReading::playUnderVoiceRun(StemInfo& st) {
    VoiceRun& run = columnRuns[st.voice];
    if (!options.removeArticulations && run.trillOpen) {
        st.trill = run.trillStarted ? 2 : 1;
        run.trillStarted = true;
        st.trillSetting = run.trillSetting;
        st.ornamentAccidental = run.trillAccidental;
        if (state.trillOpen[st.voice] && state.trillCount[st.voice] == run.trillCount)
            state.trillStarted[st.voice] = true;
    }
    // Notes emitted plain (for notation programs) take no slur legato either.
    if (run.slurred && st.legatoPercent == 0 && !options.removeArticulations) st.legatoPercent = run.legato;
}

// The marks and the clefs and keys read before the column's first stem sound as it starts.
void StaffReading::timeMarksAt(std::size_t firstStem, std::int64_t start) {
    for (MarkInfo& mk : measure->marks)
        if (mk.start < 0 && mk.stemsBefore <= firstStem) mk.start = start;
    for (StateChange& c : measure->changes)
        if (c.at.start < 0 && c.at.stemsBefore <= firstStem) c.at.start = start;
}

// ---- stems and notes ----

void StaffReading::readStem(int offset, std::uint8_t* rec) {
    settleStem();
    if (!columnOpen) return;
    store::StemRec st(rec);
    measure->stems.emplace_back();
    stem = &measure->stems.back();
    stem->recordOffset = offset;
    stem->voice = st.voice();
    stem->up = st.stemFlags() & store::StemRec::kUp;
    stem->column = measure->columns.size() - 1;
    stem->firstNote = stem->endNote = measure->notes.size();
    stem->grace = inGrace;
    stem->code = st.durationCode();
    stem->dots = st.dots();
    stem->clef = state.clef;
    stem->keySignature = state.key;
    measure->hasStems = true;
    const std::int64_t signature = kWholeUnits * state.numerator / std::max(1, state.denominator);
    if (st.isMultiMeasureRest()) {
        stem->duration = signature * std::max(1, st.multiMeasureCount());
        measure->measureCount = std::max(1, st.multiMeasureCount());
    } else if (st.isRest() && model::wholeMeasureRest(st.durationCode(), state.numerator, state.denominator)) {
        stem->wholeMeasure = true;
    } else {
        stem->duration = stemUnits(st);
    }
    if (inGrace) stem->duration = std::max<std::int64_t>(1, stem->duration / 4);
    readPerformance(st, *stem, options);
    model::readLaneShape(st, stem->shape, block.staffHeight() / 4);
    if (st.underArpeggio() && !options.removeArticulations) stem->arpeggio = arpeggio;
    if (!runsTaken) takeVoiceRuns();
}

// What each voice is under as the open column's first stem is read.
void StaffReading::takeVoiceRuns() {
    runsTaken = true;
    for (int v = 0; v < 4; ++v) {
        VoiceRun& run = columnRuns[v];
        run.trillOpen = state.trillOpen[v];
        run.trillStarted = state.trillStarted[v];
        run.trillSetting = state.trillSetting[v];
        run.trillAccidental = state.trillAccidental[v];
        run.trillCount = state.trillCount[v];
        run.slurred = state.slurDepth[v] > 0;
        if (run.slurred) run.legato = state.slurLegato[v][std::min(state.slurDepth[v], 4) - 1];
    }
}

// Tuplets are attachments after their stems: the stem's duration is settled when the next stem
// or column begins.
void StaffReading::settleStem() {
    if (!stem) return;
    if (tupletShown > 0 && tupletInTimeOf > 0) {
        stem->duration = (stem->duration * tupletInTimeOf + tupletShown / 2) / tupletShown;
        stem->tuplet = true;
    }
    tupletShown = tupletInTimeOf = 0;
    stem = nullptr;
}

void StaffReading::readNote(int offset, std::uint8_t* rec) {
    if (!stem) return;
    store::NoteRec n(rec);
    NoteInfo note;
    note.recordOffset = offset;
    note.step = n.step();
    note.otherStaff = n.placement() & store::NoteRec::kInStaffBelow   ? 1
                      : n.placement() & store::NoteRec::kInStaffAbove ? -1
                                                                      : 0;
    note.accidental = n.accidentalCode();
    if (note.otherStaff != 0) {
        measure->crossStaffNotes = true;
        AccidentalState scratch{};
        note.key = MidiKeyOfNote(n.step(), state.clef, note.accidental, scratch, state.key);
    } else {
        note.key = MidiKeyOfNote(n.step(), state.clef, n.accidentalCode(), accidentals, state.key);
    }
    // Byte 14 is the notated velocity; byte 13 is what the last creation played (a hairpin
    // rewrites it), so reading it back would apply the hairpin twice.
    note.velocity = n.velocity() ? n.velocity() : kVelocityNeutral;
    if (sforzatoPending) {
        note.velocity = store::DynamicVelocity(kSforzando);
        note.sforzato = sforzatoApplied = true;
    }
    note.soundNow = (n.toneByte() & 1) != 0;
    note.tiedFromPrevious = (n.tieBits() & store::NoteRec::kTieEnds) != 0;
    note.startsTie = (n.tieBits() & store::NoteRec::kTieStarts) != 0;
    measure->notes.push_back(note);
    stem->endNote = measure->notes.size();
    // A note that starts a tie keeps its full value.
    if (note.startsTie) stem->staccatoPercent = 0;
}

// ---- the records between a measure's bar lines ----

void StaffReading::readMeasureRecord(int offset, std::uint8_t* rec, store::TagWord tag) {
    using store::tagWord;
    if (tag == tagWord("clef") || tag == tagWord("kysg") || tag == tagWord("tmsg")) {
        readSignature(offset, rec, tag);
    } else if (tag == tagWord("vrte") || tag == tagWord("grcn")) {
        openColumn(offset, rec, tag == tagWord("grcn"));
    } else if (tag == tagWord("arpg")) {
        readArpeggio(offset);
    } else if (tag == tagWord("stem")) {
        readStem(offset, rec);
    } else if (tag == tagWord("not~")) {
        readNote(offset, rec);
    } else if (tag == tagWord("beam")) {
        if (stem) stem->beamGroup = store::BeamRec(rec).linkId() | 0x10000;
    } else if (tag == tagWord("bea~")) {
        if (stem) stem->beamGroup = store::BeamContRec(rec).linkId() | 0x10000;
    } else if (tag == tagWord("dyns") &&
               (store::DynamicRec(rec).code() == kSforzato || store::DynamicRec(rec).code() == kSforzando)) {
        // An accent of the notes after it, not a new level for the rest of the piece.
        sforzatoPending = true;
        sforzatoApplied = false;
    } else if (tag == tagWord("dyns") || tag == tagWord("pedl") || tag == tagWord("pedd") || tag == tagWord("ped^") ||
               tag == tagWord("temk") || tag == tagWord("temp") || tag == tagWord("dyna") || tag == tagWord("dyn-") ||
               tag == tagWord("cres") || tag == tagWord("cre^")) {
        measure->marks.push_back({offset, -1, measure->stems.size()});
    } else if (tag == tagWord("repe")) {
        readRepeatMark(rec);
    } else if (tag == tagWord("tril") || tag == tagWord("tri-") || tag == tagWord("slur") || tag == tagWord("slu-")) {
        readLine(rec, tag);
    } else if (tag == tagWord("tupl")) {
        const store::TupletRec t(rec);
        tupletShown = t.shownNumber();
        tupletInTimeOf = t.inTimeOf();
        if (stem) stem->shape.tuplets.push_back({t.linkId(), true, t.stemCount() <= 1});
    } else if (tag == tagWord("tup~")) {
        const store::TupletContRec t(rec);
        tupletShown = t.shownNumber();
        tupletInTimeOf = t.inTimeOf();
        if (stem) stem->shape.tuplets.push_back({t.linkId(), false, t.stemIndex() + 1 >= t.stemCount()});
    }
}

// A clef, key or time signature: what the staff plays in from here. Before the measure's first
// stem it is the measure's own.
void StaffReading::readSignature(int offset, std::uint8_t* rec, store::TagWord tag) {
    if (tag == store::tagWord("clef")) {
        state.clef = clefOf(rec);
        if (!measure->hasStems) measure->state.clef = state.clef;
        measure->changes.push_back({{offset, -1, measure->stems.size()}, state.clef, state.key});
    } else if (tag == store::tagWord("kysg")) {
        store::KeySigRec k(rec);
        const int count = std::min<int>(k.count(), 7);
        state.key = k.kind() == store::KeySigRec::kSharps ? count : -count;
        if (!measure->hasStems) {
            measure->state.key = state.key;
            measure->keyChanged = true;
        }
        measure->changes.push_back({{offset, -1, measure->stems.size()}, state.clef, state.key});
    } else {
        store::TimeSigRec t(rec);
        state.numerator = t.isSymbol() ? (t.isCommonTime() ? 4 : 2) : t.numerator();
        state.denominator = t.isSymbol() ? (t.isCommonTime() ? 4 : 2) : std::max<int>(1, t.denominator());
        if (state.numerator <= 0) state.numerator = state.denominator;
        if (!measure->hasStems) {
            measure->state.numerator = state.numerator;
            measure->state.denominator = state.denominator;
            measure->timeChanged = true;
        }
    }
}

// It stands after its column's record: the notes under it are that column's.
void StaffReading::readArpeggio(int offset) {
    if (!columnOpen) return;
    store::ArpeggioNoteList list;
    list.columnOffset = measure->columns.back().recordOffset;
    list.arpeggioOffset = offset;
    if (store::CollectArpeggioNotes(list, ctx, kWalkRow) > 1 && list.spread > 0) {
        measure->arpeggios.push_back(list);
        arpeggio = static_cast<int>(measure->arpeggios.size()) - 1;
    }
}

void StaffReading::readRepeatMark(std::uint8_t* rec) {
    const int code = store::RepeatMarkRec(rec).code();
    if (code == store::RepeatMarkRec::kRepeatLastMeasure) {
        measure->repeatLast = true;
        measure->startMarks |= 0x8;
    } else if (recordsInMeasure == 1) {
        measure->startMarks |= store::RepeatMarkNavigationBits(code);
    } else {
        measure->endMarks |= store::RepeatMarkNavigationBits(code);
    }
}

// The start or end of a trill or a slur over the voices it names.
void StaffReading::readLine(std::uint8_t* rec, store::TagWord tag) {
    if (tag == store::tagWord("tril")) {
        store::TrillRec t(rec);
        const int mask = voiceMaskOf(t.voice());
        for (int v = 0; v < 4; ++v) {
            if (!(mask >> v & 1)) continue;
            state.trillOpen[v] = true;
            state.trillStarted[v] = false;
            ++state.trillCount[v];
            state.trillSetting[v] = t.playback();
            state.trillAccidental[v] = trillAccidental(t.style());
        }
    } else if (tag == store::tagWord("tri-")) {
        const int mask = voiceMaskOf(store::TrillRec(rec).voice());
        for (int v = 0; v < 4; ++v)
            if (mask >> v & 1) state.trillOpen[v] = state.trillStarted[v] = false;
    } else if (tag == store::tagWord("slur")) {
        const store::SlurRec slur(rec);
        const int value = slur.playbackByte() & 0x80 ? 0 : slur.playbackByte();
        // The voice's low byte: -1 reads as 255, all voices.
        const int mask = voiceMaskOf(std::uint8_t(slur.voice()));
        for (int v = 0; v < 4; ++v) {
            if (!(mask >> v & 1)) continue;
            if (state.slurDepth[v] < 4) state.slurLegato[v][state.slurDepth[v]] = value;
            ++state.slurDepth[v];
        }
    } else {
        closeSlurs(voiceMaskOf(std::uint8_t(store::SlurContRec(rec).voice())));
    }
}

void StaffReading::closeSlurs(int mask) {
    for (int v = 0; v < 4; ++v) {
        if (!(mask >> v & 1)) continue;
        if (state.slurDepth[v] > 0) --state.slurDepth[v];
        // The column of the slur's last note plays as the slurs left open: its note is
        // released, not carried over into the next.
        if (runsTaken) {
            VoiceRun& run = columnRuns[v];
            run.slurred = state.slurDepth[v] > 0;
            run.legato = run.slurred ? state.slurLegato[v][std::min(state.slurDepth[v], 4) - 1] : 0;
        }
    }
}

}  // namespace

// Reads the measures of row kWalkRow's staff, the state carried in from the staff before it.
StaffMeasures readStaff(store::ScoreContext& ctx, int staffIndex, StaffState& carried, const PlaybackOptions& options,
                        int rereads) {
    StaffReading reading(ctx, staffIndex, carried, options, rereads);
    if (!reading.readRecords()) {
        // The staff block may have moved and its offsets did: everything read goes (the state
        // carried in is taken only at the end).
        StaffMeasures again = readStaff(ctx, staffIndex, carried, options, rereads + 1);
        again.beamsRewritten = true;
        return again;
    }
    if (reading.lanes.overflow()) NoteVoiceOverflow();
    RelayoutMarkedStems(ctx, kWalkRow);
    for (Measure& m : reading.out.measures)
        m.signatureUnits = kWholeUnits * m.state.numerator / std::max(1, m.state.denominator);
    carried = reading.state;
    return std::move(reading.out);
}

// Heads drawn in a neighbouring staff sound in the clef and key that staff has at their time;
// of the accidentals only their own counts, not those met earlier in either staff's measure.
void settleCrossStaffNotes(std::vector<StaffMeasures>& staves) {
    for (std::size_t s = 0; s < staves.size(); ++s)
        for (std::size_t i = 0; i < staves[s].measures.size(); ++i) {
            Measure& m = staves[s].measures[i];
            if (!m.crossStaffNotes) continue;
            for (StemInfo& st : m.stems)
                for (NoteInfo& n : m.notesOf(st)) {
                    const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(s) + n.otherStaff;
                    if (n.otherStaff == 0 || o < 0 || o >= static_cast<std::ptrdiff_t>(staves.size())) continue;
                    const StaffMeasures& other = staves[static_cast<std::size_t>(o)];
                    if (i >= other.measures.size()) continue;
                    const Measure& there = other.measures[i];
                    int clef = there.state.clef, key = there.state.key;
                    for (const StateChange& c : there.changes)
                        if (c.at.start <= st.start) {
                            clef = c.clef;
                            key = c.key;
                        }
                    AccidentalState scratch{};
                    n.key = MidiKeyOfNote(n.step, clef, n.accidental, scratch, key);
                }
        }
}

}  // namespace conversion::creation
