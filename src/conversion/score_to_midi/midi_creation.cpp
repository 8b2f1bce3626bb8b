#include "conversion/score_to_midi/midi_creation.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

#include "conversion/midi_link/dynamic_ramp_event.h"
#include "conversion/midi_link/midi_link_table.h"
#include "conversion/midi_link/score_link_event.h"
#include "conversion/midi_link/span_marker_event.h"
#include "conversion/score_to_midi/beam_groups.h"
#include "conversion/score_to_midi/drum_track_source.h"
#include "conversion/score_to_midi/link_moves.h"
#include "conversion/score_to_midi/midi_emission.h"
#include "conversion/score_to_midi/midi_key.h"
#include "conversion/score_to_midi/midi_ornaments.h"
#include "conversion/score_to_midi/playback_options.h"
#include "conversion/score_to_midi/tempo_ramp_source.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/note_event.h"
#include "midi/player/midi_player.h"
#include "model/beam_passes.h"
#include "model/layout/entry_points.h"
#include "model/measure_lanes.h"
#include "model/model_hooks.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/byte_cursor.h"
#include "platform/memory_blocks.h"
#include "platform/progress.h"
#include "store/bar_lines.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/midi_sync.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/staff_line_walks.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"
#include "store/symbol_records.h"

namespace conversion {
namespace {

using store::kWalkRow;
// Times inside a measure count 210ths of a tick, so triplets, quintuplets and septuplets of any
// value fall on whole units; an event lands on tick (t + 105) / 210.
constexpr std::int64_t kUnit = 210;
constexpr std::int64_t kWholeUnits = std::int64_t{kTicksPerWhole} * kUnit;

// Grace notes before the beat may lie before their measure's start: negative times round the
// same way as positive ones.
std::int32_t ticksOf(std::int64_t units) {
    if (units < 0) return -static_cast<std::int32_t>((-units + kUnit / 2) / kUnit);
    return static_cast<std::int32_t>((units + kUnit / 2) / kUnit);
}

// Amounts of a mark whose record stores none (0, or bit 7 set): a staccato sounds half its value
// and an accent raises the velocity by a fifth.
constexpr int kDefaultStaccatoPercent = 50;
constexpr int kDefaultAccentPercent = 20;
// Dynamic codes of the sforzato and the sforzando; both play at the sforzando's velocity.
constexpr int kSforzato = 11;
constexpr int kSforzando = 12;
// Navigation marks that send playback elsewhere: D.C., D.S. and To Coda.
constexpr int kJumpMarks = 0x80 | 0x100 | 0x200;
// The most columns a measure and stems a column may hold: a measure beyond them is not played
// (it lasts its time signature) and the staff goes on.
constexpr std::size_t kMaxColumns = 64;
constexpr std::size_t kMaxStemsInColumn = 8;

struct NoteInfo {
    int recordOffset = 0;
    int key = 60;
    int step = 128;
    int velocity = 85;
    bool tiedFromPrevious = false;
    bool startsTie = false;
    bool sforzato = false;  // plays at the sforzato velocity, which nothing rewrites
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

struct ColumnInfo {
    int recordOffset = 0;
    int x = 0;  // its place on the staff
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

int clefOf(const std::uint8_t* rec) { return store::ClefRec(const_cast<std::uint8_t*>(rec)).clefCode(); }

// The link id of a measure's link event, held by the record the link stands on: the 'sbeg' or
// 'barl' that starts the measure, or the staff's 'send'.
std::uint16_t measureLinkIdOf(const std::uint8_t* rec) {
    std::uint8_t* p = const_cast<std::uint8_t*>(rec);
    if (store::loadTag(p) == store::tagWord("barl")) return store::BarLineRec(p).linkId();
    return store::StaffFrameRec(p).linkId();
}
void setMeasureLinkId(std::uint8_t* rec, std::uint16_t id) {
    if (store::loadTag(rec) == store::tagWord("barl")) store::BarLineRec(rec).setLinkId(id);
    else store::StaffFrameRec(rec).setLinkId(id);
}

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

// The voices a line record names: 0-3 one voice, anything else all four.
int voiceMaskOf(int voice) { return voice >= 0 && voice <= 3 ? 1 << voice : 0xF; }

// How the stem is played beyond its notes: articulations, ornaments, fermata, glissando.
void readPerformance(store::StemRec st, StemInfo& stem, const PlaybackOptions& options) {
    const int gliss = st.glissando();
    stem.glissando = gliss == 192 ? 2 : gliss == 128 ? 1 : 0;
    if (options.removeArticulations) return;
    if (st.staccato()) {
        const int amount = st.staccatoAmount();
        stem.staccatoPercent = amount == 0 || (amount & 0x80) ? kDefaultStaccatoPercent : amount;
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

// Grace runs of a measure: before the beat they end where their principal note starts, taking
// the time from the note before them (that note is cut); on the beat they start with the
// principal, which starts later. Either way the run is halved until it fits in half the room.
void timeGraceNotes(Measure& m, std::int64_t tailRoom, const PlaybackOptions& options) {
    std::vector<ColumnInfo>& cols = m.columns;
    auto columnLength = [&](const ColumnInfo& c) {
        std::int64_t d = 0;
        for (std::size_t k = c.firstStem; k < c.endStem; ++k) d = std::max(d, m.stems[k].duration);
        return d;
    };
    auto hasStems = [](const ColumnInfo& c) { return c.endStem > c.firstStem; };
    std::size_t a = 0;
    while (a < cols.size()) {
        if (!cols[a].grace || !hasStems(cols[a])) {
            ++a;
            continue;
        }
        std::size_t b = a;
        std::int64_t c = 0;
        while (b < cols.size() && (cols[b].grace || !hasStems(cols[b]))) {
            if (cols[b].grace) c += columnLength(cols[b]);
            ++b;
        }
        if (b == cols.size() || c <= 0) {
            // Grace notes before a bar line belong to no note of this measure.
            for (std::size_t k = a; k < b; ++k)
                for (std::size_t s = cols[k].firstStem; s < cols[k].endStem; ++s) m.stems[s].dropped = true;
            break;
        }
        ColumnInfo& principal = cols[b];
        const std::int64_t g = principal.start;
        std::int64_t before = -1;
        for (std::size_t k = a; k-- > 0;)
            if (!cols[k].grace && hasStems(cols[k])) {
                before = cols[k].start;
                break;
            }
        std::int64_t room = -1;
        if (before >= 0) room = g - before;
        else if (tailRoom > 0) room = g + tailRoom;
        int n = 0;
        if (options.graceBeforeTheBeat && room > 0) {
            while ((c >> n) * 2 > room && n < 30) ++n;
            std::int64_t t = g - (c >> n);
            for (std::size_t k = a; k < b; ++k) {
                if (!cols[k].grace) continue;
                const std::int64_t len = columnLength(cols[k]) >> n;
                cols[k].start = t;
                for (std::size_t s = cols[k].firstStem; s < cols[k].endStem; ++s) {
                    m.stems[s].start = t;
                    m.stems[s].duration = std::max<std::int64_t>(1, m.stems[s].duration >> n);
                    m.stems[s].cutsBefore = true;
                }
                t += len;
            }
        } else {
            std::int64_t earliest = -1;
            for (std::size_t s = principal.firstStem; s < principal.endStem; ++s)
                if (!m.stems[s].wholeMeasure && (earliest < 0 || m.stems[s].duration < earliest))
                    earliest = m.stems[s].duration;
            if (earliest <= 0) earliest = c * 2;
            while ((c >> n) * 2 > earliest && n < 30) ++n;
            const std::int64_t taken = c >> n;
            std::int64_t t = g;
            for (std::size_t k = a; k < b; ++k) {
                if (!cols[k].grace) continue;
                const std::int64_t len = columnLength(cols[k]) >> n;
                cols[k].start = t;
                for (std::size_t s = cols[k].firstStem; s < cols[k].endStem; ++s) {
                    m.stems[s].start = t;
                    m.stems[s].duration = std::max<std::int64_t>(1, m.stems[s].duration >> n);
                }
                t += len;
            }
            principal.start += taken;
            for (std::size_t s = principal.firstStem; s < principal.endStem; ++s) {
                m.stems[s].start += taken;
                if (!m.stems[s].wholeMeasure) m.stems[s].duration = std::max<std::int64_t>(1, m.stems[s].duration - taken);
            }
        }
        a = b + 1;
    }
}

// Swing: in each voice lane, beamed pairs of eighths (or a dotted eighth and a sixteenth) that follow
// each other play long-short; the second note's column starts later. A column whose voices ask
// for different shifts stays where it is.
void applySwing(Measure& m) {
    std::map<std::size_t, std::int64_t> shifts;
    std::vector<std::size_t> refused;
    struct Pair {
        std::size_t first, second;
        SwingPair swing;
    };
    std::vector<Pair> pairs;
    for (int lane = 0; lane < model::MeasureLanes::kLanes; ++lane) {
        std::vector<std::size_t> line;
        std::size_t lastColumn = static_cast<std::size_t>(-1);
        for (std::size_t k = 0; k < m.stems.size(); ++k) {
            const StemInfo& s = m.stems[k];
            if (s.lane != lane || s.grace || s.column == lastColumn) continue;
            line.push_back(k);
            lastColumn = s.column;
        }
        for (std::size_t i = 0; i + 1 < line.size();) {
            const StemInfo& s1 = m.stems[line[i]];
            const StemInfo& s2 = m.stems[line[i + 1]];
            SwingPair p;
            const bool ok = s1.hasNotes() && s2.hasNotes() && s1.beamGroup != 0 &&
                            s1.beamGroup == s2.beamGroup && !s1.tuplet && !s2.tuplet &&
                            s2.start == s1.start + s1.duration &&
                            SwingOf(s1.code, s1.dots, s2.code, s2.dots, s1.duration, s2.duration, &p);
            if (!ok) {
                ++i;
                continue;
            }
            auto [it, fresh] = shifts.emplace(s2.column, p.secondShift);
            if (!fresh && it->second != p.secondShift) refused.push_back(s2.column);
            pairs.push_back({line[i], line[i + 1], p});
            i += 2;
        }
    }
    for (std::size_t c : refused) shifts.erase(c);
    for (const Pair& p : pairs) {
        if (!shifts.count(m.stems[p.second].column)) continue;
        m.stems[p.first].duration = p.swing.firstLength;
        m.stems[p.second].duration = p.swing.secondLength;
    }
    for (const auto& [c, shift] : shifts) {
        ColumnInfo& col = m.columns[c];
        col.start += shift;
        for (std::size_t s = col.firstStem; s < col.endStem; ++s) m.stems[s].start += shift;
    }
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

// The view option "Do Not Break": beam groups go on across bar lines.
bool keepsBeamsAcrossBarlines() {
    constexpr std::uint16_t kKeepBeamsAcrossBarlines = 0x80;
    return (platform::programSettings().enfView.u16(0) & kKeepBeamsAcrossBarlines) != 0;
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

// A staff whose beam records had to change is read again from its start, at most this many
// more times; the last reading leaves the records as they are.
constexpr int kMaxBeamRereads = 5;

// Reads the measures of row kWalkRow's staff, the state carried in from the staff before it.
StaffMeasures readStaff(store::ScoreContext& ctx, int staffIndex, StaffState& carried, const PlaybackOptions& options,
                        int rereads = 0) {
    StaffMeasures out;
    bool reread = false;  // beam records moved the offsets after the measure just read
    out.measures.reserve(8);  // a usual staff's measures, without moving them as they come
    const store::StaffLayoutEntryRef entry = StaffLayoutEntryOf(ctx, kWalkRow, staffIndex);
    out.layoutIndex = entry ? entry.partStaffRef() : staffIndex;

    StaffState state = carried;
    AccidentalState accidentals{};
    const store::StaffBlockRef block = store::CurrentStaffBlock(ctx, kWalkRow);
    const bool acrossBarLines = keepsBeamsAcrossBarlines();
    std::vector<BeamLaneStem> beams;
    const int voiceLimit = voiceLimitOf(ctx);
    model::MeasureLanes lanes(voiceLimit);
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
    // Tuplets are attachments after their stems: the stem's duration is settled when the next
    // stem or column begins.
    auto settleStem = [&] {
        if (!stem) return;
        if (tupletShown > 0 && tupletInTimeOf > 0) {
            stem->duration = (stem->duration * tupletInTimeOf + tupletShown / 2) / tupletShown;
            stem->tuplet = true;
        }
        tupletShown = tupletInTimeOf = 0;
        stem = nullptr;
    };
    // The stems of the column being read start together: the lanes find which voice each goes
    // on with and so when the column starts. Grace columns take no time until the grace timing
    // places them.
    auto settleColumn = [&] {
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
        if (!lanes.placeColumn(columnShapes, col.grace, start, col.x)) return;
        col.start = start;
        for (std::size_t k = col.firstStem; k < col.endStem; ++k) {
            StemInfo& st = measure->stems[k];
            st.start = start;
            st.lane = columnShapes[k - col.firstStem].lane;
            // A voice is a lane: four voices play, lanes beyond them share their channels.
            st.voice = st.lane % 4;
            if (st.grace) continue;
            VoiceRun& run = columnRuns[st.voice];
            if (!options.removeArticulations && run.trillOpen) {
                st.trill = run.trillStarted ? 2 : 1;
                run.trillStarted = true;
                st.trillSetting = run.trillSetting;
                st.ornamentAccidental = run.trillAccidental;
                if (state.trillOpen[st.voice] && state.trillCount[st.voice] == run.trillCount)
                    state.trillStarted[st.voice] = true;
            }
            if (run.slurred && st.legatoPercent == 0) st.legatoPercent = run.legato;
        }
        measure->contentUnits = std::max(measure->contentUnits, lanes.contentEnd());
        if (!col.grace)
            for (MarkInfo& mk : measure->marks)
                if (mk.start < 0 && mk.stemsBefore <= col.firstStem) mk.start = start;
        if (!col.grace)
            for (StateChange& c : measure->changes)
                if (c.at.start < 0 && c.at.stemsBefore <= col.firstStem) c.at.start = start;
    };
    // Marks after the last column of a measure sound at its end; then grace notes and swing are
    // timed.
    auto closeMeasure = [&] {
        if (!measure || measureClosed) return;
        measureClosed = true;
        settleColumn();
        const bool crowded = measure->columns.size() > kMaxColumns ||
                             std::any_of(measure->columns.begin(), measure->columns.end(), [](const ColumnInfo& c) {
                                 return c.endStem - c.firstStem > kMaxStemsInColumn;
                             });
        if (crowded) {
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
            return;
        }
        for (MarkInfo& mk : measure->marks)
            if (mk.start < 0) mk.start = measure->contentUnits;
        for (StateChange& c : measure->changes)
            if (c.at.start < 0) c.at.start = measure->contentUnits;
        voiceGraceRuns(*measure);
        writeStemBeamsAndVoices(*measure, block, acrossBarLines, beams);
        if (rereads < kMaxBeamRereads && WriteLaneBeamRecords(ctx, kWalkRow, beams)) {
            reread = true;
            return;
        }
        if (options.swing) applySwing(*measure);
        timeGraceNotes(*measure, state.tailRoom, options);
        std::int64_t last = -1;
        for (const ColumnInfo& c : measure->columns)
            if (!c.grace && c.endStem > c.firstStem) last = std::max(last, c.start);
        if (last >= 0) state.tailRoom = measure->contentUnits - last;
        else if (measure->hasStems) state.tailRoom = -1;
    };
    auto openMeasure = [&](int offset, bool atBarLine) {
        closeMeasure();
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
    };

    // The records are read from the staff block as the row would step through them, but without
    // moving its cursor: nothing below looks at it.
    for (int offset = block ? 0 : -1; offset >= 0; offset = store::streams::nextRecord(block, offset)) {
        std::uint8_t* rec = block.record(offset);
        const store::TagWord tag = store::loadTag(rec);
        if (tag == store::tagWord("sbeg")) {
            openMeasure(offset, false);
            if (reread) break;
            continue;
        }
        if (tag == store::tagWord("barl")) {
            openMeasure(offset, true);
            if (reread) break;
            continue;
        }
        if (tag == store::tagWord("send")) {
            closeMeasure();
            if (reread) break;
            out.sendOffset = offset;
            if (measure) measure->endsAtStaffEnd = true;
            break;
        }
        if (!measure) continue;
        ++recordsInMeasure;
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
        } else if (tag == store::tagWord("tmsg")) {
            store::TimeSigRec t(rec);
            state.numerator = t.isSymbol() ? (t.isCommonTime() ? 4 : 2) : t.numerator();
            state.denominator = t.isSymbol() ? (t.isCommonTime() ? 4 : 2) : std::max<int>(1, t.denominator());
            if (state.numerator <= 0) state.numerator = state.denominator;
            if (!measure->hasStems) {
                measure->state.numerator = state.numerator;
                measure->state.denominator = state.denominator;
                measure->timeChanged = true;
            }
        } else if (tag == store::tagWord("vrte") || tag == store::tagWord("grcn")) {
            settleColumn();
            arpeggio = -1;
            if (sforzatoApplied) sforzatoPending = sforzatoApplied = false;
            inGrace = tag == store::tagWord("grcn");
            ColumnInfo col;
            col.recordOffset = offset;
            col.x = store::ColumnRec(rec).anchorX();
            col.grace = inGrace;
            if (!inGrace) col.textKey = store::ColumnRec(rec).textKey();
            col.firstStem = col.endStem = measure->stems.size();
            measure->columns.push_back(col);
            columnOpen = true;
            runsTaken = false;
        } else if (tag == store::tagWord("arpg")) {
            // It stands after its column's record: the notes under it are that column's.
            if (!columnOpen) continue;
            store::ArpeggioNoteList list;
            list.columnOffset = measure->columns.back().recordOffset;
            list.arpeggioOffset = offset;
            if (store::CollectArpeggioNotes(list, ctx, kWalkRow) > 1 && list.spread > 0) {
                measure->arpeggios.push_back(list);
                arpeggio = static_cast<int>(measure->arpeggios.size()) - 1;
            }
        } else if (tag == store::tagWord("stem")) {
            settleStem();
            if (!columnOpen) continue;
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
            const std::int64_t signature =
                kWholeUnits * state.numerator / std::max(1, state.denominator);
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
            model::readLaneShape(st, stem->shape);
            if (st.underArpeggio() && !options.removeArticulations) stem->arpeggio = arpeggio;
            if (!runsTaken) {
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
        } else if (tag == store::tagWord("not~")) {
            if (!stem) continue;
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
            note.tiedFromPrevious = (n.tieBits() & store::NoteRec::kTieEnds) != 0;
            note.startsTie = (n.tieBits() & store::NoteRec::kTieStarts) != 0;
            measure->notes.push_back(note);
            stem->endNote = measure->notes.size();
            // A note that starts a tie keeps its full value.
            if (note.startsTie) stem->staccatoPercent = 0;
        } else if (tag == store::tagWord("beam")) {
            if (stem) stem->beamGroup = store::BeamRec(rec).linkId() | 0x10000;
        } else if (tag == store::tagWord("bea~")) {
            if (stem) stem->beamGroup = store::BeamContRec(rec).linkId() | 0x10000;
        } else if (tag == store::tagWord("dyns") && (store::DynamicRec(rec).code() == kSforzato ||
                                                     store::DynamicRec(rec).code() == kSforzando)) {
            // An accent of the notes after it, not a new level for the rest of the piece.
            sforzatoPending = true;
            sforzatoApplied = false;
        } else if (tag == store::tagWord("dyns") || tag == store::tagWord("pedl") || tag == store::tagWord("pedd") ||
                   tag == store::tagWord("ped^") || tag == store::tagWord("temk") || tag == store::tagWord("temp") ||
                   tag == store::tagWord("dyna") || tag == store::tagWord("dyn-") || tag == store::tagWord("cres") ||
                   tag == store::tagWord("cre^")) {
            measure->marks.push_back({offset, -1, measure->stems.size()});
        } else if (tag == store::tagWord("repe")) {
            const int code = store::RepeatMarkRec(rec).code();
            if (code == store::RepeatMarkRec::kRepeatLastMeasure) {
                measure->repeatLast = true;
                measure->startMarks |= 0x8;
            } else if (recordsInMeasure == 1) {
                measure->startMarks |= store::RepeatMarkNavigationBits(code);
            } else {
                measure->endMarks |= store::RepeatMarkNavigationBits(code);
            }
        } else if (tag == store::tagWord("tril")) {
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
        } else if (tag == store::tagWord("slu-")) {
            const int mask = voiceMaskOf(std::uint8_t(store::SlurContRec(rec).voice()));
            for (int v = 0; v < 4; ++v)
                if ((mask >> v & 1) && state.slurDepth[v] > 0) --state.slurDepth[v];
        } else if (tag == store::tagWord("tupl")) {
            store::TupletRec t(rec);
            tupletShown = t.shownNumber();
            tupletInTimeOf = t.inTimeOf();
            if (stem) stem->shape.tuplets.push_back({t.linkId(), true, t.stemCount() <= 1});
        } else if (tag == store::tagWord("tup~")) {
            store::TupletContRec t(rec);
            tupletShown = t.shownNumber();
            tupletInTimeOf = t.inTimeOf();
            if (stem) stem->shape.tuplets.push_back({t.linkId(), false, t.stemIndex() + 1 >= t.stemCount()});
        }
    }
    if (!reread) closeMeasure();
    if (reread) {
        // The staff block may have moved and its offsets did: everything read goes (the state
        // carried in is taken only at the end).
        StaffMeasures again = readStaff(ctx, staffIndex, carried, options, rereads + 1);
        again.beamsRewritten = true;
        return again;
    }
    if (lanes.overflow()) NoteVoiceOverflow();
    RelayoutMarkedStems(ctx, kWalkRow);
    for (Measure& m : out.measures)
        m.signatureUnits = kWholeUnits * m.state.numerator / std::max(1, m.state.denominator);
    carried = state;
    return out;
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

// A measure's length and the meter it plays in.
struct MeasureLength {
    std::int64_t units = 0;
    int numerator = 4;
    int power = 2;
    bool meterChanged = false;  // the played meter differs from the notated one
};

int powerOf(int denominator) {
    int power = 0;
    while ((1 << power) < denominator && power < 6) ++power;
    return power;
}

// The length of measure i of a system: its longest staff. With Lock to Time Signature a measure
// with notes that a bar line closes lasts at least its time signature (an overfull one keeps all
// its notes; the part of a measure before a system break lasts as long as its notes); without it,
// its notes rounded up to whole beats (a beat halved while half of it still holds the notes),
// and it plays in that meter. A measure without stems lasts its time signature, unless it only
// opens or closes the staff (signatures before the first bar line that is not the line opening
// the staff, the bit after the last); a repeat-last-measure sign takes the length of the measure
// before.
MeasureLength measureLength(const std::vector<StaffMeasures>& staves, std::size_t i, std::int64_t previous,
                            const PlaybackOptions& options) {
    MeasureLength out;
    std::int64_t content = 0;
    bool anyStems = false;
    bool edgeOnly = true;
    bool wholeRest = false;
    bool repeatLast = false;
    bool closed = false;  // a bar line ends it (else it goes on in the next system)
    std::int64_t signature = kWholeUnits;
    for (const StaffMeasures& s : staves) {
        if (i >= s.measures.size()) continue;
        const Measure& m = s.measures[i];
        signature = m.signatureUnits;
        out.numerator = m.state.numerator;
        out.power = powerOf(m.state.denominator);
        repeatLast = repeatLast || m.repeatLast;
        if (m.hasStems) {
            anyStems = true;
            for (const StemInfo& st : m.stems) wholeRest = wholeRest || st.wholeMeasure;
            content = std::max(content, m.contentUnits);
        }
        if ((!m.opensStaff && !m.endsAtStaffEnd) || m.refused) edgeOnly = false;
        if (!m.endsAtStaffEnd) closed = true;
    }
    if (repeatLast && previous > 0 && !anyStems) {
        out.units = previous;
        return out;
    }
    if (!anyStems) {
        out.units = edgeOnly ? 0 : signature;
        return out;
    }
    if (wholeRest || (options.lockToTimeSignature && closed)) {
        out.units = std::max(content, signature);
        return out;
    }
    // An empty measure has no beats to round to; the part of a measure before a system break
    // lasts as long as its notes.
    out.units = content;
    if (content <= 0 || !closed) return out;
    std::int64_t beat = kWholeUnits >> out.power;
    int power = out.power;
    while (beat / 2 >= content && beat > kUnit && power < 7) {
        beat /= 2;
        ++power;
    }
    const std::int64_t beats = (content + beat - 1) / beat;
    out.units = beats * beat;
    if (beats != out.numerator || power != out.power) {
        out.meterChanged = true;
        out.numerator = static_cast<int>(std::min<std::int64_t>(beats, 255));
        out.power = power;
    }
    return out;
}

// A system's measures: where each starts, its length and the navigation marks of each bar line.
struct SystemMeasures {
    std::size_t count = 0;
    std::vector<std::int64_t> starts;  // count + 1 entries, the last the system's end
    std::vector<MeasureLength> lengths;
    std::vector<int> marks;  // per bar line
    bool jumpsAtEnd = false;
};

SystemMeasures planSystemMeasures(const std::vector<StaffMeasures>& staves, std::int64_t partTime,
                                  std::int64_t& previousLength, const PlaybackOptions& options) {
    SystemMeasures plan;
    for (const StaffMeasures& st : staves) plan.count = std::max(plan.count, st.measures.size());
    plan.starts.assign(plan.count + 1, partTime);
    plan.lengths.resize(plan.count);
    plan.marks.assign(plan.count + 1, 0);
    for (std::size_t i = 0; i < plan.count; ++i) {
        plan.lengths[i] = measureLength(staves, i, previousLength, options);
        if (plan.lengths[i].units > 0) previousLength = plan.lengths[i].units;
        plan.starts[i + 1] = plan.starts[i] + plan.lengths[i].units;
        // Navigation marks right after a bar line belong to it, later ones to the bar line that
        // ends the measure.
        for (const StaffMeasures& st : staves) {
            if (i >= st.measures.size()) continue;
            plan.marks[i] |= st.measures[i].startMarks;
            plan.marks[i + 1] |= st.measures[i].endMarks;
        }
    }
    // A jump on the system's last bar line is taken when playback passes it: the staff ends a
    // tick after it, so every track has something beyond it.
    for (std::size_t i = plan.count + 1; i-- > 0 && plan.starts[i] == plan.starts[plan.count];)
        plan.jumpsAtEnd = plan.jumpsAtEnd || (plan.marks[i] & kJumpMarks);
    return plan;
}

// Reads the lyric syllable of key k in the staff's string area; empty when k names no
// well-formed entry.
std::string lyricOf(store::ScoreContext& ctx, int key) {
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kWalkRow);
    if (!b || key <= 0) return {};
    constexpr int kTerminator = 4, kOverhead = 5;
    const int allocated = b.allocatedSize();
    const int blockBytes = static_cast<int>(platform::blockSize(ctx.rows[kWalkRow].staffHandle));
    const int length = b.stringAreaLength();
    if (allocated > blockBytes || length < kTerminator || length > allocated || key >= length) return {};
    const std::uint8_t* end = b.data() + allocated;
    for (int k = kTerminator; k < length;) {
        const int n = store::loadI16(end - k);
        if (n < kOverhead || k + n > length) return {};
        if (k == key) {
            const std::uint8_t* entry = end - k;
            if (entry[-1] != 0) return {};
            return std::string(reinterpret_cast<const char*>(entry - n + 4));
        }
        k += n;
    }
    return {};
}

// Ends the notes of a voice still sounding at `tick` there (the note before a grace run that
// takes its time).
void cutSoundingNotes(midi::CMidiTrack& track, int slot, int voice, std::int32_t tick) {
    std::vector<midi::CMidiEvent*> moved;
    const midi::CEventList& list = track.GetEvents();
    for (midi::ListKey k = list.GetLastKey(); k != midi::kNoKey; k = list.GetPrevious(k)) {
        midi::CMidiEvent* e = track.GetEventAt(k);
        if (e->IsEndOfTrack()) continue;
        if (e->GetAbsoluteTime() <= tick) break;
        if (!e->IsNoteOff() || e->GetChannelSlot() != slot || e->GetVoice() != voice) continue;
        const midi::CMidiNote* on = e->GetNoteOnPartner();
        if (on && on->GetAbsoluteTime() < tick) moved.push_back(e);
    }
    for (midi::CMidiEvent* e : moved) {
        e->SetAbsoluteTime(tick);
        track.RefreshEventTime(e->GetKey());
        e->ResortInTrack();
    }
}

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

// How much later a note under an arpeggio starts (it is shorter by as much): its place p among
// the arpeggio's notes in playing order times spread x length / 128 / c, c the note count
// rounded up to a power of two, so the last note enters before the chord's time is half over.
std::int64_t arpeggioDelay(const MeasurePlace& at, const StemInfo& stem, const NoteInfo& n, std::int64_t length) {
    if (stem.arpeggio < 0 || !at.arpeggios || stem.arpeggio >= static_cast<int>(at.arpeggios->size())) return 0;
    const store::ArpeggioNoteList& list = (*at.arpeggios)[static_cast<std::size_t>(stem.arpeggio)];
    const auto* begin = list.steps.data();
    const auto* found = std::find(begin, begin + list.count, static_cast<std::uint8_t>(n.step));
    if (found == begin + list.count) return 0;
    std::int64_t c = 1;
    while (c < list.count) c *= 2;
    return list.spread * length / 128 / c * (found - begin);
}

bool insertNote(Walk& w, const MeasurePlace& at, const StemInfo& stem, const NoteInfo& n, int key,
                std::int64_t startUnits, std::int64_t lengthUnits, bool first, bool last, int velocity) {
    NoteEmission e;
    e.voice = stem.voice;
    e.partEntry = at.entries[stem.voice];
    e.key = key;
    e.velocity = velocity;
    e.offset = ticksOf(startUnits);
    e.duration = std::max(1, ticksOf(startUnits + lengthUnits) - ticksOf(startUnits));
    e.tiedFromPrevious = first && n.tiedFromPrevious;
    e.startsTie = last && n.startsTie;
    e.accentPercent = first ? stem.accentPercent : 0;
    e.fixedVelocity = n.sforzato;
    e.legatoPercent = last ? stem.legatoPercent : 0;
    e.recordOffset = n.recordOffset;
    if (!InsertNoteEvent(w.ctx, at.part, at.layout, at.link, at.endLink, e)) return false;
    ++w.made.notes;
    return true;
}

// A note at an absolute tick under a link that may lie elsewhere (the runs of glissandi).
void insertRunNote(Walk& w, int part, int layout, std::uint16_t link, const StemInfo& stem, int partEntry,
                   const RunNote& r, std::int32_t tick, int recordOffset) {
    const std::int32_t linkTick = LinkTickOf(w.ctx, part, layout, link);
    if (linkTick < 0) return;
    NoteEmission e;
    e.voice = stem.voice;
    e.partEntry = partEntry;
    e.key = r.key;
    e.velocity = r.velocity;
    e.offset = tick + r.start - linkTick;
    e.duration = r.length;
    e.recordOffset = recordOffset;
    if (InsertNoteEvent(w.ctx, part, layout, link, link, e)) ++w.made.notes;
}

void emitStem(Walk& w, const MeasurePlace& at, const StemInfo& stem, std::span<const NoteInfo> notes) {
    if (stem.dropped || notes.empty()) return;
    const std::int64_t start = stem.start;
    std::int64_t length = stem.wholeMeasure ? std::max<std::int64_t>(at.length - start, kUnit) : stem.duration;
    const std::int32_t tick = at.linkTick + ticksOf(start);
    const std::int32_t lengthTicks = std::max(1, ticksOf(start + length) - ticksOf(start));
    midi::CMidiTrack* track = at.track;
    // EnsureVoiceChannel on the staff's track.
    const int slot = track ? track->FindOrAddChannelKey(at.entries[stem.voice] & 0xFF, stem.voice & 0xFF, 1) : -1;
    if (stem.cutsBefore && track) {
        AttachPendingNotes();
        cutSoundingNotes(*track, slot, stem.voice, tick);
    }

    // Glissandi: the start note waits for its end, which plays the chromatic run between them.
    const auto slotKey = std::make_pair(at.layout, stem.voice);
    if (stem.glissando == 1) {
        Walk::Glissando& g = w.glissandi[slotKey];
        g = {true, notes.front().key, notes.front().velocity, tick, lengthTicks, at.link};
        return;
    }
    if (stem.glissando == 2) {
        auto it = w.glissandi.find(slotKey);
        if (it != w.glissandi.end() && it->second.active) {
            const Walk::Glissando g = it->second;
            it->second.active = false;
            const NoteInfo& end = notes.front();
            const std::int32_t total = tick - g.tick + lengthTicks;
            const std::vector<RunNote> run = GlissandoRun(g.key, end.key, total, g.velocity, end.velocity);
            for (std::size_t i = 0; i < run.size(); ++i) {
                const bool firstHalf = i < (run.size() + 1) / 2;
                insertRunNote(w, at.part, at.layout, firstHalf ? g.link : at.link, stem, at.entries[stem.voice],
                              run[i], g.tick, end.recordOffset);
            }
            return;
        }
    }

    // A fermata halves the tempo under the note (tempo events come from the first score part).
    if (stem.fermata && at.part == 0 &&
        std::find(w.fermataTicks.begin(), w.fermataTicks.end(), tick) == w.fermataTicks.end()) {
        if (midi::CMidDoc* doc = EmissionDocument(w.ctx)) {
            midi::CMidiSequence& seq = doc->GetSequence();
            const std::int32_t tempo = seq.GetTempoAt(tick);
            const std::int32_t after = seq.GetTempoAt(tick + lengthTicks);
            seq.InsertTempo(std::min<std::int32_t>(tempo * 2, 0xFFFFFF), tick);
            seq.InsertTempo(after, tick + lengthTicks);
            w.fermataTicks.push_back(tick);
        }
    }

    if (stem.staccatoPercent > 0 && stem.ornament == Ornament::None && stem.trill == 0)
        length = std::max<std::int64_t>(kUnit, length * stem.staccatoPercent / 100);

    if (stem.trill == 2) {
        // The trill goes on over this note with the keys of the note it started on.
        const auto it = w.trills.find(slotKey);
        if (it == w.trills.end()) return;
        const NoteInfo& n = notes.front();
        const std::vector<OrnamentNote> notes =
            ExpandOrnament(Ornament::Trill, {it->second.main, it->second.other, it->second.other}, length,
                           stem.trillSetting, true, 0);
        for (std::size_t i = 0; i < notes.size(); ++i)
            insertNote(w, at, stem, n, notes[i].key, start + notes[i].start, notes[i].length, false,
                       i + 1 == notes.size(), n.velocity);
        return;
    }

    const Ornament kind = stem.trill == 1 ? Ornament::Trill : stem.ornament;
    for (const NoteInfo& n : notes) {
        const std::int64_t delay = arpeggioDelay(at, stem, n, length);
        const std::int64_t noteStart = start + delay;
        const std::int64_t noteLength = std::max<std::int64_t>(kUnit, length - delay);
        if (kind == Ornament::None) {
            insertNote(w, at, stem, n, n.key, noteStart, noteLength, true, true, n.velocity);
            continue;
        }
        AccidentalState scratch{};
        OrnamentKeys keys;
        keys.main = n.key;
        keys.lower = MidiKeyOfNote(n.step - 1, stem.clef, stem.ornamentAccidental, scratch, stem.keySignature);
        scratch.fill(0);
        keys.upper = MidiKeyOfNote(n.step + 1, stem.clef, stem.ornamentAccidental, scratch, stem.keySignature);
        if (kind == Ornament::Trill)
            w.trills[slotKey] = {keys.main, w.options.trillsUp ? keys.upper : keys.lower};
        const std::vector<OrnamentNote> notes =
            ExpandOrnament(kind, keys, noteLength, stem.trillSetting, w.options.trillsUp, stem.tremolo);
        for (std::size_t i = 0; i < notes.size(); ++i)
            insertNote(w, at, stem, n, notes[i].key, noteStart + notes[i].start, notes[i].length, i == 0,
                       i + 1 == notes.size(), n.velocity);
    }
}

// The ends of a hairpin or a crescendo line: span markers paired by their link id; the velocities
// between them are rewritten once the whole score is made. A level of 0 comes from the kind (bit
// 0 crescendo, bit 1 decrescendo).
void emitSpanEnd(Walk& w, const MeasurePlace& at, bool start, std::uint16_t linkId, int level, int kind, int voice,
                 int recordOffset, std::int32_t offset) {
    level = std::clamp(level, 0, 127);
    if (level == 0) {
        if (start) level = kind & 1 ? 50 : kind & 2 ? 105 : 0;
        else level = kind & 2 ? 50 : kind & 1 ? 105 : 0;
    }
    const int mask = voiceMaskOf(voice);
    midi::CMidiTrack* track = EnsureStaffTrack(w.ctx, at.part, at.layout);
    CScoreLinkEvent* parent = FindScoreLink(w.ctx, at.part, at.layout, at.link);
    if (!track || !parent) return;
    for (int v = 0; v < 4; ++v) {
        if (!(mask >> v & 1)) continue;
        CSpanMarkerEvent marker(start, v, linkId, level);
        marker.SetTime(std::max<std::int32_t>(0, parent->GetStart() + offset));
        const midi::ListKey key = marker.InsertIntoTrack(*track, false, false, midi::kOpenKey, false, false);
        if (key == midi::kNoKey) continue;
        auto* made = AsSpanMarkerEvent(track->GetEventAt(key));
        if (!made) continue;
        made->SetParent(parent, false, true);
        made->SetScoreRecordOffset(recordOffset);
        ++w.velocityMarkers;
        // Pair with the other end already in the track.
        const midi::CEventList& list = track->GetEvents();
        for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
            CSpanMarkerEvent* other = AsSpanMarkerEvent(track->GetEventAt(k));
            if (!other || other == made || other->GetVoice() != v || other->GetSpanId() != linkId ||
                other->IsStart() == start || other->GetSpanPartner())
                continue;
            if (other->GetValue() == 0) other->SetValue(level == 50 ? 105 : 50);
            if (made->GetValue() == 0) made->SetValue(other->GetValue() == 50 ? 105 : 50);
            made->SetSpanPartner(other);
            other->SetSpanPartner(made);
            break;
        }
    }
}

void emitHairpin(Walk& w, const MeasurePlace& at, const std::uint8_t* rec, int recordOffset, std::int32_t offset) {
    store::HairpinRec h(const_cast<std::uint8_t*>(rec));
    emitSpanEnd(w, at, store::loadTag(rec) == store::tagWord("dyna"), h.linkId(), h.amount(), h.direction(), h.voice(),
                recordOffset, offset);
}

void emitCrescendoLine(Walk& w, const MeasurePlace& at, std::uint8_t* rec, int recordOffset, std::int32_t offset) {
    if (store::loadTag(rec) == store::tagWord("cres")) {
        store::CrescendoRec c(rec);
        emitSpanEnd(w, at, true, c.linkId(), c.startValue(), c.kind(), c.voiceSelector(), recordOffset, offset);
    } else {
        store::CrescendoEndRec c(rec);
        emitSpanEnd(w, at, false, c.linkId(), c.endValue(), c.kind(), c.voiceSelector(), recordOffset, offset);
    }
}

// A Crescendo or Decrescendo word ramps every voice's velocities from 50 to 105 (or back) over
// a measure's length from its column.
void emitDynamicRamp(Walk& w, const MeasurePlace& at, int code, int recordOffset, std::int32_t offset) {
    midi::CMidiTrack* track = EnsureStaffTrack(w.ctx, at.part, at.layout);
    CScoreLinkEvent* parent = FindScoreLink(w.ctx, at.part, at.layout, at.link);
    const std::int32_t length = ticksOf(at.length);
    if (!track || !parent || length <= 0) return;
    CDynamicRampEvent ramp(code == 1 ? 50 : 105, code == 1 ? 105 : 50, length);
    ramp.SetTime(std::max<std::int32_t>(0, parent->GetStart() + offset));
    const midi::ListKey key = ramp.InsertIntoTrack(*track, false, false, midi::kOpenKey, false, false);
    if (key == midi::kNoKey) return;
    if (CDynamicRampEvent* made = AsDynamicRampEvent(track->GetEventAt(key))) {
        made->SetParent(parent, false, true);
        made->SetScoreRecordOffset(recordOffset);
        ++w.velocityMarkers;
    }
}

// Quarter-note beats per minute of a metronome mark or a tempo word; 0 for none.
int tempoOfMark(const std::uint8_t* rec) {
    const store::TagWord tag = store::loadTag(rec);
    if (tag == store::tagWord("temp")) {
        const std::uint32_t bpm = store::TempoWordRec(const_cast<std::uint8_t*>(rec)).beatsPerMinute();
        return bpm > 0 && bpm < 1000 ? static_cast<int>(bpm) : 0;
    }
    store::TempoMarkRec t(const_cast<std::uint8_t*>(rec));
    const int bpm = t.beatsPerMinute();
    if (bpm <= 0 || bpm >= 1000) return 0;
    const int unit = t.beatUnit() == 0 ? 4 : std::clamp<int>(t.beatUnit(), 1, 9);
    std::int64_t ticks = std::int64_t{1536} >> unit, value = ticks;
    for (int d = 0; d < (t.beatDots() & 0x0F) && d < 4; ++d) ticks += (value /= 2);
    return static_cast<int>(std::clamp<std::int64_t>(bpm * ticks / 96, 1, 999));
}

// A tempo the user set on the graphical tempo controller: the score keeps these points in its
// tempo block, 10 little-endian bytes each (measure, offset in ticks into it, beats per minute,
// flags).
struct UserTempo {
    int measure = 0;
    std::uint32_t offset = 0;
    int bpm = 0;
    bool played = false;
};

std::vector<UserTempo> readUserTempi(store::ScoreContext& ctx) {
    std::vector<UserTempo> out;
    if (!ctx.tempoBlock || ctx.tempoBlockSize <= 0) return out;
    constexpr std::size_t kPointBytes = 10;
    const platform::BlockLock lock(ctx.tempoBlock);
    if (!lock.data()) return out;
    const std::size_t size = std::min<std::size_t>(std::size_t(ctx.tempoBlockSize), platform::blockSize(ctx.tempoBlock));
    platform::ByteCursor in(std::span<const std::uint8_t>(lock.data(), size), "tempo block");
    // A tail shorter than a whole point is dropped.
    while (in.remaining() >= kPointBytes) {
        UserTempo t;
        t.measure = in.i16le();
        t.offset = in.u32le();
        t.bpm = std::abs(int{in.i16le()});
        in.u16le();
        if (t.bpm > 0) out.push_back(t);
    }
    std::stable_sort(out.begin(), out.end(), [](const UserTempo& a, const UserTempo& b) {
        return a.measure != b.measure ? a.measure < b.measure : a.offset < b.offset;
    });
    return out;
}

// Whether the measure opens with grace notes that sound before its bar line, taking their time
// from the measure before (which may lie on the system before).
bool opensBeforeTheBeat(const Measure& m) {
    for (const StemInfo& st : m.stems)
        if (st.grace && !st.dropped && st.start < 0) return true;
    return false;
}

// The measure number of measure i of a staff: its opening bar line's, or, for the part before a
// staff's first bar line, one less than that bar line's; 0 for none. The bit before a bar line
// standing at the staff's very start (signatures only) has none.
int measureNumberOf(const StaffMeasures& st, std::size_t i, const std::uint8_t* area, int staffHeight) {
    const Measure& m = st.measures[i];
    if (m.startsAtBarLine) return std::abs(int{store::BarLineRec(const_cast<std::uint8_t*>(area + m.startOffset)).measureNumber()});
    if (i + 1 >= st.measures.size() || !st.measures[i + 1].startsAtBarLine) return 0;
    store::BarLineRec end(const_cast<std::uint8_t*>(area + st.measures[i + 1].startOffset));
    if (end.box().left < staffHeight / 4) return 0;
    return std::abs(int{end.measureNumber()}) - 1;
}

// What the creation learns of a measure goes back into its records, for the readers of the
// score that need times without the MIDI document (a bar line inserted later, the tempo staff):
// each column's start in ticks from the measure's start, at most the measure's length (grace
// notes before the beat may lie before it), and on a starting bar line the measure's length and
// the meter it plays in.
void writeMeasureTimes(std::uint8_t* area, const Measure& m, std::int64_t length, const MeasureLength& ml) {
    const std::int64_t cap = std::max<std::int64_t>(length, 0);
    for (const ColumnInfo& col : m.columns)
        store::ColumnRec(area + col.recordOffset)
            .setTick(static_cast<std::uint32_t>(ticksOf(std::min(col.start, cap))));
    if (!m.startsAtBarLine || store::loadTag(area + m.startOffset) != store::tagWord("barl")) return;
    store::BarLineRec bar(area + m.startOffset);
    bar.setMeasureTicks(static_cast<std::uint32_t>(ticksOf(cap)));
    bar.setMeterWord(static_cast<std::uint16_t>(ml.numerator << 8 | (1 << ml.power)));
}

// The events of one measure under its link: its marks, then its columns in time order.
void emitMeasureEvents(Walk& w, const MeasurePlace& at, const Measure& m, const std::uint8_t* area, const int* entries) {
    // Marks first: a controller or hairpin start sounds before the notes of its tick.
    for (const MarkInfo& mark : m.marks) {
        const std::int32_t at0 = ticksOf(std::max<std::int64_t>(0, mark.start));
        const std::uint8_t* rec = area + mark.recordOffset;
        const store::TagWord tag = store::loadTag(rec);
        if (tag == store::tagWord("dyns")) {
            const int code = store::DynamicRec(const_cast<std::uint8_t*>(rec)).code();
            if (code == 1 || code == 2) emitDynamicRamp(w, at, code, mark.recordOffset, at0);
            else EmitDynamic(w.ctx, kWalkRow, at.part, at.layout, at.link, mark.recordOffset, at0, entries);
        } else if (tag == store::tagWord("temk") || tag == store::tagWord("temp")) {
            if (const int bpm = tempoOfMark(rec))
                InsertTempoEvent(w.ctx, at.part, at.layout, at.link, bpm, at0);
        } else if (tag == store::tagWord("dyna") || tag == store::tagWord("dyn-")) {
            emitHairpin(w, at, rec, mark.recordOffset, at0);
        } else if (tag == store::tagWord("cres") || tag == store::tagWord("cre^")) {
            emitCrescendoLine(w, at, const_cast<std::uint8_t*>(rec), mark.recordOffset, at0);
        } else {
            EmitPedal(w.ctx, kWalkRow, at.part, at.layout, at.link, mark.recordOffset, at0, entries);
        }
    }
    // Columns in time order, so grace notes before the beat cut the note they
    // follow and glissandi meet their ends.
    std::vector<std::size_t> order(m.columns.size());
    for (std::size_t c = 0; c < order.size(); ++c) order[c] = c;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return m.columns[a].start < m.columns[b].start;
    });
    const DeferredNoteAttach deferred;
    for (std::size_t c : order) {
        const ColumnInfo& col = m.columns[c];
        for (std::size_t k = col.firstStem; k < col.endStem && k < m.stems.size(); ++k)
            emitStem(w, at, m.stems[k], m.notesOf(m.stems[k]));
        if (col.textKey > 0 && col.endStem > col.firstStem) {
            const std::string text = lyricOf(w.ctx, col.textKey);
            AttachPendingNotes();
            if (!text.empty())
                InsertLyricEvent(w.ctx, at.part, at.layout, at.link, text, ticksOf(col.start));
        }
    }
}

// The track lists of one creation: each is given, when the walk first meets its track, the room
// its track needed last time (a rebuild after an edit makes nearly the same events), and is kept
// locked to the end, so inserting an event neither regrows the list step by step nor locks and
// unlocks its block for every step of the way.
class TrackListHold {
public:
    explicit TrackListHold(midi::CMidiSequence& seq) : m_seq(seq) {
        for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t))
            if (const midi::CMidiTrack* track = seq.GetTrack(t)) {
                if (static_cast<std::size_t>(t) >= m_previous.size()) m_previous.resize(static_cast<std::size_t>(t) + 1);
                m_previous[static_cast<std::size_t>(t)] = static_cast<std::uint32_t>(track->CountEvents());
            }
    }
    void hold(midi::CMidiTrack* track) {
        if (!track || !m_held.insert(track).second) return;
        std::uint32_t room = 0;
        for (int t = m_seq.FirstTrackIndex(); t != midi::kNoTrack; t = m_seq.NextTrackIndex(t))
            if (m_seq.GetTrack(t) == track && static_cast<std::size_t>(t) < m_previous.size())
                room = m_previous[static_cast<std::size_t>(t)];
        midi::CEventList& list = track->GetEvents();
        // Room for a little growth; a list that cannot have it grows as it goes.
        list.Reserve(std::max<std::uint32_t>(room + room / 8 + 16, midi::CEventList::kFirstBlockEntries));
        m_locks.push_back(std::make_unique<midi::ListLock>(list));
    }
    // Before the tracks may go.
    void release() {
        m_locks.clear();
        m_held.clear();
    }

private:
    midi::CMidiSequence& m_seq;
    std::vector<std::uint32_t> m_previous;
    std::unordered_set<const midi::CMidiTrack*> m_held;
    std::vector<std::unique_ptr<midi::ListLock>> m_locks;
};

}  // namespace

int CreateMidiOfScore(store::ScoreContext& ctx, MidiCreationResult* result, const MidiCreationProgress& progress) {
    midi::CMidDoc* doc = EmissionDocument(ctx);
    if (!doc) return 0;
    store::ScoreHeader* header = ctx.owner;
    const int wasOn = store::EnableMidiSync(0);
    // The emission looks its document up while the store's own updates are off.
    const bool linksWere = SetMidiLinksEnabled(true);
    const PlaybackOptions options = GetPlaybackOptions();

    store::CursorPosition saved;
    store::GetCursorPosition(ctx, kWalkRow, saved);
    const bool wasRecording = doc->IsUndoRecording();
    doc->SetUndoRecording(false);
    if (!doc->GetPlayer().IsStopped()) doc->GetPlayer().Stop(false);
    TrackListHold lists(doc->GetSequence());
    doc->GetSequence().Clear();
    doc->ResetStaffVoiceCounts();
    doc->SetMidiDocLength(0, true, false);
    doc->SetAssignsChannelKeys(false);
    doc->SetSuppressed(true);
    // The score's own port levels and transposition, before its channels are set up on them.
    SendPortStates(header, &ctx, ctx.portValues, static_cast<std::int8_t>(ctx.portFlag));

    Walk walk{ctx, options, {}, {}, {}, {}, 0};
    MidiCreationResult& made = walk.made;
    // The tracks were just emptied: notes that only follow one another need no overlap search.
    const NoteOverlapBounds overlapBounds;
    // The score's tempo first, so tempo marks at the very start replace it.
    if (ctx.tempo != 0) InsertTempoEvent(ctx, 0, 0, 0, ctx.tempo, 0);
    std::vector<UserTempo> userTempi = readUserTempi(ctx);
    // Ritardando and accelerando lines play as the tempo controller ramps them, among the points.
    if (std::vector<RampTempo> ramps = TempoRampsOf(ctx); !ramps.empty()) {
        for (const RampTempo& r : ramps) userTempi.push_back({r.measure, r.offset, r.bpm, false});
        std::stable_sort(userTempi.begin(), userTempi.end(), [](const UserTempo& a, const UserTempo& b) {
            return a.measure != b.measure ? a.measure < b.measure : a.offset < b.offset;
        });
    }

    // Systems in all, for the progress.
    int totalSystems = 0;
    const int partCount = store::ScorePartCount(ctx, kWalkRow);
    if (progress) {
        for (int part = 0; part < partCount; ++part) {
            store::ResetRowToScore(ctx, kWalkRow);
            if (!store::SelectScorePart(ctx, kWalkRow, part)) continue;
            for (int page = 0, pages = store::PageCount(ctx, kWalkRow); page < pages; ++page) {
                if (!store::SelectPage(ctx, kWalkRow, page)) continue;
                totalSystems += store::SystemCount(ctx, kWalkRow);
                store::DeselectPage(ctx, kWalkRow);
            }
        }
    }
    CrossBarBeams crossBarBeams(ctx);
    int systemsDone = 0;
    bool cancelled = false;
    std::int64_t jumpAtEnd = -1;  // the end of a system whose last bar line jumps

    std::int32_t endTick = 0;
    for (int part = 0; part < partCount && !cancelled; ++part) {
        std::int64_t partTime = 0;  // every score part plays from the start
        std::int64_t previousLength = 0;
        StaffState carriedByStaff[64];
        store::ResetRowToScore(ctx, kWalkRow);
        if (!store::SelectScorePart(ctx, kWalkRow, part)) continue;
        walk.glissandi.clear();
        const int pages = store::PageCount(ctx, kWalkRow);
        for (int page = 0; page < pages && !cancelled; ++page) {
            if (!store::SelectPage(ctx, kWalkRow, page)) continue;
            const int systems = store::SystemCount(ctx, kWalkRow);
            for (int system = 0; system < systems && !cancelled; ++system) {
                if (!store::SelectSystem(ctx, kWalkRow, system)) continue;
                const int staffCount = store::StaffCount(ctx, kWalkRow);
                std::vector<StaffMeasures> staves;
                staves.reserve(static_cast<std::size_t>(std::max(staffCount, 0)));
                for (int s = 0; s < staffCount; ++s) {
                    if (!store::SelectStaff(ctx, kWalkRow, s)) {
                        staves.emplace_back();
                        continue;
                    }
                    const store::StaffLayoutEntryRef entry = StaffLayoutEntryOf(ctx, kWalkRow, s);
                    const int layout = entry ? entry.partStaffRef() : s;
                    StaffState& carried = carriedByStaff[std::clamp(layout, 0, 63)];
                    crossBarBeams.join();
                    StaffMeasures read = readStaff(ctx, s, carried, options);
                    // A staff's channels are set up where its track first appears, and again only
                    // when a voice first has notes: the same controllers at tick 0 for every
                    // system would only pile up.
                    int voices = 0;
                    if (store::StaffBlockRef block = store::CurrentStaffBlock(ctx, kWalkRow))
                        for (int v = 0; v < 4; ++v)
                            if (block.stemsOfVoice(v) > 0) voices |= 1 << v;
                    if (!carried.channelsSetUp || (voices & ~carried.voicesSetUp)) {
                        StaffVoiceSetUp(ctx, kWalkRow, true);
                        carried.channelsSetUp = true;
                        carried.voicesSetUp |= voices;
                    }
                    staves.push_back(std::move(read));
                    store::DeselectStaff(ctx, kWalkRow);
                }
                settleCrossStaffNotes(staves);
                const SystemMeasures plan = planSystemMeasures(staves, partTime, previousLength, options);
                const std::size_t measureCount = plan.count;
                const std::vector<std::int64_t>& starts = plan.starts;
                const std::vector<MeasureLength>& lengths = plan.lengths;
                const std::vector<int>& marks = plan.marks;
                const bool jumpsAtEnd = plan.jumpsAtEnd;
                if (jumpsAtEnd) jumpAtEnd = starts[measureCount];

                // Link events first, so their ids stay small; then the notes of each measure.
                for (int s = 0; s < static_cast<int>(staves.size()); ++s) {
                    if (!store::SelectStaff(ctx, kWalkRow, s)) continue;
                    StaffMeasures& st = staves[static_cast<std::size_t>(s)];
                    midi::CMidiTrack* track = EnsureStaffTrack(ctx, part, st.layoutIndex);
                    if (track) {
                        lists.hold(doc->GetSequence().GetTrack(0));
                        lists.hold(track);
                    }
                    std::uint8_t* area = store::StaffRecordArea(ctx, kWalkRow);
                    std::vector<std::uint16_t> links(st.measures.size() + 1, 0);
                    // The first staff's measure links in track 0, kept to spare searching for them.
                    std::vector<CScoreLinkEvent*> measureLinks(links.size(), nullptr);
                    for (std::size_t i = 0; i <= st.measures.size(); ++i) {
                        const bool atEnd = i == st.measures.size();
                        const int offset = atEnd ? st.sendOffset : st.measures[i].startOffset;
                        store::ScoreLinkEvent ev;
                        ev.scorePart = part;
                        ev.page = page;
                        ev.system = system;
                        ev.staffIndex = s;
                        ev.partStaffRef = st.layoutIndex;
                        ev.recordOffset = offset;
                        ev.tick = ticksOf(starts[std::min(i, measureCount)]) + (atEnd && jumpsAtEnd ? 1 : 0);
                        std::uint8_t* rec = area + offset;
                        if (store::loadTag(rec) == store::tagWord("barl")) {
                            store::BarLineRec bar(rec);
                            ev.repeatStart = store::BarLineStartsRepeat(bar.style());
                            ev.repeatEnd = store::BarLineEndsRepeat(bar.style());
                            ev.endingBegin = bar.endingBegins();
                            ev.endingEnd = bar.endingEnds();
                            ev.endingCount = bar.endingCount();
                        }
                        links[i] = InsertScoreLinkEvent(ctx, ev, &measureLinks[i]);
                        setMeasureLinkId(rec, links[i]);
                        if (s == 0 && i < marks.size() && (marks[i] || (i < st.measures.size() &&
                                                                        st.measures[i].measureCount > 1)))
                            SetNavigationMarks(ctx, part, st.layoutIndex, links[i], marks[i],
                                               i < st.measures.size() ? st.measures[i].measureCount : 1);
                    }
                    int entries[4];
                    const store::StaffLayoutEntryRef entry = StaffLayoutEntryOf(ctx, kWalkRow, s);
                    const int partEntries = std::max<int>(1, ctx.partTable().count());
                    for (int v = 0; v < 4; ++v) entries[v] = entry ? entry.voicePart(v) % partEntries : 0;
                    // Every link of the staff, its end's too, names the voices' part entries.
                    const std::uint32_t staffTable = StaffTableWord(entries);
                    for (const std::uint16_t id : links) SetLinkStaffTable(ctx, part, st.layoutIndex, id, staffTable);
                    for (std::size_t i = 0; i < st.measures.size(); ++i) {
                        const Measure& m = st.measures[i];
                        const MeasureLength& ml = lengths[i];
                        const std::int64_t length = starts[i + 1] - starts[i];
                        if (CScoreLinkEvent* link = FindScoreLink(ctx, part, st.layoutIndex, links[i])) {
                            MeasureState state = ReadMeasureState(*link);
                            state.clef = m.state.clef & CScoreLinkEvent::kClefMask;
                            state.key = m.state.key;
                            state.numerator = ml.numerator;
                            state.power = ml.power;
                            WriteMeasureState(*link, state, measureLinks[i]);
                            link->m_measureLength = ticksOf(length);
                        }
                        // Grace notes sounding before the bar line mark its links (and a staff's end
                        // standing with the next begin): a patch of the measure before, whose last
                        // notes they cut, must make them too.
                        if (opensBeforeTheBeat(m))
                            SetGraceFlag(ctx, part, st.layoutIndex, links[i], CScoreLinkEvent::kGraceFlags, true);
                        if (s == 0) {
                            const bool first = part == 0 && page == 0 && system == 0 && i == 0;
                            const bool previousChanged = i > 0 ? lengths[i - 1].meterChanged : false;
                            if (m.timeChanged || first || ml.meterChanged || previousChanged)
                                InsertTimeSignatureEvent(ctx, part, st.layoutIndex, links[i], ml.numerator, 1 << ml.power);
                            if (m.keyChanged) InsertKeySignatureEvent(ctx, part, st.layoutIndex, links[i], m.state.key);
                        }
                        // The tempo controller's points of the measure, each played once (the two
                        // halves of a measure broken over systems share a number).
                        if (s == 0 && part == 0 && !userTempi.empty()) {
                            const int number = measureNumberOf(st, i, area, store::CurrentStaffBlock(ctx, kWalkRow).staffHeight());
                            const std::uint32_t limit = 10u * static_cast<std::uint32_t>(std::max(ticksOf(length), 384));
                            auto it = std::lower_bound(userTempi.begin(), userTempi.end(), number,
                                                       [](const UserTempo& t, int n) { return t.measure < n; });
                            for (; number > 0 && it != userTempi.end() && it->measure == number; ++it) {
                                if (it->played || it->offset >= limit) continue;
                                it->played = true;
                                InsertTempoEvent(ctx, part, st.layoutIndex, links[i], it->bpm,
                                                 static_cast<std::int32_t>(it->offset));
                            }
                        }
                        MeasurePlace at;
                        at.part = part;
                        at.layout = st.layoutIndex;
                        at.track = track;
                        at.link = links[i];
                        at.endLink = links[i + 1];
                        at.linkTick = ticksOf(starts[i]);
                        at.length = length;
                        at.entries = entries;
                        at.arpeggios = &m.arpeggios;
                        writeMeasureTimes(area, m, length, ml);
                        emitMeasureEvents(walk, at, m, area, entries);
                        ++made.measures;
                    }
                    store::DeselectStaff(ctx, kWalkRow);
                }
                partTime = starts[measureCount];
                endTick = std::max(endTick, ticksOf(partTime));
                store::DeselectSystem(ctx, kWalkRow);
                ++systemsDone;
                if (progress && !progress(systemsDone, totalSystems)) cancelled = true;
            }
            store::DeselectPage(ctx, kWalkRow);
        }
    }

    // Hairpins and crescendo lines rewrite the velocities of the notes between their ends, then
    // Crescendo and Decrescendo words ramp what they cover, on top.
    const midi::CMidiSequence& seq = doc->GetSequence();
    for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack && !cancelled && walk.velocityMarkers > 0;
         t = seq.NextTrackIndex(t)) {
        midi::CMidiTrack* track = seq.GetTrack(t);
        const midi::CEventList& list = track->GetEvents();
        std::vector<CSpanMarkerEvent*> spans;
        std::vector<CDynamicRampEvent*> ramps;
        for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
            midi::CMidiEvent* e = track->GetEventAt(k);
            if (CSpanMarkerEvent* m = AsSpanMarkerEvent(e); m && m->IsStart() && m->GetSpanPartner()) spans.push_back(m);
            else if (CDynamicRampEvent* r = AsDynamicRampEvent(e)) ramps.push_back(r);
        }
        for (CSpanMarkerEvent* m : spans) m->ApplySpan(static_cast<std::uint8_t>(1 << (m->GetVoice() & 3)), false);
        for (CDynamicRampEvent* r : ramps) r->ApplyRamp(false);
        // The velocities they gave their notes are written back into their records.
        auto storeVelocities = [&](std::int32_t from, std::int32_t to, int voice) {
            for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
                const midi::CMidiEvent* e = track->GetEventAt(k);
                if (e->GetAbsoluteTime() > to) break;
                if (e->IsNoteOn() && (voice < 0 || e->GetVoice() == voice) && e->GetAbsoluteTime() >= from)
                    StoreNoteVelocityInScore(ctx, kWalkRow, *e, e->GetVelocity());
            }
        };
        for (const CSpanMarkerEvent* m : spans) {
            const CSpanMarkerEvent* end = m->GetSpanPartner();
            storeVelocities(std::min(m->GetAbsoluteTime(), end->GetAbsoluteTime()),
                            std::max(m->GetAbsoluteTime(), end->GetAbsoluteTime()), m->GetVoice());
        }
        for (const CDynamicRampEvent* r : ramps)
            storeVelocities(r->GetAbsoluteTime(), r->GetAbsoluteTime() + r->GetLength(), -1);
    }

    lists.release();
    if (cancelled) {
        // Nothing half made stays: the MIDI is made anew the next time it is needed.
        doc->GetSequence().Clear();
        endTick = 0;
    }
    doc->SetSuppressed(false);
    if (!cancelled && jumpAtEnd >= 0 && ticksOf(jumpAtEnd) == endTick) ++endTick;
    doc->SetMidiDocLength(endTick, true, false);
    doc->RebuildMeasureMap();
    // The automatic drum track follows the measures just made; it is made anew every time.
    if (!cancelled) AddScoreDrumTrack(ctx, doc->GetSequence());
    doc->GetSequence().ApplyTimingAt(0, 0, 0, 0);
    doc->MakeCurrentTimingInitial();
    doc->SetUndoRecording(wasRecording);
    doc->SetModifiedFlag(false);
    store::SetCursorPosition(ctx, kWalkRow, saved);
    SetLinkedMidiCreated(header, &ctx, !cancelled);
    SetMidiLinksEnabled(linksWere);
    if (wasOn) store::EnableMidiSync(1);
    made.lengthTicks = endTick;
    made.cancelled = cancelled;
    if (result) *result = made;
    return cancelled ? 0 : 1;
}

