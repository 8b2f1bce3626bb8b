// The timing of measures: grace runs and swing inside a measure, the length of each measure of
// a system (its longest staff, or its time signature), and the times written back into records.
#include "conversion/score_to_midi/midi_creation_internal.h"

#include <algorithm>
#include <map>
#include <vector>

#include "conversion/score_to_midi/midi_ornaments.h"
#include "store/column_records.h"
#include "store/record_view.h"
#include "store/sign_records.h"

namespace conversion::creation {
namespace {

// Navigation marks that send playback elsewhere: D.C., D.S. and To Coda.
constexpr int kJumpMarks = 0x80 | 0x100 | 0x200;

int powerOf(int denominator) {
    int power = 0;
    while ((1 << power) < denominator && power < 6) ++power;
    return power;
}

}  // namespace

// Grace runs of a measure: before the beat they end where their principal note starts, taking
// the time from the note before them (that note is cut); on the beat they start with the
// principal, which starts later. A run that no note follows in the measure ends with the
// measure's notes either way. The run is halved until it fits in half the room.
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
        if (c <= 0) {
            for (std::size_t k = a; k < b; ++k)
                for (std::size_t s = cols[k].firstStem; s < cols[k].endStem; ++s) m.stems[s].dropped = true;
            break;
        }
        // A run with no note after it in the measure (an after-beat ending a trill, say) ends
        // where the measure's notes end, taking its time from the note before it.
        const bool trailing = b == cols.size();
        const std::int64_t g = trailing ? m.contentUnits : cols[b].start;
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
        // Lays the grace columns end to end from `t`, each shortened 2^n times; placed before the beat,
        // they also cut the notes sounding before them.
        const auto placeGraces = [&](std::int64_t t, bool cutsBefore) {
            for (std::size_t k = a; k < b; ++k) {
                if (!cols[k].grace) continue;
                const std::int64_t len = columnLength(cols[k]) >> n;
                cols[k].start = t;
                for (std::size_t s = cols[k].firstStem; s < cols[k].endStem; ++s) {
                    m.stems[s].start = t;
                    m.stems[s].duration = std::max<std::int64_t>(1, m.stems[s].duration >> n);
                    if (cutsBefore) m.stems[s].cutsBefore = true;
                }
                t += len;
            }
        };
        if ((options.graceBeforeTheBeat || trailing) && room > 0) {
            while ((c >> n) * 2 > room && n < 30) ++n;
            placeGraces(g - (c >> n), true);
        } else if (trailing) {
            // Nothing before it to take the time from.
            for (std::size_t k = a; k < b; ++k)
                for (std::size_t s = cols[k].firstStem; s < cols[k].endStem; ++s) m.stems[s].dropped = true;
            break;
        } else {
            ColumnInfo& principal = cols[b];
            std::int64_t earliest = -1;
            for (std::size_t s = principal.firstStem; s < principal.endStem; ++s)
                if (!m.stems[s].wholeMeasure && (earliest < 0 || m.stems[s].duration < earliest))
                    earliest = m.stems[s].duration;
            if (earliest <= 0) earliest = c * 2;
            while ((c >> n) * 2 > earliest && n < 30) ++n;
            const std::int64_t taken = c >> n;
            placeGraces(g, false);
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
// each other play long-short; the second note's column starts later. A beam group swings whole or
// not at all: a pair of its stems that does not swing (sixteenths, a tuplet) straightens the pairs
// before it. A column whose voices ask for different shifts stays where it is.
void applySwing(Measure& m) {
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
        std::vector<Pair> lanePairs;
        for (std::size_t i = 0; i + 1 < line.size();) {
            const StemInfo& s1 = m.stems[line[i]];
            const StemInfo& s2 = m.stems[line[i + 1]];
            SwingPair p;
            const bool grouped = s1.beamGroup != 0 && s1.beamGroup == s2.beamGroup;
            const bool ok = grouped && s1.hasNotes() && s2.hasNotes() && !s1.tuplet && !s2.tuplet &&
                            s2.start == s1.start + s1.duration &&
                            SwingOf(s1.code, s1.dots, s2.code, s2.dots, s1.duration, s2.duration, &p);
            if (!ok) {
                if (grouped)
                    std::erase_if(lanePairs, [&](const Pair& q) { return m.stems[q.first].beamGroup == s1.beamGroup; });
                ++i;
                continue;
            }
            lanePairs.push_back({line[i], line[i + 1], p});
            i += 2;
        }
        pairs.insert(pairs.end(), lanePairs.begin(), lanePairs.end());
    }
    std::map<std::size_t, std::int64_t> shifts;
    std::vector<std::size_t> refused;
    for (const Pair& p : pairs) {
        auto [it, fresh] = shifts.emplace(m.stems[p.second].column, p.swing.secondShift);
        if (!fresh && it->second != p.swing.secondShift) refused.push_back(it->first);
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

// Lays `content` out in whole beats of the measure's meter, a beat halved while half of it still
// holds the notes. `exact` halves it further until it divides the notes' length (down to a 64th;
// a length no such beat divides keeps the rounding).
void layInBeats(MeasureLength& out, std::int64_t content, bool exact) {
    std::int64_t beat = kWholeUnits >> out.power;
    int power = out.power;
    while (beat / 2 >= content && beat > kUnit && power < 7) {
        beat /= 2;
        ++power;
    }
    if (exact) {
        std::int64_t fine = beat;
        int finePower = power;
        while (content % fine != 0 && finePower < 6) {
            fine /= 2;
            ++finePower;
        }
        if (content % fine == 0) {
            beat = fine;
            power = finePower;
        }
    }
    const std::int64_t beats = (content + beat - 1) / beat;
    out.units = beats * beat;
    if (beats != out.numerator || power != out.power) {
        out.meterChanged = true;
        out.numerator = static_cast<int>(std::min<std::int64_t>(beats, 255));
        out.power = power;
    }
}

// The length of measure i of a system: its longest staff. With Lock to Time Signature a measure
// with notes that a bar line closes lasts at least its time signature (an overfull one keeps all
// its notes; the part of a measure before a system break lasts as long as its notes); without it,
// its notes rounded up to whole beats (a beat halved while half of it still holds the notes),
// and it plays in that meter. A measure without stems lasts its time signature, unless it only
// opens or closes the staff (signatures before the first bar line that is not the line opening
// the staff, the bit after the last) or only holds the signatures set between a repeat's closing
// and opening bar lines; a repeat-last-measure sign takes the length of the measure before.
// `asPrinted`: the beats are as short as the notes' length needs (layInBeats).
MeasureLength measureLength(const std::vector<StaffMeasures>& staves, std::size_t i, std::int64_t previous,
                            const PlaybackOptions& options, bool asPrinted) {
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
        out.endsAtSectionLine = out.endsAtSectionLine || m.endsAtSectionLine;
        if (m.hasStems) {
            anyStems = true;
            for (const StemInfo& st : m.stems) wholeRest = wholeRest || st.wholeMeasure;
            content = std::max(content, m.contentUnits);
        }
        if ((!m.opensStaff && !m.endsAtStaffEnd && !m.signaturesBeforeRepeat) || m.refused) edgeOnly = false;
        if (!m.endsAtStaffEnd) closed = true;
    }
    out.content = content;
    out.signature = signature;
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
    out.shortRounded = content < signature;
    layInBeats(out, content, asPrinted);
    return out;
}

bool isSectionLine(int style) {
    constexpr int kThinLine = 4;  // the stroke pattern of a plain bar line
    return store::BarLineStylePattern(style) != kThinLine;
}

SystemMeasures planSystemMeasures(const std::vector<StaffMeasures>& staves, std::int64_t partTime,
                                  std::int64_t& previousLength, const PlaybackOptions& options,
                                  bool nextOpensAtSectionLine) {
    SystemMeasures plan;
    for (const StaffMeasures& st : staves) plan.count = std::max(plan.count, st.measures.size());
    plan.starts.assign(plan.count + 1, partTime);
    plan.lengths.resize(plan.count);
    plan.marks.assign(plan.count + 1, 0);
    for (std::size_t i = 0; i < plan.count; ++i) {
        MeasureLength& ml = plan.lengths[i];
        ml = measureLength(staves, i, previousLength, options);
        if (options.splitMeasuresAsPrinted && ml.shortRounded) {
            // A short first measure is a pickup; two short measures in a row that make one whole
            // measure are a measure a bar line splits (a repeat or a section's double bar between
            // its parts). Their notes lasting whole beats would put every later note off the beat.
            // The first part lasts as printed, so the second finds it in the length before.
            bool asPrinted = previousLength == 0 || previousLength + ml.content == ml.signature;
            if (!asPrinted && i + 1 < plan.count) {
                const MeasureLength next = measureLength(staves, i + 1, ml.units, options);
                // A split across systems is split at a section's line, which ends the system or
                // (a repeat's start) opens the next one; the second part opens the next system.
                const bool endsSystem = next.units == 0 && i + 2 >= plan.count;
                asPrinted = endsSystem ? ml.endsAtSectionLine || nextOpensAtSectionLine
                                       : next.shortRounded && ml.content + next.content == ml.signature;
            } else if (!asPrinted) {
                asPrinted = ml.endsAtSectionLine || nextOpensAtSectionLine;
            }
            if (asPrinted) ml = measureLength(staves, i, previousLength, options, true);
        }
        if (ml.units > 0) previousLength = ml.units;
        plan.starts[i + 1] = plan.starts[i] + ml.units;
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

// Whether the measure opens with grace notes that sound before its bar line, taking their time
// from the measure before (which may lie on the system before).
bool opensBeforeTheBeat(const Measure& m) {
    for (const StemInfo& st : m.stems)
        if (st.grace && !st.dropped && st.start < 0) return true;
    return false;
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

}  // namespace conversion::creation
