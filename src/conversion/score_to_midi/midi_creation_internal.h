// The pieces of the score-to-MIDI creation that its files share, for this folder only: the
// measures of a staff as they are read (columns, stems, notes, marks and the state carried along
// the staff), a system's measure lengths, and the walk that makes a measure's events. The
// creation makes the whole MIDI with them; the patch makes some measures again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "conversion/score_to_midi/beam_groups.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "conversion/score_to_midi/midi_emission.h"
#include "conversion/score_to_midi/midi_ornaments.h"
#include "conversion/score_to_midi/playback_options.h"
#include "model/beam_passes.h"
#include "model/layout/entry_points.h"
#include "model/measure_lanes.h"
#include "model/model_hooks.h"
#include "model/score_model.h"
#include "store/column_records.h"
#include "store/record_view.h"
#include "store/score_header.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/staff_line_walks.h"
#include "store/staff_records.h"

namespace conversion::creation {

using store::kWalkRow;
// Times inside a measure count 210ths of a tick, so triplets, quintuplets and septuplets of any
// value fall on whole units; an event lands on tick (t + 105) / 210.
inline constexpr std::int64_t kUnit = 210;
inline constexpr std::int64_t kWholeUnits = std::int64_t{kTicksPerWhole} * kUnit;

// Grace notes before the beat may lie before their measure's start: negative times round the
// same way as positive ones.
inline std::int32_t ticksOf(std::int64_t units) {
    if (units < 0) return -static_cast<std::int32_t>((-units + kUnit / 2) / kUnit);
    return static_cast<std::int32_t>((units + kUnit / 2) / kUnit);
}

struct NoteInfo {
    int recordOffset = 0;
    int key = 60;
    int step = 128;
    int velocity = 85;
    bool tiedFromPrevious = false;
    bool startsTie = false;
    bool sforzato = false;  // plays at the sforzato velocity, which nothing rewrites
    bool soundNow = false;  // entered with the insert tone on: sounded at once when emitted
    // A head drawn in the staff below (1) or above (-1) takes that staff's clef and key; its key
    // is settled once the whole system has been read.
    int otherStaff = 0;
    int accidental = 0;
};

struct StemInfo {
    int recordOffset = 0;
    int voice = 0;  // the voice it plays in: its lane's, once the lanes have placed it
    bool up = false;  // its stem stands right of its heads
    std::size_t column = 0;
    std::int64_t start = 0;     // units from the start of the measure (negative: before it)
    std::int64_t duration = 0;  // units
    bool wholeMeasure = false;
    bool grace = false;
    bool dropped = false;        // a grace note with no note after it in its measure
    bool cutsBefore = false;     // a grace note before the beat: the note before it ends where it starts
    bool tuplet = false;
    int code = 0;
    int dots = 0;
    int beamGroup = 0;
    int clef = 1;
    int keySignature = 0;
    // How it is performed.
    int staccatoPercent = 0;
    int legatoPercent = 0;
    int accentPercent = 0;
    Ornament ornament = Ornament::None;
    int ornamentAccidental = 0;
    int tremolo = 0;
    int trillSetting = 0;
    int trill = 0;  // 1 the trill starts on this stem, 2 it goes on over it
    int glissando = 0;  // 1 start, 2 end
    bool fermata = false;
    int arpeggio = -1;  // the measure's arpeggio the stem is spread by
    int lane = 0;       // the voice lane it continues within its measure
    model::LaneStem shape;  // what the lanes are matched by
    // Its notes: [firstNote, endNote) of its measure's notes.
    std::size_t firstNote = 0;
    std::size_t endNote = 0;
    bool hasNotes() const { return endNote > firstNote; }
};

struct ColumnInfo {
    int recordOffset = 0;
    int x = 0;  // its place on the staff
    model::ColumnSpan span;  // its extent on the staff
    bool grace = false;
    int textKey = 0;
    std::int64_t start = 0;
    std::size_t firstStem = 0;
    std::size_t endStem = 0;
};

// The state carried from measure to measure along one staff.
struct StaffState {
    int clef = 1;
    int key = 0;
    int numerator = 4;
    int denominator = 4;
    // Units from the last sounding column of the previous measure to that measure's end; -1
    // before the first measure (grace notes there sound on the beat).
    std::int64_t tailRoom = -1;
    bool trillOpen[4] = {};
    bool trillStarted[4] = {};
    int trillCount[4] = {};
    int trillSetting[4] = {};
    int trillAccidental[4] = {};
    int slurDepth[4] = {};
    int slurLegato[4][4] = {};
    bool channelsSetUp = false;
    int voicesSetUp = 0;
};

// A single mark between the columns (dynamic, pedal, tempo, hairpin end): it sounds with the
// column that follows it.
struct MarkInfo {
    int recordOffset = 0;
    std::int64_t start = -1;  // units; -1 until its column is known
    std::size_t stemsBefore = 0;  // stems of the measure read before it
};

// A clef or key signature inside a measure: what it sets and, like a mark, when.
struct StateChange {
    MarkInfo at;
    int clef = 1;
    int key = 0;
};

struct Measure {
    int startOffset = 0;  // the 'sbeg' or 'barl' that starts it
    bool startsAtBarLine = false;
    bool opensStaff = false;  // starts at 'sbeg' or at a bar line standing right after it
    bool endsAtStaffEnd = false;
    bool endsAtSectionLine = false;  // the bar line closing it is more than one thin line
    // Only signatures before a repeat start that stands right after them: a change of signature set
    // between a repeat's closing and opening bar lines, which the measure numbering counts as no
    // measure of its own.
    bool signaturesBeforeRepeat = false;
    bool hasStems = false;
    std::int64_t contentUnits = 0;  // how far the voices got
    std::int64_t signatureUnits = kWholeUnits;
    StaffState state;               // in force at its start
    bool timeChanged = false;
    bool keyChanged = false;
    int startMarks = 0;  // navigation marks right after its start bar line
    int endMarks = 0;    // navigation marks later in the measure
    int measureCount = 1;
    bool repeatLast = false;
    std::vector<StemInfo> stems;
    std::vector<NoteInfo> notes;  // of all its stems, stem by stem: one allocation, not one a stem
    std::vector<ColumnInfo> columns;
    std::vector<MarkInfo> marks;
    std::vector<StateChange> changes;
    bool crossStaffNotes = false;
    bool refused = false;  // too many columns or stems to play
    std::vector<store::ArpeggioNoteList> arpeggios;

