/*
 * Keeps a score's tempo points as one list sorted by measure and offset, holding user points
 * beside the ones derived from a staff's signs. AttachToContext fills it from the tempo block,
 * edits and ramps change it in memory, and WriteBack stores the user points again, leaving derived
 * ones out. Lookups stop at the first later point and the measure index holds list positions, so
 * changes must keep the order and rebuild the index when entries shift.
 */
#include "playback_ui/controllers/tempo_buffer.h"

#include <algorithm>
#include <cstdio>

#include "model/model_hooks.h"
#include "platform/memory_blocks.h"
#include "store/score_header.h"
#include "store/score_versions.h"

namespace playback_ui {
namespace {

// The double nearest to 1/9: a ramp's tenths are spread over nine steps.
constexpr double kNinth = 0.1111111111111111;
constexpr int kRampSteps = 10;

// x + 0.5 truncated toward zero: not symmetric for negative x, as the stored curves were made.
int roundHalfUp(double x) { return static_cast<int>(x + 0.5); }

bool before(const TempoPoint& a, const TempoPoint& b) {
    return a.measure != b.measure ? a.measure < b.measure : a.dX < b.dX;
}

// A measure missing from the map counts as length 0: it adds nothing to a ramp, and the carry in
// AddRamp stops at it.
std::uint32_t lengthOf(const std::map<int, std::uint32_t>& lengths, int measure) {
    const auto it = lengths.find(measure);
    return it == lengths.end() ? 0 : it->second;
}

}  // namespace

void StoreTempoPoint(const TempoPoint& p, std::span<std::uint8_t> out) {
    if (out.size() < std::size_t(kTempoPointBytes)) return;
    const store::TempoPointRef stored(out.data());
    stored.setMeasure(p.measure);
    stored.setTimeOffset(p.dX);
    stored.setTempo(p.value);
    stored.setFlags(p.flags & 0xFF);
}

// Also serves as the reset: without a context it leaves an empty list and the fallback tempo. The
// context's own tempo is taken by magnitude, so a negative one serves as well.
void CGrCtTempoBuffer::AttachToContext(store::ScoreContext* ctx) {
    m_ctx = ctx;
    m_entries.clear();
    m_rampEnds.clear();
    m_default = kDefaultTempo;
    if (ctx) {
        m_default = std::abs(int(ctx->tempo));
        if (ctx->tempoBlock && ctx->tempoBlockSize > 0) {
            const platform::BlockLock lock(ctx->tempoBlock);
            const std::size_t size = std::min<std::size_t>(std::size_t(ctx->tempoBlockSize), platform::blockSize(ctx->tempoBlock));
            if (lock.data()) {
                // A tail shorter than a whole entry is dropped.
                for (std::size_t at = 0; size - at >= std::size_t(kTempoPointBytes); at += kTempoPointBytes) {
                    const store::TempoPointRef stored(lock.data() + at);
                    TempoPoint p;
                    p.measure = stored.measure();
                    p.dX = stored.timeOffset();
                    p.value = stored.tempo();
                    p.flags = static_cast<std::uint16_t>(stored.flags() & 0xFF);
                    m_entries.push_back(p);
                }
            }
        }
    }
    sortEntries();
    RebuildMeasureIndex();
}

void CGrCtTempoBuffer::sortEntries() { std::stable_sort(m_entries.begin(), m_entries.end(), before); }

// Maps a measure to its first entry. Entering a measure only when it exceeds the highest so far
// relies on the sorted list.
void CGrCtTempoBuffer::RebuildMeasureIndex() {
    m_measureIndex.clear();
    int highest = 0;
    bool any = false;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const int m = m_entries[i].measure;
        if (!any || m > highest) {
            m_measureIndex[m] = static_cast<int>(i);
            highest = m;
            any = true;
        }
    }
}

// Gives the value of the last point at or before the time, or the default when there is none. A
// point up to the tolerance later still counts as reached.
int CGrCtTempoBuffer::TempoAt(int measure, std::uint32_t dX) const {
    int tempo = m_default;
    for (const TempoPoint& p : m_entries) {
        if (p.measure > measure || (p.measure == measure && p.dX > dX + m_tolerance)) break;
        tempo = p.value;
    }
    return tempo;
}