namespace {

// The measure of a staff that holds a record offset; a removed record's offset names where it
// was, so the measure is the one that held the record before it.
std::size_t measureHolding(const StaffMeasures& st, int offset, bool removed) {
    const int at = removed ? std::max(0, offset - 1) : offset;
    std::size_t i = 0;
    while (i + 1 < st.measures.size() && st.measures[i + 1].startOffset <= at) ++i;
    return i;
}

bool anyNote(const Measure& m, bool NoteInfo::*flag) {
    for (const NoteInfo& n : m.notes)
        if (n.*flag) return true;
    return false;
}

bool hasGraceStems(const Measure& m) {
    for (const StemInfo& st : m.stems)
        if (st.grace || st.cutsBefore || st.start < 0) return true;
    return false;
}

int stemVoices(const Measure& m) {
    int voices = 0;
    for (const StemInfo& st : m.stems) voices |= voiceMaskOf(st.voice);
    return voices;
}

// What the patch cannot remake on its own: events whose making reaches beyond the measure
// (glissando runs, trills that later notes continue, fermata tempi, legato past the bar line),
// or that are laid out over the whole track afterwards (hairpins, ramps, lyrics at tick 0).
bool measureStaysInPlace(const Measure& m, const std::uint8_t* area) {
    if (m.keyChanged || m.timeChanged || m.repeatLast || m.crossStaffNotes || m.measureCount > 1) return false;
    for (const StemInfo& st : m.stems)
        if (st.glissando != 0 || st.trill != 0 || st.ornament == Ornament::Trill || st.fermata || st.legatoPercent != 0)
            return false;
    for (const ColumnInfo& c : m.columns)
        if (c.textKey > 0) return false;
    for (const MarkInfo& mark : m.marks) {
        const std::uint8_t* rec = area + mark.recordOffset;
        const store::TagWord tag = store::loadTag(rec);
        if (tag == store::tagWord("dyns")) {
            const int code = store::DynamicRec(const_cast<std::uint8_t*>(rec)).code();
            if (code == 1 || code == 2) return false;
        } else if (tag != store::tagWord("pedl") && tag != store::tagWord("pedd") && tag != store::tagWord("ped^")) {
            return false;
        }
    }
    return true;
}

// Events at one tick stand in the order a whole creation makes them: link events first, then
// the events of the measures in score order. After a patch the remade events sit behind the
// events of the measures after them; they move back in front of those. A remade event at the
// start of a later system's link event is that link's child, as a creation leaves it.
void restoreCreationOrder(midi::CMidiTrack& track, const std::vector<midi::ListKey>& made,
                          const std::vector<const CScoreLinkEvent*>& range) {
    const midi::CEventList& list = track.GetEvents();
    std::unordered_set<midi::ListKey> isMade(made.begin(), made.end());
    const CScoreLinkEvent* first = range.front();
    std::unordered_set<const midi::CMidiEvent*> later;
    for (const CScoreLinkEvent* l = range.back()->GetNextLink(); l; l = l->GetNextLink()) later.insert(l);
    auto afterRange = [&](const midi::CMidiEvent* parent) { return later.count(parent) != 0; };
    std::vector<std::int32_t> ticks;
    for (midi::ListKey k : made)
        if (const midi::CMidiEvent* e = track.GetEventAt(k)) ticks.push_back(e->GetOwnTime());
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    for (std::int32_t tick : ticks) {
        std::vector<midi::ListKey> group;
        for (midi::ListKey k = track.FirstEventAtOrAfter(tick); k != midi::kNoKey; k = list.GetNext(k)) {
            const midi::CMidiEvent* e = track.GetEventAt(k);
            if (e->IsEndOfTrack() || e->GetOwnTime() != tick) break;
            group.push_back(k);
        }
        midi::ListKey firstLater = midi::kNoKey;
        const CScoreLinkEvent* lastLink = nullptr;
        std::vector<midi::ListKey> moving;
        for (midi::ListKey k : group) {
            const midi::CMidiEvent* e = track.GetEventAt(k);
            if (const CScoreLinkEvent* l = AsScoreLinkEvent(e)) {
                lastLink = l;
                continue;
            }
            if (isMade.count(k)) {
                if (firstLater != midi::kNoKey) moving.push_back(k);
                continue;
            }
            const midi::CMidiEvent* owner = e->IsNoteOff() && e->GetNoteOnPartner() ? e->GetNoteOnPartner() : e;
            if (firstLater == midi::kNoKey && afterRange(owner->GetParent())) firstLater = k;
        }
        for (midi::ListKey k : moving) track.MoveEventBefore(firstLater, k);
        if (lastLink && !lastLink->SameSystemAs(*first))
            for (midi::ListKey k : group)
                if (isMade.count(k)) track.GetEventAt(k)->SetParent(const_cast<CScoreLinkEvent*>(lastLink), false, true);
    }
}

}  // namespace

