/*
 * Joins selected stems into beam groups and dissolves the groups they were in. A staff is handled
 * in passes over its record stream: old beams are taken out, stems are gathered into groups by
 * lane, beam records are inserted behind their stems, and the columns concerned are laid out
 * again. A group is one "beam" record on its first stem and a "bea~" record on each later one,
 * tied by a shared link id. Records are addressed by offset, so every insertion or removal shifts
 * what follows it, and this governs the order of the steps. Tuplet-scaled stem durations are
 * worked out here too.
 */
#include "model/beam_notes.h"

#include <algorithm>
#include <set>
#include <vector>

#include "model/score_model.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/score_levels.h"
#include "store/spanners.h"
#include "store/store_hooks.h"
#include "store/stream_steps.h"

namespace model {
namespace {

using store::tagWord;
using store::TagWord;
using store::streams::nextRecord;

using store::kEditRow;
constexpr std::uint8_t kSystemWhole = 0x80;
constexpr std::uint8_t kStaffMark = 0x80;
constexpr std::uint8_t kLostBeam = store::StemRec::kHasFlag;  // the stem had a beam and lost it
// Beam cut marks for a selected bar line: the first goes to the next selected stem after the bar,
// the second to the last stem gathered in a lane before it.
constexpr std::uint8_t kCrossBarAfter = store::StemRec::kCutLeft, kCrossBarBefore = store::StemRec::kCutRight;
constexpr std::uint8_t kDirectionBits = store::StemRec::kUp | store::StemRec::kDown;

// Offsets of the group's stems in stream order, as they stood before any beam record was inserted.
struct Group {
    std::vector<int> stems;
};

// The link id of a beam's first or continuing record, -1 for other records. The cast only serves
// the record views; nothing is written.
int beamIdOf(const std::uint8_t* r) {
    const TagWord t = store::loadTag(r);
    std::uint8_t* p = const_cast<std::uint8_t*>(r);
    if (t == tagWord("beam")) return store::BeamRec(p).linkId();
    if (t == tagWord("bea~")) return store::BeamContRec(p).linkId();
    return -1;
}

bool beamable(store::StemRec stem) { return !stem.isMultiMeasureRest() && BeamCountOfDuration(stem.durationCode()) > 0; }

}  // namespace

int BeamCountOfDuration(int code) { return code >= 5 && code <= 10 ? code - 4 : 0; }

namespace {

int unbeam(ScoreModel& model, bool wholeStaff) {
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    store::ScoreContext* ctx = model.GetContext();
    if (!b.data() || !ctx) return 0;
    std::set<int> ids;
    bool stemSelected = false;
    for (int off = 0; off >= 0; off = nextRecord(b, off)) {
        const std::uint8_t* r = b.record(off);
        // Attachments follow their stem in the stream, so the state of the last stem decides for
        // each beam record up to the next stem.
        if (store::loadTag(r) == tagWord("stem")) stemSelected = wholeStaff || store::StemRec(b.record(off)).isSelected();
        else if (stemSelected && beamIdOf(r) >= 0) ids.insert(beamIdOf(r));
    }
    if (ids.empty()) return 0;
    // Whole groups go, their unselected stems too; removed from the back so offsets hold.
    std::vector<std::pair<int, int>> records;  // (stem, record)
    int stem = -1;
    for (int off = 0; off >= 0; off = nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        if (store::loadTag(r) == tagWord("stem")) {
            stem = off;
        } else if (ids.count(beamIdOf(r)) && stem >= 0) {
            records.push_back({stem, off});
            const store::StemRec s(b.record(stem));
            // Flags, levels and cut are reset while the offsets still hold; the records themselves
            // go afterwards.
            s.setStemFlags(std::uint8_t((s.stemFlags() & ~store::StemRec::kBeamed) | kLostBeam));
            s.setBeamLevels(0);
            s.setBeamCut(0);
        }
    }
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        store::RemoveStemAttachment(*ctx, kEditRow, it->first, it->second);
    return int(ids.size());
}

}  // namespace

int UnbeamSelected(ScoreModel& model) { return unbeam(model, false); }

int BeamSelectedNotes(ScoreModel& model, bool wholeStaff) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx || !model.GetRowStaffBlock(kEditRow).data()) return -1;
    unbeam(model, wholeStaff);
    // Fetched anew, because dissolving groups may have removed records from the block.
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);

    // Lane 0 normal notes, lane 1 grace notes: the lane follows the last column record.
    std::vector<Group> groups;
    std::vector<std::pair<int, std::uint8_t>> crossBar;  // (stem, byte 31)
    // Both lanes stay open side by side, so a grace note between two eighths does not split their
    // group.
    Group lanes[2];
    int lane = 0;
    bool afterSelectedBar = false;
    const auto close = [&](int l, bool atSelectedBar) {
        Group& g = lanes[l];
        if (atSelectedBar && !g.stems.empty()) crossBar.push_back({g.stems.back(), kCrossBarBefore});
        // A lone stem forms no group and gets no beam, but a cut mark noted for it stays.
        if (g.stems.size() >= 2) groups.push_back(g);
        g.stems.clear();
    };
    for (int off = 0; off >= 0; off = nextRecord(b, off)) {
        const store::RecordView r(b.record(off));
        const TagWord t = r.tag();
        if (t == tagWord("vrte")) lane = 0;
        else if (t == tagWord("grcn")) lane = 1;
        else if (t == tagWord("stem")) {
            const store::StemRec stem(r.data());
            // An unselected stem, or one without notes, is skipped and closes nothing: the
            // selected stems on either side can still share a group.
            if (!(wholeStaff || stem.isSelected()) || stem.noteCount() == 0) continue;
            if (afterSelectedBar) crossBar.push_back({off, kCrossBarAfter});
            afterSelectedBar = false;
            if (!beamable(stem)) close(lane, false);
            else lanes[lane].stems.push_back(off);
        } else if (t == tagWord("barl") && !wholeStaff && r.isSelected()) {
            // A selected bar line closes both lanes. When the whole staff is taken, bar lines are
            // not looked at and groups may run across them.
            close(0, true);
            close(1, true);
            afterSelectedBar = true;
        } else if (t == tagWord("send")) {
            close(0, false);
            close(1, false);
        }
    }
    // The marks are set before the first insertion, while the gathered offsets are still those of
    // the block.
    for (const auto& [stem, mark] : crossBar) store::StemRec(b.record(stem)).setBeamCut(mark);
    // Groups are stored in the order they close, which with two lanes need not be the order they
    // start.
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& c) { return a.stems[0] < c.stems[0]; });

    // From the back, so the offsets of what is still to come stay right.
    std::set<int> newIds;
    int beamed = 0;
    for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
        const int n = int(g->stems.size());
        const int id = store::NextLinkIdAfterUse();
        newIds.insert(id);
        b = model.GetRowStaffBlock(kEditRow);
        const store::StemRec first(b.record(g->stems[0]));
        // Read before the insertions below. The first stem's direction is imposed on the group; if
        // it has neither bit, each stem keeps its own.
        const std::uint8_t direction = first.stemFlags() & kDirectionBits;
        const int firstCode = first.durationCode();
        // From last stem to first, since an insertion behind a stem leaves the offsets before it
        // alone.
        for (int i = n - 1; i >= 0; --i) {
            b = model.GetRowStaffBlock(kEditRow);
            const store::StemRec s(b.record(g->stems[std::size_t(i)]));
            const int count = BeamCountOfDuration(s.durationCode());
            // The high nibble counts beams towards the stem before, the low nibble towards the
            // stem after. An eighth, a sixteenth and an eighth get 0x01, 0x22 and 0x10.
            s.setBeamLevels(std::uint8_t((i > 0 ? count << 4 : 0) | (i < n - 1 ? count : 0)));
            if (direction && (s.stemFlags() & kDirectionBits) != direction)
                s.setStemFlags(std::uint8_t((s.stemFlags() & ~kDirectionBits) | direction));
            // Dissolving set this bit; a stem that is beamed again loses it, while one left out of
            // the new groups keeps it.
            s.setStemFlags(std::uint8_t(s.stemFlags() & ~kLostBeam));
            // The first record carries the group's size and the first stem's duration code, the
            // later ones the size and their index.
            const int at = i == 0 ? store::InsertStemAttachment(*ctx, kEditRow, g->stems[0], store::kTypeBeam, id, n, 0, firstCode)
                                  : store::InsertStemAttachment(*ctx, kEditRow, g->stems[std::size_t(i)], store::kTypeBeamCont, id,
                                                                n, i, 0);
            if (at < 0) return -1;
        }
        beamed += n;
    }

    // The beamed columns are laid out again with their new beams.
    b = model.GetRowStaffBlock(kEditRow);
    // Gathered only now, after the last insertion, so these are the final column offsets. A column
    // with several new beam records is listed once.
    std::vector<int> columns;
    int column = -1;
    for (int off = 0; off >= 0; off = nextRecord(b, off)) {
        const std::uint8_t* r = b.record(off);
        if (store::streams::isColumnTag(store::loadTag(r))) column = off;
        else if (newIds.count(beamIdOf(r)) && column >= 0 && (columns.empty() || columns.back() != column))
            columns.push_back(column);
    }
    for (int c : columns) model.RelayoutNoteColumn(c, 1, kEditRow, 0);
    return beamed;
}