// An entry found at the position is overwritten whole, time and flags included; otherwise the
// point is inserted in order. Passing false for reindex leaves the measure index outdated until
// RebuildMeasureIndex runs.
int CGrCtTempoBuffer::InsertOrReplace(const TempoPoint& point, bool reindex) {
    // The list is sorted, so an entry at the same position lies from the first one no earlier
    // than the point's offset less the tolerance.
    TempoPoint from = point;
    // Offsets are unsigned, so the subtraction stops at 0. With a tolerance of 5, a point at 100
    // searches from 95 and replaces an entry as late as 105.
    from.dX = point.dX > m_tolerance ? point.dX - m_tolerance : 0;
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), from, before);
    if (at != m_entries.end() && at->measure == point.measure && at->dX <= point.dX + m_tolerance) {
        *at = point;
        return static_cast<int>(at - m_entries.begin());
    }
    at = std::upper_bound(m_entries.begin(), m_entries.end(), point, before);
    const auto index = at - m_entries.begin();
    m_entries.insert(at, point);
    if (reindex) RebuildMeasureIndex();
    return static_cast<int>(index);
}

int CGrCtTempoBuffer::SetTempoPoint(int measure, std::uint32_t dX, int tempo) {
    TempoPoint p;
    p.measure = static_cast<std::int16_t>(measure);
    p.dX = dX;
    p.value = static_cast<std::int16_t>(tempo);
    p.flags = kTempoUserPoint;
    return InsertOrReplace(p);
}

int CGrCtTempoBuffer::NormalizeTempo(double fraction) {
    std::vector<std::int32_t> values;
    values.reserve(m_entries.size());
    for (const TempoPoint& p : m_entries) values.push_back(p.value);
    if (!model::NormalizeTempoValues(values, fraction)) return 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) m_entries[i].value = static_cast<std::int16_t>(values[i]);
    return 1;
}

void CGrCtTempoBuffer::FreeEntries() {
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_measureIndex.clear();
}

// Clears the way for deriving one staff again: user points, other staves' points and points with
// the other caller flag stay.
int CGrCtTempoBuffer::RemoveDerived(int first, int end, int staffRef, bool callerFlag) {
    const auto old = m_entries.size();
    std::erase_if(m_entries, [&](const TempoPoint& p) {
        return TempoKind(p) != kTempoUserPoint && p.measure >= first && p.measure < end && TempoStaffRef(p) == staffRef &&
               ((p.flags & kTempoCallerFlag) != 0) == callerFlag;
    });
    RebuildMeasureIndex();
    return static_cast<int>(old - m_entries.size());
}

int CGrCtTempoBuffer::RemoveMeasureRange(int first, int end) {
    std::erase_if(m_entries, [&](const TempoPoint& p) { return p.measure >= first && p.measure < end; });
    RebuildMeasureIndex();
    // With the range gone, the first entry from its start on is the one behind it; that index, or
    // the list's size, is where new points for the range go in.
    const auto at = std::find_if(m_entries.begin(), m_entries.end(), [&](const TempoPoint& p) { return p.measure >= first; });
    return static_cast<int>(at - m_entries.begin());
}

// The caller answers for the order: the index is clamped to the list, but the point's time is not
// compared with its neighbours.
void CGrCtTempoBuffer::InsertAt(int index, const TempoPoint& point) {
    const auto at = std::clamp<std::ptrdiff_t>(index, 0, std::ptrdiff_t(m_entries.size()));
    m_entries.insert(m_entries.begin() + at, point);
    RebuildMeasureIndex();
}

bool CGrCtTempoBuffer::SetEntry(int index, std::int16_t value, std::uint16_t flags) {
    if (index < 0 || std::size_t(index) >= m_entries.size()) return false;
    m_entries[std::size_t(index)].value = value;
    m_entries[std::size_t(index)].flags = flags;
    return true;
}