namespace {

// The patch of the measures around the one holding `recordOffset`, or of every measure of the
// row's staff in its system. With `signEdit` the edit changed signs only, no stems (the staff's
// voices stay as they were), and the staff's measures may start in other clefs than their link
// events hold: the links take the new ones, and `clefsChanged` tells whether any did.
int patchMeasures(store::ScoreContext& ctx, int row, int recordOffset, bool wholeStaff, bool signEdit = false,
                  bool* clefsChanged = nullptr) {
    if (clefsChanged) *clefsChanged = false;
    midi::CMidDoc* doc = EmissionDocument(ctx);
    if (!doc || !IsLinkedMidiCreated(ctx.owner, &ctx)) return 0;
    const int part = store::CurrentScorePartIndex(ctx, row);
    const int page = store::CurrentPageIndex(ctx, row);
    const int system = store::CurrentSystemIndex(ctx, row);
    const int staff = store::CurrentStaffIndex(ctx, row);
    if (part < 0 || page < 0 || system < 0 || staff < 0) return 0;
    if (CrossBarBeams(ctx).on()) return 0;

    const int wasOn = store::EnableMidiSync(0);
    const bool linksWere = SetMidiLinksEnabled(true);
    store::CursorPosition saved;
    store::GetCursorPosition(ctx, kWalkRow, saved);
    struct Restore {
        store::ScoreContext& ctx;
        store::CursorPosition& saved;
        bool linksWere;
        int wasOn;
        ~Restore() {
            store::SetCursorPosition(ctx, kWalkRow, saved);
            SetMidiLinksEnabled(linksWere);
            if (wasOn) store::EnableMidiSync(1);
        }
    } restore{ctx, saved, linksWere, wasOn};
    const PlaybackOptions options = GetPlaybackOptions();

    // The state the staves carry into the system, read as the creation reads it.
    StaffState carriedByStaff[64];
    std::int64_t partTime = 0;
    std::int64_t previousLength = 0;
    std::vector<StaffMeasures> staves;
    std::vector<StaffState> before;
    // Beam records changed by the reading moved records whose events the patch would not remake.
    bool beamsRewritten = false;
    store::ResetRowToScore(ctx, kWalkRow);
    if (!store::SelectScorePart(ctx, kWalkRow, part)) return 0;
    bool found = false;
    for (int pg = 0; pg <= page && !found; ++pg) {
        if (!store::SelectPage(ctx, kWalkRow, pg)) continue;
        const int systems = store::SystemCount(ctx, kWalkRow);
        for (int sy = 0; sy < systems && !found; ++sy) {
            if (!store::SelectSystem(ctx, kWalkRow, sy)) continue;
            found = pg == page && sy == system;
            staves.clear();
            before.clear();
            const int staffCount = store::StaffCount(ctx, kWalkRow);
            for (int s = 0; s < staffCount; ++s) {
                if (!store::SelectStaff(ctx, kWalkRow, s)) {
                    staves.emplace_back();
                    before.emplace_back();
                    continue;
                }
                const store::StaffLayoutEntryRef entry = StaffLayoutEntryOf(ctx, kWalkRow, s);
                StaffState& carried = carriedByStaff[std::clamp(entry ? entry.partStaffRef() : s, 0, 63)];
                before.push_back(carried);
                StaffMeasures read = readStaff(ctx, s, carried, options);
                beamsRewritten = beamsRewritten || read.beamsRewritten;
                int voices = 0;
                if (store::StaffBlockRef block = store::CurrentStaffBlock(ctx, kWalkRow))
                    for (int v = 0; v < 4; ++v)
                        if (block.stemsOfVoice(v) > 0) voices |= 1 << v;
                carried.channelsSetUp = true;
                carried.voicesSetUp |= voices;
                staves.push_back(std::move(read));
                store::DeselectStaff(ctx, kWalkRow);
            }
            if (found) break;
            std::size_t measureCount = 0;
            for (const StaffMeasures& st : staves) measureCount = std::max(measureCount, st.measures.size());
            for (std::size_t i = 0; i < measureCount; ++i) {
                const MeasureLength ml = measureLength(staves, i, previousLength, options);
                if (ml.units > 0) previousLength = ml.units;
                partTime += ml.units;
            }
            store::DeselectSystem(ctx, kWalkRow);
        }
        if (!found) store::DeselectPage(ctx, kWalkRow);
    }
    if (!found || beamsRewritten || staff >= static_cast<int>(staves.size())) return 0;
    for (const StaffMeasures& st : staves)
        for (const Measure& m : st.measures)
            if (m.crossStaffNotes) return 0;

    // The system's measures: their starts, lengths and marks must be those its link events hold.
    const SystemMeasures plan = planSystemMeasures(staves, partTime, previousLength, options);
    const std::size_t measureCount = plan.count;
    const std::vector<std::int64_t>& starts = plan.starts;
    const std::vector<MeasureLength>& lengths = plan.lengths;
    const std::vector<int>& marks = plan.marks;
    const bool jumpsAtEnd = plan.jumpsAtEnd;

    midi::CMidiSequence& seq = doc->GetSequence();
    midi::CMidiTrack* conductor = seq.GetTrack(0);
    std::vector<std::vector<CScoreLinkEvent*>> links(staves.size());
    std::vector<std::pair<CScoreLinkEvent*, int>> clefs;  // links of the staff that take a new clef
    // Measures that now last longer or shorter: every link event from there on moves.
    std::vector<std::vector<std::int32_t>> targets(staves.size());
    std::vector<CScoreLinkEvent*> measureLinks;
    bool retimed = false;
    for (int s = 0; s < static_cast<int>(staves.size()); ++s) {
        if (!store::SelectStaff(ctx, kWalkRow, s)) continue;
        const StaffMeasures& st = staves[static_cast<std::size_t>(s)];
        const std::uint8_t* area = store::StaffRecordArea(ctx, kWalkRow);
        if (!area) return 0;
        for (std::size_t i = 0; i <= st.measures.size(); ++i) {
            const bool atEnd = i == st.measures.size();
            const int offset = atEnd ? st.sendOffset : st.measures[i].startOffset;
            CScoreLinkEvent* link = FindScoreLink(ctx, part, st.layoutIndex, measureLinkIdOf(area + offset));
            if (!link || link->GetPart() != part || link->GetPage() != page || link->GetSystem() != system ||
                link->GetStaff() != s)
                return 0;
            const std::int32_t target = ticksOf(starts[std::min(i, measureCount)]) + (atEnd && jumpsAtEnd ? 1 : 0);
            targets[s].push_back(target);
            retimed = retimed || link->GetStart() != target;
            if (!links[s].empty() && links[s].back()->GetNextLink() != link) return 0;
            if (link->GetMarkFlags() & midi::CMidiEvent::kRepeatLastMeasure) return 0;
            if (!atEnd) {
                const Measure& m = st.measures[i];
                const MeasureLength& ml = lengths[i];
                const int clef = m.state.clef & CScoreLinkEvent::kClefMask;
                if (signEdit && s == staff && link->GetClef() != clef) clefs.emplace_back(link, clef);
                else if (link->GetClef() != clef) return 0;
                retimed = retimed || link->m_measureLength != ticksOf(starts[i + 1] - starts[i]);
                if (link->m_numerator != ml.numerator || link->m_power != ml.power || link->m_keySignature != m.state.key)
                    return 0;
            }
            if (s == 0) {
                midi::CMidiTrack* track = link->GetTrackObject();
                const CScoreLinkEvent* measure = conductor && track ? ConductorLinkOf(*conductor, *link) : nullptr;
                const int count = atEnd ? 1 : st.measures[i].measureCount;
                if (!measure || measure->GetMarkFlags() != (i < marks.size() ? marks[i] : 0) ||
                    measure->m_measureCount != std::max(1, count))
                    return 0;
                measureLinks.push_back(const_cast<CScoreLinkEvent*>(measure));
            }
            links[s].push_back(link);
        }
        if (links[s].empty()) return 0;
        const CScoreLinkEvent* head = links[s].front()->GetPreviousLink();
        const CScoreLinkEvent* tail = links[s].back()->GetNextLink();
        if ((head && head->SameSystemAs(*links[s].front())) || (tail && tail->SameSystemAs(*links[s].back()))) return 0;
        store::DeselectStaff(ctx, kWalkRow);
    }

    // Measures whose length changed move the rest of the score part, in every track, while their
    // meters stay (those come with time-signature events); nothing else may hang on their times.
    std::vector<midi::CMidiTrack*> retimedTracks;
    if (retimed) {
        if (store::ScorePartCount(ctx, kWalkRow) != 1 || ScoreHasDrumTrack(ctx)) return 0;
        for (std::size_t s = 0; s < staves.size(); ++s) {
            for (std::size_t i = 0; i < staves[s].measures.size(); ++i)
                for (const StemInfo& stem : staves[s].measures[i].stems)
                    if (stem.wholeMeasure && links[s][i]->m_measureLength != ticksOf(starts[i + 1] - starts[i])) return 0;
            for (const CScoreLinkEvent* link : links[s])
                if (link->m_legatoByte & CScoreLinkEvent::kLegatoCrossing) return 0;
            // A repeat-last-measure sign after the system takes the length of its last measure.
            if (const CScoreLinkEvent* next = links[s].back()->GetNextLink())
                if (next->GetMarkFlags() & midi::CMidiEvent::kRepeatLastMeasure) return 0;
            retimedTracks.push_back(links[s].front()->GetTrackObject());
        }
        if (conductor) retimedTracks.push_back(conductor);
        // A track without links here would keep its later measures where they were.
        for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t)) {
            const midi::CMidiTrack* other = seq.GetTrack(t);
            if (std::find(retimedTracks.begin(), retimedTracks.end(), other) != retimedTracks.end()) continue;
            for (const CScoreLinkEvent* l = AsScoreLinkEvent(other->GetFirstLink()); l; l = l->GetNextLink())
                if (l->GetStart() >= links[0].front()->GetStart()) return 0;
        }
    }

    // The measures to make again: the edited one and the one before it (a grace note before the
    // beat cuts the note before it, a tied note continues it), then on while ties or grace notes
    // run over the next bar line. The neighbours are found along the staff's link chain; one that
    // lies on another system is beyond what was read here.
    const StaffMeasures& st = staves[static_cast<std::size_t>(staff)];
    const std::vector<CScoreLinkEvent*>& staffLinks = links[static_cast<std::size_t>(staff)];
    if (st.measures.empty()) return 0;
    auto idOf = [&](std::size_t i) { return static_cast<std::uint16_t>(staffLinks[i]->GetKey()); };
    // The measure of this staff's system that a link starts; -1 for none or one elsewhere.
    auto measureOf = [&](std::uint16_t id) -> std::ptrdiff_t {
        LinkPosition at;
        if (!GetLinkPosition(ctx, part, st.layoutIndex, id, at) || at.page != page || at.system != system) return -1;
        for (std::size_t i = 0; i < st.measures.size(); ++i)
            if (idOf(i) == id) return static_cast<std::ptrdiff_t>(i);
        return -1;
    };
    auto measureBefore = [&](std::size_t i) { return measureOf(FindBackwardLink(ctx, part, st.layoutIndex, idOf(i))); };
    auto measureAfter = [&](std::size_t i) { return measureOf(FindForwardLink(ctx, part, st.layoutIndex, idOf(i))); };
    const std::size_t edited = wholeStaff ? 0 : measureHolding(st, std::abs(recordOffset), recordOffset < 0);
    const std::ptrdiff_t previous = wholeStaff ? -1 : measureBefore(edited);
    const std::size_t first = previous >= 0 ? static_cast<std::size_t>(previous) : edited;
    std::size_t last = wholeStaff ? st.measures.size() - 1 : edited;
    for (std::ptrdiff_t next = measureAfter(last);
         next > static_cast<std::ptrdiff_t>(last) &&
         (anyNote(st.measures[last], &NoteInfo::startsTie) || anyNote(st.measures[next], &NoteInfo::tiedFromPrevious) ||
          hasGraceStems(st.measures[next]));
         next = measureAfter(last))
        last = static_cast<std::size_t>(next);
    const bool systemStart = measureBefore(first) < 0;
    const bool systemEnd = measureAfter(last) < 0;
    if (systemStart && hasGraceStems(st.measures[first])) return 0;
    if (systemEnd && anyNote(st.measures[last], &NoteInfo::startsTie)) return 0;
    // Grace notes opening the next system cut the last notes made here, over the measures of no
    // length between (signatures after the last bar line); that system was not read.
    std::size_t sounding = last;
    for (std::ptrdiff_t n = measureAfter(sounding);
         n > static_cast<std::ptrdiff_t>(sounding) && lengths[static_cast<std::size_t>(n)].units == 0;
         n = measureAfter(sounding))
        sounding = static_cast<std::size_t>(n);
    if (measureAfter(sounding) < 0)
        if (const std::uint16_t beyond = FindForwardLink(ctx, part, st.layoutIndex, idOf(sounding));
            beyond != 0 && (GetGraceFlag(ctx, part, st.layoutIndex, beyond) & CScoreLinkEvent::kGraceFlags))
            return 0;

    if (!store::SelectStaff(ctx, kWalkRow, staff)) return 0;
    std::uint8_t* area = store::StaffRecordArea(ctx, kWalkRow);
    int rangeVoices = 0, otherVoices = 0;
    for (std::size_t i = 0; i < st.measures.size(); ++i) {
        if (i < first || i > last) {
            otherVoices |= stemVoices(st.measures[i]);
            continue;
        }
        if (!measureStaysInPlace(st.measures[i], area)) return 0;
        rangeVoices |= stemVoices(st.measures[i]);
    }
    // The part's tempo controller plays its points in the first staff's measures.
    if (staff == 0 && part == 0 && (!readUserTempi(ctx).empty() || !TempoRampsOf(ctx).empty())) return 0;

    midi::CMidiTrack* track = staffLinks.front()->GetTrackObject();
    if (!track) return 0;
    const CScoreLinkEvent* firstLink = staffLinks[first];
    const CScoreLinkEvent* endLink = staffLinks[last + 1];
    const std::int32_t fromTick = firstLink->GetStart();
    const std::int32_t toTick = endLink->GetStart();
    std::unordered_set<const midi::CMidiEvent*> inRange(staffLinks.begin() + static_cast<std::ptrdiff_t>(first),
                                                  staffLinks.begin() + static_cast<std::ptrdiff_t>(last + 1));
    for (std::size_t i = first + 1; i <= last + 1; ++i)
        if (staffLinks[i]->m_legatoByte & CScoreLinkEvent::kLegatoCrossing) return 0;

    // What the measures made last time; nothing in them or around them may need more than they.
    std::vector<std::pair<midi::ListKey, midi::CMidiEvent*>> doomed;
    const midi::CEventList& list = track->GetEvents();
    for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
        midi::CMidiEvent* e = track->GetEventAt(k);
        if (AsSpanMarkerEvent(e) || AsDynamicRampEvent(e)) return 0;
        const std::int32_t tick = e->GetOwnTime();
        const bool ours = inRange.count(e->GetParent()) != 0;
        if (e->IsNoteOn() && ours) {
            // Grace notes before the system's first beat cut the notes of the system before.
            if (tick < fromTick && systemStart) return 0;
            rangeVoices |= voiceMaskOf(e->GetVoice());
            doomed.emplace_back(k, e);
            continue;
        }
        if (tick < fromTick || tick > toTick || e->IsEndOfTrack() || e->IsScoreLink() || e->IsNoteOn()) continue;
        if (e->IsNoteOff()) {
            if (systemEnd && tick == toTick && e->IsTied() && e->GetNoteOnPartner() &&
                inRange.count(e->GetNoteOnPartner()->GetParent()))
                return 0;
            continue;
        }
        // Lyrics and key signatures of a measure (the track's own key at tick 0 aside).
        if (e->IsMetaType(midi::CMidiMetaEvent::kLyric) || (tick > 0 && e->IsMetaType(midi::CMidiMetaEvent::kKeySignature)))
            return 0;
        // At the system's edges events of the neighbouring systems hang under the same link
        // events; only the set-up of the channels at tick 0 is told apart from a measure's own.
        if (tick == fromTick && systemStart && !(tick == 0 && e->GetOwnRecordOffset() <= 0)) return 0;
        if (tick == toTick && systemEnd) return 0;
        if (ours && e->GetOwnRecordOffset() > 0) doomed.emplace_back(k, e);
    }
    // Tempo marks and fermatas of the measures, as the conductor track has them; at tick 0 the
    // score's own tempo stands.
    if (conductor && part == 0) {
        for (midi::ListKey k = conductor->FirstEventAtOrAfter(fromTick); k != midi::kNoKey; k = conductor->GetEvents().GetNext(k)) {
            const midi::CMidiEvent* e = conductor->GetEventAt(k);
            if (e->IsEndOfTrack() || e->GetOwnTime() > toTick) break;
            if (e->GetOwnTime() > 0 && e->IsMetaType(midi::CMidiMetaEvent::kTempo)) return 0;
        }
        const int bpm = std::abs(int{ctx.tempo});
        if (fromTick == 0 && bpm != 0 && seq.GetTempoAt(0) != (60000000 + bpm / 2) / bpm) return 0;
    }
    // Events other than note-offs at the system's end may come from either system.
    const std::int32_t toSystemEnd = staffLinks.back()->GetStart();
    const std::unordered_set<const midi::CMidiEvent*> staffLinkSet(staffLinks.begin(), staffLinks.end());
    if (staffLinks.back()->GetScoreRecordOffset() != st.sendOffset)
        for (midi::ListKey k = track->FirstEventAtOrAfter(toSystemEnd); k != midi::kNoKey; k = list.GetNext(k)) {
            const midi::CMidiEvent* e = track->GetEventAt(k);
            if (e->IsEndOfTrack() || e->GetOwnTime() != toSystemEnd) break;
            if (!e->IsScoreLink() && !e->IsNoteOn() && !e->IsNoteOff() && !staffLinkSet.count(e->GetParent()))
                return 0;
        }
    // A voice that first sounds here, or no more, changes how the staff's channels are set up.
    const StaffState& carriedIn = before[static_cast<std::size_t>(staff)];
    if (!signEdit && (rangeVoices & ~(carriedIn.voicesSetUp | otherVoices))) return 0;

    // The patch itself.
    if (!doc->GetPlayer().IsStopped()) doc->GetPlayer().Stop(false);
    const bool wasRecording = doc->IsUndoRecording();
    doc->SetUndoRecording(false);
    doc->SetSuppressed(true);
    // Records inserted or removed in the measure moved the bar lines after it, and the records of
    // their measures: the note-offs at the system's end, which hang under the next system's link
    // event, move with the link event of their note-ons.
    std::vector<std::pair<midi::CMidiEvent*, int>> endOffs;
    for (midi::ListKey k = track->FirstEventAtOrAfter(toSystemEnd); k != midi::kNoKey; k = list.GetNext(k)) {
        midi::CMidiEvent* e = track->GetEventAt(k);
        if (e->IsEndOfTrack() || e->GetOwnTime() != toSystemEnd) break;
        const midi::CMidiEvent* on = e->IsNoteOff() ? e->GetNoteOnPartner() : nullptr;
        if (on && e->GetParent() != on->GetParent() && staffLinkSet.count(on->GetParent()))
            endOffs.emplace_back(e, e->GetScoreRecordOffset() - on->GetParent()->GetScoreRecordOffset());
    }
    for (std::size_t i = 0; i < staffLinks.size(); ++i) {
        const int offset = i < st.measures.size() ? st.measures[i].startOffset : st.sendOffset;
        if (staffLinks[i]->GetScoreRecordOffset() != offset)
            SetLinkRecordOffset(ctx, part, st.layoutIndex, static_cast<std::uint16_t>(staffLinks[i]->GetKey()), offset);
    }
    for (const auto& [e, fromLink] : endOffs)
        e->SetScoreRecordOffset(e->GetNoteOnPartner()->GetParent()->GetScoreRecordOffset() + fromLink);
    if (staff == 0 && conductor)
        for (CScoreLinkEvent* link : staffLinks)
            if (CScoreLinkEvent* measure = ConductorLinkOf(*conductor, *link))
                if (measure->GetScoreRecordOffset() != link->GetScoreRecordOffset())
                    measure->ShiftRecordOffset(link->GetScoreRecordOffset());
    if (retimed) {
        // A note whose note-off hangs under a later link than its note-on keeps its length.
        struct Held {
            midi::CMidiEvent* off;
            const midi::CMidiEvent* on;
            std::int32_t length;
        };
        std::vector<Held> held;
        for (midi::CMidiTrack* t : retimedTracks)
            for (midi::ListKey k = t->GetEvents().GetFirstKey(); k != midi::kNoKey; k = t->GetEvents().GetNext(k)) {
                midi::CMidiEvent* e = t->GetEventAt(k);
                const midi::CMidiEvent* on = e->IsNoteOff() ? e->GetNoteOnPartner() : nullptr;
                if (on && e->GetParent() != on->GetParent()) held.push_back({e, on, e->GetOwnTime() - on->GetOwnTime()});
            }
        const std::int32_t length = doc->GetMidiDocLength();
        const std::int32_t systemEnd = links[0].back()->GetStart();
        for (std::size_t s = 0; s < links.size(); ++s)
            for (std::size_t i = 0; i < links[s].size(); ++i) {
                const bool measureMoves = s == 0 && i < measureLinks.size() && measureLinks[i]->GetStart() != targets[s][i];
                if (links[s][i]->GetStart() != targets[s][i] || measureMoves)
                    SetLinkTime(ctx, part, staves[s].layoutIndex, static_cast<std::uint16_t>(links[s][i]->GetKey()),
                                targets[s][i], s == 0);
                if (i < staves[s].measures.size())
                    links[s][i]->m_measureLength = ticksOf(starts[i + 1] - starts[i]);
            }
        for (const Held& h : held)
            if (h.off->GetOwnTime() != h.on->GetOwnTime() + h.length) {
                h.off->SetAbsoluteTime(h.on->GetOwnTime() + h.length);
                h.off->ResortInTrack();
                // It hung under the next system's link for sharing its tick; now it goes with its
                // note-on, as a creation leaves it.
                if (const midi::CMidiEvent* p = h.off->GetParent(); p && p->GetOwnTime() != h.off->GetOwnTime())
                    h.off->SetParent(h.on->GetParent(), false, true);
            }
        doc->SetMidiDocLength(length + links[0].back()->GetStart() - systemEnd, true, false);
        // Events of this system that end where the next one now starts hang under its first link,
        // as a creation leaves them.
        for (std::size_t s = 0; s <= links.size(); ++s) {
            CScoreLinkEvent* next = s < links.size() ? links[s].back()->GetNextLink()
                                                     : (measureLinks.empty() ? nullptr : measureLinks.back()->GetNextLink());
            midi::CMidiTrack* t = next ? next->GetTrackObject() : nullptr;
            if (!t) continue;
            CScoreLinkEvent* parent = next;
            for (midi::ListKey k = t->GetEvents().GetNext(next->GetKey()); k != midi::kNoKey; k = t->GetEvents().GetNext(k)) {
                midi::CMidiEvent* e = t->GetEventAt(k);
                if (e->IsEndOfTrack() || e->GetOwnTime() != next->GetStart()) break;
                if (CScoreLinkEvent* l = AsScoreLinkEvent(e)) {
                    parent = l;
                    continue;
                }
                const CScoreLinkEvent* own = AsScoreLinkEvent(e->GetParent());
                if (own && !own->SameSystemAs(*next)) e->SetParent(parent, false, true);
            }
        }
        // Shorter measures: the tracks end with their last events again.
        for (midi::CMidiTrack* t : retimedTracks) {
            const midi::CEventList& events = t->GetEvents();
            midi::CMidiEvent* end = t->GetEventAt(events.GetLastKey());
            const midi::ListKey before = events.GetPrevious(events.GetLastKey());
            if (!end || !end->IsEndOfTrack() || before == midi::kNoKey) continue;
            const std::int32_t latest = t->GetEventAt(before)->GetOwnTime();
            if (end->GetOwnTime() > latest) {
                end->SetAbsoluteTime(latest);
                t->RefreshEventTime(events.GetLastKey());
            }
        }
    }
    for (const auto& [k, e] : doomed)
        if (track->GetEventAt(k) == e) e->RemoveFromTrack(track, false);
    for (const auto& [link, clef] : clefs) {
        MeasureState state = ReadMeasureState(*link);
        state.clef = clef;
        WriteMeasureState(*link, state);
    }
    if (clefsChanged) *clefsChanged = !clefs.empty();

    std::unordered_set<midi::ListKey> kept;
    for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) kept.insert(k);
    Walk walk{ctx, options, {}, {}, {}, {}, 0};
    int entries[4];
    const store::StaffLayoutEntryRef entry = StaffLayoutEntryOf(ctx, kWalkRow, staff);
    const int partEntries = std::max<int>(1, ctx.partTable().count());
    for (int v = 0; v < 4; ++v) entries[v] = entry ? entry.voicePart(v) % partEntries : 0;
    midi::CMidiTrack* staffTrack = EnsureStaffTrack(ctx, part, st.layoutIndex);
    for (std::size_t i = first; i <= last; ++i) {
        // In measure order, as the creation sets them: a bar line standing with the one before
        // (after signatures only) shares its flags.
        SetGraceFlag(ctx, part, st.layoutIndex, idOf(i), CScoreLinkEvent::kGraceFlags,
                     opensBeforeTheBeat(st.measures[i]));
        MeasurePlace at;
        at.part = part;
        at.layout = st.layoutIndex;
        at.track = staffTrack;
        at.link = static_cast<std::uint16_t>(staffLinks[i]->GetKey());
        at.endLink = static_cast<std::uint16_t>(staffLinks[i + 1]->GetKey());
        at.linkTick = ticksOf(starts[i]);
        at.length = starts[i + 1] - starts[i];
        at.entries = entries;
        at.arpeggios = &st.measures[i].arpeggios;
        writeMeasureTimes(area, st.measures[i], at.length, lengths[i]);
        emitMeasureEvents(walk, at, st.measures[i], area, entries);
    }
    std::vector<midi::ListKey> made;
    for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k))
        if (!kept.count(k)) made.push_back(k);
    restoreCreationOrder(*track, made,
                         std::vector<const CScoreLinkEvent*>(staffLinks.begin() + static_cast<std::ptrdiff_t>(first),
                                                             staffLinks.begin() + static_cast<std::ptrdiff_t>(last + 1)));
    store::DeselectStaff(ctx, kWalkRow);
    doc->SetSuppressed(false);
    if (retimed) doc->RebuildMeasureMap();
    doc->SetUndoRecording(wasRecording);
    doc->SetModifiedFlag(false);
    return 1;
}

}  // namespace

