// What the passes of the NIFF import share: bounded reads of a chunk's fixed part and tags, the
// time-slice position along a staff, the staff being filled, and the spanners a staff collects
// while its notes go in and builds once they are all there.
#pragma once

#include <climits>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "model/score_model.h"
#include "niff/chunk_kinds.h"
#include "niff/import_staff.h"
#include "niff/niff_parser.h"
#include "store/record_view.h"
#include "store/score_cursor.h"

namespace niff::import_walk {

// Tags the walk reads.
inline constexpr std::uint8_t kTagPlacement = 1, kTagAnchor = 3, kTagIncoming = 5, kTagOutgoing = 6,
                              kTagGrace = 14, kTagHeight = 17, kTagId = 18, kTagInvisible = 19, kTagLogical = 22,
                              kTagSystemEnd = 25, kTagSystemStart = 26, kTagFlags = 27, kTagNodes = 28,
                              kTagRestNumeral = 35, kTagTieDirection = 44, kTagTuplet = 45, kTagVoice = 47,
                              kTagWidth = 48;
// The time-slice type that starts a measure.
inline constexpr int kMeasureStart = 1;

inline std::int64_t fixedByte(std::span<const std::uint8_t> d, std::size_t at, bool isSigned = false) {
    if (at >= d.size()) return INT_MIN;
    return isSigned ? std::int64_t(std::int8_t(d[at])) : std::int64_t(d[at]);
}
inline std::int64_t fixedWord(std::span<const std::uint8_t> d, std::size_t at) {
    if (at + 2 > d.size()) return INT_MIN;
    return std::int16_t((d[at] << 8) | d[at + 1]);
}

inline bool tagShort(const CNiffParser& p, std::size_t chunk, std::uint8_t id, std::int32_t* value) {
    const std::span<const std::uint8_t> d = p.TagData(p.FindTag(chunk, id));
    if (d.size() < 2) return false;
    *value = std::int16_t((d[0] << 8) | d[1]);
    return true;
}
inline bool hasTag(const CNiffParser& p, std::size_t chunk, std::uint8_t id) {
    return p.FindTag(chunk, id) != kNoChunk;
}
// A tag of two shorts (a placement, a control point offset).
inline bool tagPoint(const CNiffParser& p, std::size_t chunk, std::uint8_t id, std::int32_t* x, std::int32_t* y) {
    const std::span<const std::uint8_t> d = p.TagData(p.FindTag(chunk, id));
    *x = *y = 0;
    if (d.size() < 4) return false;
    *x = std::int16_t((d[0] << 8) | d[1]);
    *y = std::int16_t((d[2] << 8) | d[3]);
    return true;
}
inline bool placementOf(const CNiffParser& p, std::size_t chunk, std::int32_t* x, std::int32_t* y) {
    return tagPoint(p, chunk, kTagPlacement, x, y);
}
// The chunk kind an anchor override (tag 3) names; 0 without one.
inline std::uint32_t anchorOf(const CNiffParser& p, std::size_t chunk) {
    const std::span<const std::uint8_t> a = p.TagData(p.FindTag(chunk, kTagAnchor));
    if (a.size() < 4) return 0;
    return std::uint32_t(a[0]) << 24 | std::uint32_t(a[1]) << 16 | std::uint32_t(a[2]) << 8 | a[3];
}
// The vertical byte of the logical placement (1 above, 2 below), 0 without one.
inline int logicalVertical(const CNiffParser& p, std::size_t chunk) {
    const std::span<const std::uint8_t> d = p.TagData(p.FindTag(chunk, kTagLogical));
    return d.size() >= 2 ? d[1] : 0;
}
// A voice id as a voice 0..3; negative ids have no voice.
inline int voiceOf(const CNiffParser& p, std::size_t chunk) {
    std::int32_t v = 0;
    if (!tagShort(p, chunk, kTagVoice, &v) || v < 0) return 0;
    return v % 4;
}

// The time position along a staff's chunks: measure-start slices accumulate, event slices add to
// the current measure's start. A slice without placement counts as 0, 0.
struct SlicePosition {
    std::int64_t base = 0, x = 0, y = 0;
    bool newSlice = false;
    // True when the chunk was a time slice.
    bool step(const CNiffParser& p, std::size_t chunk) {
        if (p.ChunkId(chunk) != fourcc("tmsl")) return false;
        std::int32_t px = 0, py = 0;
        placementOf(p, chunk, &px, &py);
        const std::int64_t type = fixedByte(p.FixedData(chunk), 0);
        if (type == kMeasureStart) {
            x = base + px;
            base = x;
        } else {
            x = base + px;
        }
        y = py;
        newSlice = true;
        return true;
    }
};

inline std::uint8_t* recordAt(model::ScoreModel& score, int offset) {
    store::StaffBlockRef b = score.GetRowStaffBlock(store::kEditRow);
    return b && offset >= 0 ? b.record(offset) : nullptr;
}
inline void hide(std::uint8_t* r, bool invisible) {
    if (r && invisible) store::RecordView(r).setHidden(true);
}

// A slur between two stems of a staff, points relative to the staff (unscaled score units),
// stem centres as page points; kUnset where not given.
inline constexpr int kUnset = INT_MIN;
struct NiffSlurEntry {
    platform::Point startStem{kUnset, kUnset}, endStem{kUnset, kUnset};
    platform::Point start{kUnset, kUnset}, outgoing{kUnset, kUnset};
    platform::Point incoming{kUnset, kUnset}, end{kUnset, kUnset};
    int direction = 1;  // 1 below, -1 above
    bool invisible = false;
};

// A trill line from an ornament on a stem, page points; end x kUnset until a later ornament of
// the same id closes it.
struct NiffTrillEntry {
    platform::Point start{0, 0}, end{kUnset, kUnset};
    int accidental = 1;  // the trill's glyph code: 1 none, 2 sharp, 4 flat, 6 natural
    bool invisible = false;
    std::int32_t id = INT_MIN;
};

struct StaffWalk {
    NiffImportState* state = nullptr;
    int page = 0, system = 0;
    CNiffParser& p;
    std::size_t list;  // the file's staff list
    model::ScoreModel& score;
    store::ScoreContext& ctx;
    NiffStaffScale scale;
    int staffIndex = 0;
    int staffCount = 1;
    // Collected while the staff's events go in; built once its columns are laid out.
    std::map<std::int32_t, NiffSlurEntry> slurs;
    std::vector<NiffTrillEntry> trills;
    // The ties begun in the staff, by their ID: the closing chunk of one names its end head.
    std::map<std::int32_t, std::size_t> openTies;
    // The page x of the system's bar lines, left to right.
    std::vector<int> barXs;
};

// A slur chunk on the stem at `stem` (row 0's staff): starts or ends the slur of its id.
// `stemPoint` is the stem's own placement as a page point, or null.
void ApplyNiffSlurNode(StaffWalk& w, std::size_t slur, int stem, const platform::Point* stemPoint);
// An ornament of shape 7 or 10 on the stem at `stem`: a trill entry; `next` is the chunk after it.
void ApplyNiffTrillOrnament(StaffWalk& w, std::size_t ornament, std::size_t next, int stem);
// The slurs whose two stems are known, then the trills with both ends, inserted into row 0's
// staff; both collections are emptied.
void BuildNiffSlurs(StaffWalk& w);
void BuildNiffTrills(StaffWalk& w);
// The signs hanging on the staff's time slices: dynamics, navigation marks, hairpins, tempo and
// metronome marks, line words, fingerings, bowings, breath marks, pedals and octave lines.
void ImportNiffSymbols(StaffWalk& w);

}  // namespace niff::import_walk