    std::span<const NoteInfo> notesOf(const StemInfo& st) const {
        return std::span<const NoteInfo>(notes).subspan(st.firstNote, st.endNote - st.firstNote);
    }
    std::span<NoteInfo> notesOf(const StemInfo& st) {
        return std::span<NoteInfo>(notes).subspan(st.firstNote, st.endNote - st.firstNote);
    }
};

struct StaffMeasures {
    int layoutIndex = 0;
    int sendOffset = 0;
    bool beamsRewritten = false;  // beam records were inserted or removed while it was read
    std::vector<Measure> measures;
};

// The link id of a measure's link event, held by the record the link stands on: the 'sbeg' or
// 'barl' that starts the measure, or the staff's 'send'.
inline std::uint16_t measureLinkIdOf(const std::uint8_t* rec) {
    std::uint8_t* p = const_cast<std::uint8_t*>(rec);
    if (store::loadTag(p) == store::tagWord("barl")) return store::BarLineRec(p).linkId();
    return store::StaffFrameRec(p).linkId();
}
inline void setMeasureLinkId(std::uint8_t* rec, std::uint16_t id) {
    if (store::loadTag(rec) == store::tagWord("barl")) store::BarLineRec(rec).setLinkId(id);
    else store::StaffFrameRec(rec).setLinkId(id);
}

// The voices a line record names: 0-3 one voice, anything else all four.
inline int voiceMaskOf(int voice) { return voice >= 0 && voice <= 3 ? 1 << voice : 0xF; }

// A measure's length and the meter it plays in.
struct MeasureLength {
    std::int64_t units = 0;
    int numerator = 4;
    int power = 2;
    bool meterChanged = false;  // the played meter differs from the notated one
    // Short of its time signature and rounded up to whole beats: a bar line closes it, its notes
    // last less than the signature, and no lock or whole rest fills it.
    bool shortRounded = false;
    bool endsAtSectionLine = false;
    std::int64_t content = 0;
    std::int64_t signature = 0;
};

// A system's measures: where each starts, its length and the navigation marks of each bar line.
struct SystemMeasures {
    std::size_t count = 0;
    std::vector<std::int64_t> starts;  // count + 1 entries, the last the system's end
    std::vector<MeasureLength> lengths;
    std::vector<int> marks;  // per bar line
    bool jumpsAtEnd = false;
};

// staff_reading.cpp: a staff's measures as the creation reads them.
bool keepsBeamsAcrossBarlines();
StaffMeasures readStaff(store::ScoreContext& ctx, int staffIndex, StaffState& carried, const PlaybackOptions& options,
                        int rereads = 0);
void settleCrossStaffNotes(std::vector<StaffMeasures>& staves);

// Beams kept across bar lines (the view option "Do Not Break"): groups that an edit cut at a bar
// line while the option was off are joined again before their staff is played, as the score
// shows them. The document's engine does the join; a score without one gets an engine of its own
// for the walk, made without the document's controller pane and tempo buffer.
class CrossBarBeams {
public:
    explicit CrossBarBeams(store::ScoreContext& ctx) : m_ctx(ctx), m_on(keepsBeamsAcrossBarlines()) {}
    bool on() const { return m_on; }
    // Joins the groups of row kWalkRow's staff; true when records changed.
    bool join() {
        if (!m_on || !hasCutBeams()) return false;
        model::ScoreModel* engine = model::FindScoreModel(&m_ctx);
        if (!engine || engine->GetContext() != &m_ctx) {
            if (!m_own) {
                model::ModelHooks* previous = model::installModelHooks(nullptr);
                m_own = std::make_unique<model::ScoreModel>(m_ctx.owner, &m_ctx);
                model::installModelHooks(previous);
            }
            engine = m_own.get();
        }
        if (!model::JoinBeamsAcrossBarlines(*engine, kWalkRow)) return false;
        RelayoutBeamedColumns(m_ctx, kWalkRow, *engine);
        return true;
    }

private:
    // A stem whose beam leaves across a bar line.
    bool hasCutBeams() {
        for (std::uint8_t* rec = store::FirstRecord(m_ctx, kWalkRow); rec; rec = store::NextRecord(m_ctx, kWalkRow))
            if (store::loadTag(rec) == store::tagWord("stem") && (store::StemRec(rec).beamCut() & 0x0F)) return true;
        return false;
    }
    store::ScoreContext& m_ctx;
    bool m_on = false;
    std::unique_ptr<model::ScoreModel> m_own;
};

// measure_timing.cpp: when the columns of a measure sound and how long a system's measures last.
// A bar line of more than one thin line (double, final, repeat): where an engraver ends or starts
// a section, and so may split a measure.
bool isSectionLine(int style);
void timeGraceNotes(Measure& m, std::int64_t tailRoom, const PlaybackOptions& options);
void applySwing(Measure& m);
MeasureLength measureLength(const std::vector<StaffMeasures>& staves, std::size_t i, std::int64_t previous,
                            const PlaybackOptions& options, bool asPrinted = false);
// `nextOpensAtSectionLine`: the next system opens with a section line before its first note.
SystemMeasures planSystemMeasures(const std::vector<StaffMeasures>& staves, std::int64_t partTime,
                                  std::int64_t& previousLength, const PlaybackOptions& options,
                                  bool nextOpensAtSectionLine = false);
bool opensBeforeTheBeat(const Measure& m);
void writeMeasureTimes(std::uint8_t* area, const Measure& m, std::int64_t length, const MeasureLength& ml);

// What one walk over the score carries from staff to staff and system to system.
struct Walk {
    store::ScoreContext& ctx;
    const PlaybackOptions& options;
    MidiCreationResult made;
    struct Glissando {
        bool active = false;
        int key = 60;
        int velocity = 85;
        std::int32_t tick = 0;
        std::int32_t length = 0;
        std::uint16_t link = 0;
    };
    std::map<std::pair<int, int>, Glissando> glissandi;  // (layout index, voice)
    struct TrillKeys {
        int main = 60;
        int other = 62;
    };
    std::map<std::pair<int, int>, TrillKeys> trills;
    std::vector<std::int32_t> fermataTicks;
    int velocityMarkers = 0;  // span markers and ramps laid, which rewrite velocities at the end
};

// Where a measure's events go.
struct MeasurePlace {
    int part = 0;
    int layout = 0;
    midi::CMidiTrack* track = nullptr;  // the staff's track, found once for all its measures
    std::uint16_t link = 0;
    std::uint16_t endLink = 0;
    std::int32_t linkTick = 0;
    std::int64_t length = 0;  // units
    const int* entries = nullptr;
    const std::vector<store::ArpeggioNoteList>* arpeggios = nullptr;
};

// measure_events.cpp: the events of one measure.
void emitMeasureEvents(Walk& w, const MeasurePlace& at, const Measure& m, const std::uint8_t* area, const int* entries);

// A tempo the user set on the graphical tempo controller: the score keeps these points in its
// tempo block, 10 little-endian bytes each (measure, offset in ticks into it, beats per minute,
// flags).
struct UserTempo {
    int measure = 0;
    std::uint32_t offset = 0;
    int bpm = 0;
    bool played = false;
};

// midi_creation.cpp: the tempo controller's points.
std::vector<UserTempo> readUserTempi(store::ScoreContext& ctx);

}  // namespace conversion::creation