int PatchMidiOfMeasure(store::ScoreContext& ctx, int row, int recordOffset) {
    return patchMeasures(ctx, row, recordOffset, false);
}

int PatchMidiOfStaff(store::ScoreContext& ctx, int row) { return patchMeasures(ctx, row, 0, true); }

int UpdateMidiFromRecord(store::ScoreContext& ctx, int row, int nextOffset) {
    bool clefsChanged = false;
    if (!patchMeasures(ctx, row, 0, true, true, &clefsChanged)) return 0;
    if (nextOffset >= 0) return 1;
    // The clefs in force carry on into the staff's next systems, as far as its measures there
    // start in other clefs than before.
    store::CursorPosition saved;
    store::GetCursorPosition(ctx, row, saved);
    const store::StaffLayoutEntryRef entry = StaffLayoutEntryOf(ctx, row, store::CurrentStaffIndex(ctx, row));
    const int layout = entry ? entry.partStaffRef() : store::CurrentStaffIndex(ctx, row);
    const int pages = store::PageCount(ctx, row);
    int page = store::CurrentPageIndex(ctx, row);
    int system = store::CurrentSystemIndex(ctx, row) + 1;
    int result = 1;
    for (; clefsChanged && result && page < pages; ++page, system = 0) {
        store::DeselectStaff(ctx, row);
        store::DeselectSystem(ctx, row);
        store::DeselectPage(ctx, row);
        if (!store::SelectPage(ctx, row, page)) continue;
        for (const int systems = store::SystemCount(ctx, row); clefsChanged && result && system < systems; ++system) {
            store::DeselectStaff(ctx, row);
            store::DeselectSystem(ctx, row);
            if (!store::SelectSystem(ctx, row, system)) continue;
            int staff = -1;
            for (int s = 0, n = store::StaffCount(ctx, row); s < n && staff < 0; ++s) {
                const store::StaffLayoutEntryRef e = StaffLayoutEntryOf(ctx, row, s);
                if ((e ? e.partStaffRef() : s) == layout) staff = s;
            }
            if (staff < 0) continue;
            if (!store::SelectStaff(ctx, row, staff)) continue;
            result = patchMeasures(ctx, row, 0, true, true, &clefsChanged);
        }
    }
    store::SetCursorPosition(ctx, row, saved);
    return result;
}