// Adds ten ramp points at equal tenths of the stretch and a closing point that brings back the
// tempo from before. From 120 with percentages 100 and 125 over 960 units, the points stand 96
// apart, climb from 120 to 150 at 864 units in, and the closing point returns to 120 at 960.
void CGrCtTempoBuffer::AddRamp(int beginMeasure, std::uint32_t beginDX, int endMeasure, std::uint32_t endDX, int pBegin,
                               int pEnd, std::uint16_t derivedFlags, const std::map<int, std::uint32_t>& measureLengths) {
    if (endMeasure < beginMeasure || (endMeasure == beginMeasure && endDX < beginDX)) return;
    std::uint64_t length = 0;
    if (endMeasure == beginMeasure) {
        length = endDX - beginDX;
    } else {
        const std::uint32_t first = lengthOf(measureLengths, beginMeasure);
        length = first > beginDX ? first - beginDX : 0;
        for (int m = beginMeasure + 1; m < endMeasure; ++m) length += lengthOf(measureLengths, m);
        length += endDX;
    }
    if (length == 0) return;
    // Read before the first insertion, which would put the ramp's own value at this time.
    const int t0 = TempoAt(beginMeasure, beginDX);
    const int start = std::max(t0 * pBegin / 100, kMinTempo);
    const int finish = std::min(t0 * pEnd / 100, kMaxTempo);
    // Whole-number division: a stretch shorter than 10 units gives step 0, and the ramp points
    // then replace one another at the start until the last remains.
    const std::uint64_t step = length / kRampSteps;
    // The remaining bits carry the staff reference and caller flag by which RemoveDerived finds
    // the points later.
    const std::uint16_t extra = derivedFlags & static_cast<std::uint16_t>(~kTempoKindMask);
    int measure = beginMeasure;
    std::uint64_t dX = beginDX;
    for (int j = 0; j < kRampSteps; ++j) {
        if (j > 0) {
            dX += step;
            // A step past the measure's end carries into the next measure.
            for (std::uint32_t len = lengthOf(measureLengths, measure); len > 0 && dX >= len;
                 len = lengthOf(measureLengths, measure)) {
                // In a measure of 480, 400 + 96 = 496 becomes offset 16 of the next.
                dX -= len;
                ++measure;
            }
        }
        TempoPoint p;
        p.measure = static_cast<std::int16_t>(measure);
        p.dX = static_cast<std::uint32_t>(dX);
        p.value = static_cast<std::int16_t>(start + roundHalfUp(static_cast<double>(j * (finish - start)) * kNinth));
        p.flags = static_cast<std::uint16_t>(kTempoRampPoint | extra);
        InsertOrReplace(p);
    }
    TempoPoint closing;
    closing.measure = static_cast<std::int16_t>(endMeasure);
    closing.dX = endDX;
    closing.value = static_cast<std::int16_t>(t0);
    closing.flags = static_cast<std::uint16_t>(kTempoDerivedPoint | extra);
    InsertOrReplace(closing);
    m_rampEnds.insert({closing.measure, closing.dX});
}

bool CGrCtTempoBuffer::WriteBack() {
    if (!m_ctx) return false;
    store::ScoreContext& ctx = *m_ctx;
    const auto users = std::count_if(m_entries.begin(), m_entries.end(),
                                     [](const TempoPoint& p) { return TempoKind(p) == kTempoUserPoint; });
    const std::size_t bytes = std::size_t(users) * kTempoPointBytes;
    // Checked before anything in the context changes, and needed because the size ends up in a
    // 16-bit field.
    if (bytes > std::size_t(kMaxBlockBytes)) return false;
    if (bytes == 0) {
        store::FreeTempoBlock(ctx);
        return true;
    }
    platform::BlockHandle h = ctx.tempoBlock;
    if (h) {
        // The block stays locked between writes while tempoBlockData is set; it is unlocked and
        // the pointer cleared first, because resizing may move it.
        if (ctx.tempoBlockData) platform::unlockBlock(h);
        ctx.tempoBlockData = nullptr;
        if (platform::blockSize(h) != bytes) {
            const platform::BlockHandle grown = platform::reallocBlock(h, bytes);
            if (!grown) return false;  // the old block and its points stay
            h = grown;
        }
    } else {
        h = platform::allocBlock(bytes);
        if (!h) return false;
    }
    ctx.tempoBlock = h;
    std::uint8_t* data = platform::lockBlock(h);
    if (!data) return false;
    std::size_t at = 0;
    for (const TempoPoint& p : m_entries) {
        if (TempoKind(p) != kTempoUserPoint) continue;
        StoreTempoPoint(p, std::span<std::uint8_t>(data + at, kTempoPointBytes));
        at += kTempoPointBytes;
    }
    ctx.tempoBlockData = data;
    ctx.tempoBlockSize = static_cast<std::int16_t>(bytes);
    return true;
}

