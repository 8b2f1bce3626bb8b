/*
 * Walks the score on one row's cursor and stores a voice number in the slur records it finds. Each
 * staff's record stream is scanned for slurs; the stems between a slur and its continuation are
 * measured against the straight line joining the slur's ends, and the resulting voice goes into
 * both records. Only the outer walk moves the cursor, so it notes the position before starting and
 * returns to it at the end.
 */
#include "recognition/signs/spanners/slur_voices.h"

#include <array>
#include <cmath>

#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"

namespace recognition::signs::spanners {

namespace {

constexpr int kVoices = 4;

// The voice of the slur at `slur` in the staff, -1 when no stem of voices 0-3 lies between it and
// its continuation (or it has none).
int voiceOfSlur(const store::StaffBlockRef& b, int slur) {
    const store::CurveRec s(b.record(slur));
    const std::uint16_t link = s.linkId();
    const double x1 = s.pointX(0), y1 = s.pointY(0), x2 = s.pointX(3), y2 = s.pointY(3);
    std::array<double, kVoices> sum{};
    std::array<int, kVoices> count{};
    // Stream order bounds the span, not x: continuations with another link id are passed over, so
    // overlapping slurs do not cut each other short.
    for (int off = store::streams::nextRecord(b, slur); off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord tag = store::loadTag(b.record(off));
        if (tag == store::tagWord("slu-") && store::CurveRec(b.record(off)).linkId() == link) break;
        if (tag != store::tagWord("stem")) continue;
        const store::StemRec stem(b.record(off));
        const int voice = stem.voice();
        if (voice < 0 || voice >= kVoices) continue;
        const double xc = (stem.box().left + stem.box().right) / 2.0, yc = (stem.box().top + stem.box().bottom) / 2.0;
        // A slur without width has no slope: its height at the stem is that of its start.
        const double y = x2 == x1 ? y1 : y1 + (xc - x1) * (y2 - y1) / (x2 - x1);
        // With a chord from (0,0) to (100,20), a stem centred at (50,40) meets it at height 10 and
        // adds 30.
        sum[std::size_t(voice)] += std::abs(y - yc);
        ++count[std::size_t(voice)];
    }
    int chosen = -1;
    double best = 1e10;
    for (int v = 0; v < kVoices; ++v) {
        if (!count[std::size_t(v)]) continue;
        // The mean keeps a voice from losing by having more stems: three stems 10 away beat one
        // stem 20 away.
        const double mean = sum[std::size_t(v)] / count[std::size_t(v)];
        // The strict comparison leaves a tie with the lower voice number.
        if (mean < best) {
            best = mean;
            chosen = v;
        }
    }
    return chosen;
}

int assignInStaff(store::StaffBlockRef b) {
    int assigned = 0;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        if (!store::streams::tagAt(b, off, store::tagWord("slur"))) continue;
        const int voice = voiceOfSlur(b, off);
        const std::uint16_t link = store::CurveRec(b.record(off)).linkId();
        // A result of -1 is written as well, replacing the voice the slur held; it is just not
        // counted.
        store::CurveRec(b.record(off)).setVoice(std::int16_t(voice));
        for (int c = store::streams::nextRecord(b, off); c >= 0; c = store::streams::nextRecord(b, c))
            if (store::streams::tagAt(b, c, store::tagWord("slu-")) && store::CurveRec(b.record(c)).linkId() == link) {
                store::CurveRec(b.record(c)).setVoice(std::int16_t(voice));
                break;
            }
        if (voice >= 0) ++assigned;
    }
    return assigned;
}

}  // namespace

int assignSlurVoices(model::ScoreEngine& engine, int row) {
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx) return 0;
    const int part = engine.GetRowPartIndex(row);
    const std::uint32_t kept = engine.GetPackedCursorPosition(row);
    int assigned = 0;
    const int parts = store::ScorePartCount(*ctx, row);
    for (int p = 0; p < parts; ++p) {
        engine.ReleaseCursorToLevel(row, store::kLevelScore);
        if (engine.SelectRowPart(row, p) <= 0) continue;
        for (int page = 0; engine.SelectRowPage(row, page) > 0; ++page) {
            for (int system = 0; engine.SelectRowSystem(row, system) > 0; ++system) {
                for (int staff = 0; engine.SelectRowStaff(row, staff) > 0; ++staff) {
                    assigned += assignInStaff(engine.GetRowStaffBlock(row));
                    // The cursor goes back to the parent level before the next sibling is
                    // selected; the loops above do the same.
                    engine.ReleaseCursorToLevel(row, store::kLevelSystem);
                }
                engine.ReleaseCursorToLevel(row, store::kLevelPage);
            }
            engine.ReleaseCursorToLevel(row, store::kLevelScorePart);
        }
    }
    engine.ReleaseCursorToLevel(row, store::kLevelScore);
    // The packed position is restored only once its part is selected again.
    if (part >= 0 && engine.SelectRowPart(row, part) > 0) engine.MoveCursorToPackedPosition(row, kept);
    return assigned;
}

}  // namespace recognition::signs::spanners