int CreateMidiOfScoreWithProgress(store::ScoreContext& ctx, std::uint32_t textId, MidiCreationResult* result) {
    platform::CProgressDlg dialog(textId, true);
    platform::SetProgressRange(0, 1000);
    return CreateMidiOfScore(ctx, result, [](int done, int total) {
        return platform::SetProgressPos(total > 0 ? static_cast<int>(std::int64_t{done} * 1000 / total) : 0) != 0;
    });
}

int PlayInPageOrder(store::ScoreContext& ctx) {
    midi::CMidDoc* doc = EmissionDocument(ctx);
    if (!doc) return 0;
    const midi::CMidiSequence& seq = doc->GetSequence();
    for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t))
        for (CScoreLinkEvent* l = AsScoreLinkEvent(seq.GetTrack(t)->GetFirstLink()); l; l = l->GetNextLink()) {
            l->SetRepeatFlags(0);
            l->SetEndingMask(0);
            l->SetMarkFlags(0);
        }
    doc->RebuildMeasureMap();
    return 1;
}

int CreateLinkedMidiOfScore(store::ScoreHeader* header, store::ScoreContext* ctx) {
    if (!header || !ctx) return 0;
    if (!FindLinkedMidiDoc(ctx, header) && !CreateLinkedMidiDoc(header, ctx)) return 0;
    return CreateMidiOfScore(*ctx);
}

}  // namespace conversion
