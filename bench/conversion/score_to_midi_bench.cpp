// Score to MIDI of a generated 100-page score (two score parts of 50 pages: a part holds at most
// 64): 20 staves a page (five systems of four staves),
// each staff four 4/4 measures of eighth-note triads with a whole-measure melody of tied notes
// in a second voice, all made into the linked MIDI document in one walk. Aim: under 100 ms on
// one core.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "store/column_records.h"
#include "store/record_groups.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/score_tree.h"
#include "store/sign_records.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"

namespace {

constexpr int kParts = 2;
constexpr int kPages = 50;  // per score part
constexpr int kSystems = 5;
constexpr int kStaves = 4;
constexpr int kMeasures = 4;
constexpr int kEighths = 8;
using store::kEditRow;
constexpr int kStaffHeight = 100;
constexpr int kStaffPitch = 200;
constexpr int kLeft = 150;
constexpr int kRight = 2330;

// Room for a record of `type`: the staff block grows when it is full.
void makeRoom(store::ScoreContext& ctx, int type) {
    // Asks for 8 bytes beyond the record and looks the block up again after each growth. Without a
    // current staff, or when growing fails, it returns silently, so the insertions that follow
    // check their own result.
    while (store::CurrentStaffBlock(ctx, kEditRow) &&
           store::CurrentStaffBlock(ctx, kEditRow).freeBytes() <= store::typeLength(type) + 8)
        if (!store::GrowStaffBlock(ctx, kEditRow)) return;
}

std::uint8_t* insertAfter(store::ScoreContext& ctx, int& offset, int type) {
    makeRoom(ctx, type);
    // Byte 4 of a record is taken as its length, so `next` lies just behind it. `offset` moves on
    // only when the insertion succeeds, so after a failure it still names the last good record.
    const int next = offset + store::CurrentStaffBlock(ctx, kEditRow).record(offset)[4];
    store::SetRecordOffset(ctx, kEditRow, next);
    std::uint8_t* r = store::InsertRecordAtCursor(ctx, kEditRow, store::typeLength(type), type);
    if (r) offset = next;
    return r;
}

// A column at x with one stem of `steps` notes; each voice's stem is its own column here.
void addColumn(store::ScoreContext& ctx, int x, int duration, int voice, std::initializer_list<int> steps) {
    // Puts column, stem and notes one behind the other. An offset, not a pointer, is carried
    // between insertions, as a pointer might not outlast a change to the block; the stem is
    // therefore finished before the first note goes in.
    makeRoom(ctx, store::kTypeColumn);
    if (!store::InsertRecordAtX(ctx, kEditRow, x, store::typeLength(store::kTypeColumn), store::kTypeColumn)) return;
    int offset = store::CurrentRecordOffset(ctx, kEditRow);
    store::ColumnRec(store::CurrentStaffBlock(ctx, kEditRow).record(offset)).setStemCountByte(1);
    std::uint8_t* s = insertAfter(ctx, offset, store::kTypeStem);
    if (!s) return;
    store::StemRec stem(s);
    stem.setDurationByte(static_cast<std::uint8_t>(duration));
    // The note count goes into the high four bits: a triad gives 3 << 4 = 0x30 beside kUp, and
    // more than 15 notes would not fit.
    stem.setStemFlags(static_cast<std::uint8_t>(store::StemRec::kUp | (steps.size() << 4)));
    stem.setBox({0, 40, 8, 60});
    store::AssignRecordVoice(store::CurrentStaffBlock(ctx, kEditRow), s, static_cast<std::uint8_t>(voice));
    for (int step : steps) {
        std::uint8_t* n = insertAfter(ctx, offset, store::kTypeNote);
        if (n) store::NoteRec(n).setStep(static_cast<std::uint8_t>(step));
    }
}

struct BigScore {
    store::ScoreHeader* header = nullptr;
    store::ScoreContext* ctx = nullptr;