int BeamNotes(ScoreModel& model) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx) return -1;
    const std::uint32_t home = model.GetPackedCursorPosition(kEditRow);
    const int part = model.GetRowPartIndex(kEditRow);
    if (part < 0 || model.SelectRowPart(kEditRow, part) != store::kLevelScorePart) return -1;
    int beamed = 0;
    bool failed = false;
    for (int page = 0; page < model.GetRowPageCount(kEditRow); ++page) {
        if (model.SelectRowPage(kEditRow, page) != store::kLevelPage) continue;
        for (int system = 0; system < model.GetRowSystemCount(kEditRow); ++system) {
            if (model.SelectRowSystem(kEditRow, system) != store::kLevelSystem) continue;
            // In a wholly selected system every staff is taken, whether or not it carries its own
            // mark; otherwise unmarked staves are skipped.
            const bool whole = model.GetRowSystemBlock(kEditRow).flags() & kSystemWhole;
            for (int staff = 0; staff < model.GetRowStaffCount(kEditRow); ++staff) {
                if (model.SelectRowStaff(kEditRow, staff) != store::kLevelStaff) continue;
                if (!whole && !(model.GetRowStaffBlock(kEditRow).flags() & kStaffMark)) continue;
                const int n = BeamSelectedNotes(model, whole);
                failed = n < 0;
                if (n > 0) {
                    beamed += n;
                    // Only a staff that got new beams has its MIDI data made again.
                    store::storeHooks().CreateMidiOfStaff(*ctx, kEditRow, staff, system, page, part);
                }
            }
        }
    }
    model.SelectPackedPosition(home, kEditRow);
    return failed ? -1 : beamed;
}