// Called repeatedly with the same index and firstCall. The first call gives the tempo to start
// with and leaves dX alone; later ones give the next point in the range until the result is false.
bool CGrCtTempoBuffer::GetNextTempoPoint(int staffRef, int firstMeasure, int endMeasure, int& index, std::uint32_t& dX,
                                         int& tempo, bool& firstCall) const {
    if (firstCall) {
        firstCall = false;
        // For a staff from measure 1 whose list begins at offset 240 of that measure, the default
        // comes first and the entry on the second call, since a negative index is left as it is.
        const bool defaultFirst = m_entries.empty() ||
                                  (firstMeasure == 1 && (m_entries.front().measure > 1 || m_entries.front().dX != 0));
        if (defaultFirst) {
            tempo = m_default;
        } else {
            tempo = m_entries.front().value;
            index = 0;
        }
        return true;
    }
    int from = index;
    if (from < 0) {
        const auto it = m_measureIndex.find(firstMeasure);
        from = it == m_measureIndex.end() ? -1 : it->second - 1;
    }
    for (std::size_t i = std::size_t(std::max(from + 1, 0)); i < m_entries.size(); ++i) {
        const TempoPoint& p = m_entries[i];
        if (p.measure >= endMeasure) return false;
        if (p.measure < firstMeasure) continue;
        // User points hold for every staff, derived ones for the staff they came from.
        if (TempoKind(p) == kTempoUserPoint || TempoStaffRef(p) == staffRef) {
            dX = p.dX;
            tempo = p.value;
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

// Each entry is looked up once by its old number, so with 6 to 5 and 5 to 4 nothing moves twice.
// Measure 0 neither moves nor receives entries.
bool CGrCtTempoBuffer::RenumberMeasures(const std::map<int, int>& oldToNew) {
    std::vector<std::pair<TempoPoint, bool>> marked;  // each entry and whether it moved
    marked.reserve(m_entries.size());
    bool moved = false;
    for (TempoPoint p : m_entries) {
        const auto it = oldToNew.find(p.measure);
        const bool moves = it != oldToNew.end() && it->first != 0 && it->second != 0 && it->first != it->second;
        if (moves) p.measure = static_cast<std::int16_t>(it->second);
        moved = moved || moves;
        marked.emplace_back(p, moves);
    }
    if (!moved) return false;
    // An entry that stayed where a moved one lands belonged to a measure that is gone (numbers
    // shift down when measures are removed): the moved entry keeps the place, so no two entries
    // of one kind and staff stand at one time and both go into the score.
    std::stable_sort(marked.begin(), marked.end(), [](const auto& a, const auto& b) {
        if (before(a.first, b.first) || before(b.first, a.first)) return before(a.first, b.first);
        return !a.second && b.second;
    });
    // Flag bits 0-1 and 3-6: kind and part-staff reference.
    const auto sameKind = [](const TempoPoint& a, const TempoPoint& b) { return (a.flags & 0x7B) == (b.flags & 0x7B); };
    m_entries.clear();
    for (std::size_t i = 0; i < marked.size(); ++i) {
        bool displaced = false;
        // Entries that stayed sort before moved ones of the same time, so looking ahead to the
        // next later time is enough.
        for (std::size_t j = i + 1; !marked[i].second && j < marked.size(); ++j) {
            const TempoPoint& later = marked[j].first;
            if (before(marked[i].first, later)) break;
            displaced = displaced || (marked[j].second && sameKind(marked[i].first, later));
        }
        if (!displaced) m_entries.push_back(marked[i].first);
    }
    RebuildMeasureIndex();
    // The new numbers go straight into the score's block; a call that moves nothing returns
    // earlier without writing.
    WriteBack();
    return true;
}

std::string CGrCtTempoBuffer::Dump() const {
    std::string out;
    char line[96];
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const TempoPoint& p = m_entries[i];
        std::snprintf(line, sizeof line, "[%zu] nMeasure=%d  dX=%lu  nValue=%d  bFlags=%d\n", i, p.measure,
                      static_cast<unsigned long>(p.dX), p.value, p.flags & 0xFF);
        out += line;
    }
    return out;
}

}  // namespace playback_ui