    // Works in a fixed order: first the tree of empty staves, then the records of each staff, then
    // the linked MIDI document. The 2 * 50 * 5 * 4 = 2000 staves, with 4 measures of 1 + 8 * 3
    // notes, ask for 200,000 notes.
    BigScore() {
        header = store::AllocScoreHeader();
        ctx = store::InitNewScore(header);
        store::SetCurrentScoreHeader(header);
        store::PageFormatRef f = ctx->scorePageFormat();
        const std::int16_t words[12] = {1, 1, 0, 3, 300, 4, 2480, 3508, 100, 100, 150, 150};
        for (int i = 0; i < 12; ++i) f.setWord(i, words[i]);
        ctx->staffSizes().setCount(1);
        ctx->staffSizes().setEntry(0, 5, kStaffHeight, 0);
        store::ScoreContext& c = *ctx;
        for (int part = 0; part < kParts; ++part) {
            // The last argument is 0 for the first child of its parent and 1 for later ones. The
            // code relies on the new block becoming current: the next line takes its layout.
            store::InsertChildBlock(c, store::kLevelScorePart, part ? 1 : 0);
            store::StaffLayoutRef layout = store::CurrentScorePartBlock(c, kEditRow).staffLayout();
            layout.setSetMark(1);
            layout.setCount(kStaves);
            for (int s = 0; s < kStaves; ++s) {
                layout.entry(s).setPartStaffRef(static_cast<std::uint8_t>(s));
                layout.entry(s).setSizeIndex(0);
                layout.entry(s).setDistance(kStaffPitch - kStaffHeight);
            }
            for (int page = 0; page < kPages; ++page) {
                store::InsertChildBlock(c, store::kLevelPage, page ? 1 : 0);
                for (int system = 0; system < kSystems; ++system) {
                    store::InsertChildBlock(c, store::kLevelSystem, system ? 1 : 0);
                    // Systems are 4 * 200 = 800 apart: system 1 starts at 1100, its staves at
                    // 1100, 1300, 1500 and 1700.
                    const int top = 300 + system * kStaves * kStaffPitch;
                    store::CurrentSystemRect(c, kEditRow).set({std::int16_t(kLeft), std::int16_t(top),
                                                           std::int16_t(kRight),
                                                           std::int16_t(top + kStaves * kStaffPitch)});
                    for (int s = 0; s < kStaves; ++s) {
                        const auto y = static_cast<std::int16_t>(top + s * kStaffPitch);
                        store::InsertStaff(c, s ? 1 : 0, {std::int16_t(kLeft), y, std::int16_t(kRight),
                                                          std::int16_t(y + kStaffHeight)});
                    }
                }
            }
        }
        for (int part = 0; part < kParts; ++part)
            for (int page = 0; page < kPages; ++page)
                for (int system = 0; system < kSystems; ++system)
                    for (int s = 0; s < kStaves; ++s) fillStaff(part, page, system, s);
        conversion::CreateLinkedMidiDoc(header, ctx);
    }
    // The linked documents go while the score's header still exists; the call is not limited to
    // this score's document.
    ~BigScore() {
        conversion::RemoveAllLinkedMidiDocs();
        store::DestroyScoreHeader(header);
    }

    void fillStaff(int part, int page, int system, int staff) {
        store::ScoreContext& c = *ctx;
        // Selects from the score downwards, each level within the one before. The helpers insert
        // into whatever staff kEditRow has selected, so this must come first.
        store::ResetRowToScore(c, kEditRow);
        store::SelectScorePart(c, kEditRow, part);
        store::SelectPage(c, kEditRow, page);
        store::SelectSystem(c, kEditRow, system);
        store::SelectStaff(c, kEditRow, staff);
        // This is (2330 - 150 - 200) / 4 = 495, which puts the last bar line at 200 + 4 * 495 =
        // 2180, equal to the staff's width.
        const int width = (kRight - kLeft - 200) / kMeasures;
        for (int m = 0; m < kMeasures; ++m) {
            const int x0 = 200 + m * width;
            const int root = 124 + (page + system + staff + m) % 7;
            addColumn(c, x0 + 5, 2, 1, {root + 9});  // a whole note above
            // Multiplying before dividing keeps rounding from adding up: the eighths stand at x0 +
            // 10, 69, 128 and so on to 425, between the whole note at x0 + 5 and the bar line at
            // x0 + 495.
            for (int e = 0; e < kEighths; ++e)
                addColumn(c, x0 + 10 + e * (width - 20) / kEighths, 5, 0, {root + 4, root + 2, root});
            makeRoom(c, store::kTypeBarLine);
            if (std::uint8_t* bar = store::InsertRecordAtX(c, kEditRow, x0 + width, store::typeLength(store::kTypeBarLine),
                                                           store::kTypeBarLine))
                store::BarLineRec(bar).setStyle(1);
        }
    }
};

void BM_ScoreToMidi100Pages(benchmark::State& state) {
    // Static, because the library may call this function several times to settle the iteration
    // count; the score is built once, outside the timed loop.
    static BigScore score;
    conversion::MidiCreationResult made;
    for (auto _ : state) {
        conversion::CreateMidiOfScore(*score.ctx, &made);
        benchmark::DoNotOptimize(made.notes);
    }
    state.counters["notes"] = made.notes;
    state.counters["measures"] = made.measures;
}
BENCHMARK(BM_ScoreToMidi100Pages)->Unit(benchmark::kMillisecond);

}  // namespace