platform::Fraction StemDurationWithTuplets(ScoreModel& model, int row, int stem, platform::Fraction measure) {
    store::StaffBlockRef b = model.GetRowStaffBlock(row);
    // An offset that does not start a stem gives 0/1.
    if (!b.data() || stem < 0 || stem >= b.sendOffset() || store::loadTag(b.record(stem)) != tagWord("stem")) return {0, 1};
    platform::Fraction value = store::StemDuration(store::StemRec(b.record(stem)), measure);
    // The walk covers the records attached to the stem: beams are passed over, and the first
    // record that is neither beam nor tuplet ends it.
    for (int off = nextRecord(b, stem); off >= 0; off = nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        const TagWord t = store::loadTag(r);
        if (t == tagWord("beam") || t == tagWord("bea~")) continue;
        if (t == tagWord("tupl")) {
            const store::TupletRec tuplet(r);
            // Factors of nested tuplets multiply: 1/8 in a 3:2 inside a 5:4 becomes 2/24 and then
            // 8/120.
            value.denominator *= tuplet.shownNumber();
            value.numerator *= tuplet.inTimeOf();
        } else if (t == tagWord("tup~")) {
            const store::TupletContRec tuplet(r);
            value.denominator *= tuplet.shownNumber();
            value.numerator *= tuplet.inTimeOf();
        } else {
            break;
        }
    }
    return value;
}

}  // namespace model
