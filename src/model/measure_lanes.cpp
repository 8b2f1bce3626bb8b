#include "model/measure_lanes.h"

#include <algorithm>
#include <limits>

namespace model {
namespace {

bool holdsTuplet(const LaneStem& s, int id) {
    return std::any_of(s.tuplets.begin(), s.tuplets.end(), [id](const LaneTuplet& t) { return t.id == id; });
}

// A rest is set at the height of the notes of its voice: it reaches into the height of the head of
// `note`, a staff space tall at the end of its stem away from the tip. Judged against the head and
// not the whole box, whose stem may reach past the rest or fall short of it.
bool restBesideHead(const LaneStem& rest, const LaneStem& note) {
    if (rest.hasNotes || rest.stemmed || !note.stemmed || note.space <= 0) return false;
    const int headTop = note.stemUp ? note.bottom - note.space : note.top;
    const int headBottom = note.stemUp ? note.bottom : note.top + note.space;
    return std::min(rest.bottom, headBottom) > std::max(rest.top, headTop);
}

}  // namespace

MeasureLanes::MeasureLanes(int voiceLimit) : m_voiceLimit(std::clamp(voiceLimit, 1, 4)) {}

// Rests and whole notes have no stem to say on which side of the voices they stand: each takes
// the side opposite to the nearest stemmed stem before it, and the one after it; torn between
// two, it takes neither.
void MeasureLanes::settleSides(std::span<LaneStem> stems) {
    const std::size_t n = std::min<std::size_t>(stems.size(), kLanes);
    std::array<int, kLanes> before{}, after{};
    for (std::size_t i = 0, last = 0; i < n; ++i) {
        if (stems[i].stemmed) last = static_cast<std::size_t>(stems[i].side);
        else before[i] = last ? 3 - static_cast<int>(last) : 0;
    }
    for (std::size_t i = n, last = 0; i-- > 0;) {
        if (stems[i].stemmed) last = static_cast<std::size_t>(stems[i].side);
        else after[i] = last ? 3 - static_cast<int>(last) : 0;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (stems[i].stemmed) continue;
        if (before[i] && after[i] && before[i] != after[i]) stems[i].side = 0;
        else stems[i].side = before[i] ? before[i] : after[i];
    }
}

// Does `stem` go on with the voice of lane `laneIndex`?
bool MeasureLanes::continues(const Lane& lane, int laneIndex, const LaneStem& stem, bool singleVoice) const {
    if (stem.explicitVoice == laneIndex && lane.fixed) return true;
    if (!lane.hasLast) return true;
    if (lane.voice != stem.voice) return false;
    const LaneStem& c = lane.last;
    const NotedStem* w = lane.hasNoted ? &lane.noted : nullptr;
    // A tuplet under way holds both stems.
    for (const LaneTuplet& t : stem.tuplets)
        if (!t.begins && !holdsTuplet(c, t.id)) return false;
    for (const LaneTuplet& t : c.tuplets)
        if (!t.ends && !holdsTuplet(stem, t.id)) return false;
    // Sides: one voice keeps to its side of the others.
    if (stem.hasNotes && w && w->side && stem.side && w->side != stem.side &&
        !(singleVoice && !w->beamedRight && !stem.beamedLeft))
        return false;
    // A rest's side is only guessed from the other voices of its column; a stem says its own. A
    // second voice may enter after a rest with its stems the same way as the first voice's.
    if ((!c.hasNotes || !stem.hasNotes) && !singleVoice && c.side && stem.side && c.side != stem.side &&
        (c.stemmed || !stem.stemmed))
        return false;
    // Beams: a beam to the right goes on to this stem, and only such a beam arrives here.
    if (stem.hasNotes) {
        if (stem.beamedLeft && !w) return false;
        if (w && w->beamedRight != stem.beamedLeft) return false;
    }
    // Height: a rest or a whole note goes on with a voice at its height.
    if (!singleVoice && (!c.stemmed || !stem.stemmed) && !stem.beamedLeft) {
        const int overlap = std::min(c.bottom, stem.bottom) - std::max(c.top, stem.top);
        const int smaller = std::min(c.bottom - c.top, stem.bottom - stem.top);
        if ((overlap * 4 < smaller || overlap < 0) && !restBesideHead(c, stem) && !restBesideHead(stem, c)) return false;
    }
    return true;
}

bool MeasureLanes::singleVoice(const LaneStem& stem, std::span<const LaneStem> column) const {
    int lanes = 0;
    for (const Lane& lane : m_lanes) lanes += lane.used && lane.voice == stem.voice;
    const auto alike = std::count_if(column.begin(), column.end(), [&](const LaneStem& s) { return s.voice == stem.voice; });
    return lanes < 2 && alike < 2;
}

bool MeasureLanes::placeColumn(std::span<LaneStem> stems, bool grace, std::int64_t& start, int x, ColumnSpan span) {
    if (stems.size() > static_cast<std::size_t>(kLanes)) return false;
    settleSides(stems);
    // The side all the column's stemmed stems stand on (0: mixed or none).
    int side = -1;
    for (const LaneStem& s : stems)
        if (s.stemmed) side = side < 0 || side == s.side ? s.side : 0;
    side = std::max(side, 0);
    const bool flagged = std::any_of(stems.begin(), stems.end(), [](const LaneStem& s) { return s.flagged; });
    std::array<bool, kLanes> taken{};
    for (LaneStem& s : stems) s.lane = -1;
    // Explicit voices have their own lanes.
    for (LaneStem& s : stems)
        if (s.explicitVoice >= 0 && s.explicitVoice < kLanes && !taken[static_cast<std::size_t>(s.explicitVoice)]) {
            s.lane = s.explicitVoice;
            taken[static_cast<std::size_t>(s.lane)] = true;
        }
    auto lowestFree = [&](bool unused) {
        for (int l = 0; l < kLanes; ++l)
            if (!taken[static_cast<std::size_t>(l)] && !(unused && m_lanes[static_cast<std::size_t>(l)].used)) return l;
        return -1;
    };
    // A new voice opens the lane of the voice it is written in while that lane is still free, so
    // that the voices a score was given (the creation writes each stem's lane back) keep their
    // numbers; otherwise the lowest free lane.
    auto freshLane = [&](const LaneStem& s, bool unused) {
        const auto own = static_cast<std::size_t>(s.voice);
        if (s.voice < m_voiceLimit && !taken[own] && !m_lanes[own].used) return s.voice;
        return lowestFree(unused);
    };

    if (grace || !m_started) {
        // The first column opens the lanes in its order; grace columns take lanes in theirs.
        for (LaneStem& s : stems) {
            if (s.lane >= 0) continue;
            s.lane = grace ? lowestFree(false) : freshLane(s, false);
            taken[static_cast<std::size_t>(s.lane)] = true;
        }
        if (grace) {
            start = m_previousStart;
            return true;
        }
        start = 0;
    } else {
        // The lanes that sound on, the first to fall free first (lane order among equals).
        std::array<int, kLanes> order{};
        std::size_t count = 0;
        for (int l = 0; l < kLanes; ++l) {
            if (!m_lanes[static_cast<std::size_t>(l)].used) continue;
            std::size_t at = count++;
            for (; at > 0 && m_lanes[static_cast<std::size_t>(order[at - 1])].end > m_lanes[static_cast<std::size_t>(l)].end; --at)
                order[at] = order[at - 1];
            order[at] = l;
        }
        const std::span<const int> candidates(order.data(), count);
        // Stems that go on with a beam are placed last: the others decide first.
        for (int pass = 0; pass < 2; ++pass)
            for (LaneStem& s : stems) {
                if (s.lane >= 0 || s.beamedLeft != (pass == 1)) continue;
                // The lanes change only once the column is placed.
                const bool single = singleVoice(s, stems);
                for (int l : candidates)
                    if (!taken[static_cast<std::size_t>(l)] && continues(m_lanes[static_cast<std::size_t>(l)], l, s, single)) {
                        s.lane = l;
                        break;
                    }
                if (s.lane < 0) {
                    // A new voice, in the lowest lane not yet used; past the voice limit it goes on
                    // with the voice that falls free first. A stem beside one of its own voice and
                    // value in the column (a chord spread over two stems) is no new voice: it
                    // sounds with its twin whatever lane it takes.
                    const int fresh = freshLane(s, true);
                    const bool twin = std::any_of(stems.begin(), stems.end(), [&](const LaneStem& o) {
                        return &o != &s && o.lane >= 0 && o.voice == s.voice && o.duration == s.duration &&
                               o.hasNotes && s.hasNotes;
                    });
                    if (fresh >= 0 && (fresh < m_voiceLimit || twin)) {
                        s.lane = fresh;
                    } else {
                        m_overflow = true;
                        for (int l : candidates)
                            if (!taken[static_cast<std::size_t>(l)]) {
                                s.lane = l;
                                break;
                            }
                        if (s.lane < 0) s.lane = lowestFree(false);
                    }
                }
                taken[static_cast<std::size_t>(s.lane)] = true;
            }
        // The column starts when the voices it goes on with are done; a column of new voices
        // starts when the first of the others is. A column standing where the previous one
        // stands starts with it (a score written from MIDI gives each voice columns of its own).
        std::int64_t latest = -1;
        for (const LaneStem& s : stems)
            if (const Lane& lane = m_lanes[static_cast<std::size_t>(s.lane)]; lane.used) latest = std::max(latest, lane.end);
        if (latest > m_previousStart) {
            start = latest;
        } else if (x != kNoPlace && x == m_previousX) {
            start = m_previousStart;
        } else if (!span.empty() && !m_previousSpan.empty() && span.left >= m_previousSpan.left &&
                   span.right >= m_previousSpan.right &&
                   std::max(span.left - m_previousSpan.left, span.right - m_previousSpan.right) <=
                       std::min(span.right - span.left, m_previousSpan.right - m_previousSpan.left) &&
                   side && m_previousSide && side != m_previousSide && !flagged && !m_previousFlagged &&
                   std::none_of(stems.begin(), stems.end(), [&](const LaneStem& s) {
                       return m_lanes[static_cast<std::size_t>(s.lane)].column == m_columns - 1;
                   })) {
            // Heads one after the other keep white between them: a column set off from the one
            // before by no more than a head (the narrower column's width, neither widened by a
            // flag) at both its edges, its stems turned the other way and going on from none of
            // its stems (as a kneed beam's next stem does), is a voice set aside so that its heads
            // clear the other's, and sounds with it.
            start = m_previousStart;
        } else {
            std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
            for (int l = 0; l < kLanes; ++l) {
                const Lane& lane = m_lanes[static_cast<std::size_t>(l)];
                if (lane.used && !taken[static_cast<std::size_t>(l)] && lane.end > m_previousStart)
                    earliest = std::min(earliest, lane.end);
            }
            start = earliest != std::numeric_limits<std::int64_t>::max() ? earliest : m_previousStart;
        }
    }

    for (const LaneStem& s : stems) {
        Lane& lane = m_lanes[static_cast<std::size_t>(s.lane)];
        lane.used = true;
        lane.voice = s.voice;
        lane.fixed = lane.fixed || s.explicitVoice == s.lane;
        lane.last = s;
        lane.hasLast = true;
        if (s.hasNotes) {
            lane.noted = {s.side, s.beamedRight};
            lane.hasNoted = true;
        }
        // A whole-measure rest fills the measure only from its start.
        lane.end = s.wholeMeasure ? (start == 0 ? s.duration : 0) : start + s.duration;
        lane.column = m_columns;
        if (!s.wholeMeasure) m_content = std::max(m_content, lane.end);
        m_inUse = std::max(m_inUse, s.lane + 1);
    }
    m_previousStart = start;
    m_previousX = x;
    m_previousSpan = span;
    m_previousSide = side;
    m_previousFlagged = flagged;
    ++m_columns;
    m_started = true;
    return true;
}

bool wholeMeasureRest(int code, int numerator, int denominator) {
    if (code == 2) return denominator >= numerator;
    if (code == 1) return denominator >= 2 * numerator;
    return false;
}

void readLaneShape(store::StemRec st, LaneStem& shape, int space) {
    const int voiceByte = st.voiceByte();
    shape.explicitVoice = voiceByte & 0x40 ? voiceByte & 3 : -1;
    shape.voice = voiceByte & 3;
    const int flags = st.stemFlags();
    const bool flipped = st.byte29() & 0x08;
    // A whole note or a breve has no stem, whatever direction its record keeps (recognition
    // writes one for the sides of a chord's heads): like a rest, it takes its side from its
    // neighbours.
    const bool stemless = !st.isMultiMeasureRest() && st.durationCode() <= 2;
    shape.stemmed = !stemless && (flags & (store::StemRec::kUp | store::StemRec::kDown));
    if (shape.stemmed && (flags & store::StemRec::kUp)) shape.side = flipped ? 2 : 1;
    else if (shape.stemmed) shape.side = flipped ? 1 : 2;
    shape.beamedRight = st.isBeamed() && (st.beamLevels() & 0x0F) != 0;
    shape.beamedLeft = st.isBeamed() && st.beamLevels() >= 16;
    shape.flagged = shape.stemmed && st.hasFlag();
    const store::ShortRect box = st.box();
    shape.top = std::min<int>(box.top, box.bottom);
    shape.bottom = std::max<int>(box.top, box.bottom);
    shape.stemUp = shape.stemmed && (flags & store::StemRec::kUp);
    shape.space = space;
}

}  // namespace model
