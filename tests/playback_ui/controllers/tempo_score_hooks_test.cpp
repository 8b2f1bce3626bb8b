// A ritardando line plays as the tempo controller ramps it: ten steps from the tempo in force
// down to the line's end percentage, then the tempo restored where the line ends.
#include <gtest/gtest.h>

#include <string>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "conversion/score_to_midi/tempo_ramp_source.h"
#include "document/score_document.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_sequence.h"
#include "model/score_model.h"
#include "platform/temp_files.h"
#include "playback_ui/controllers/tempo_buffer.h"
#include "playback_ui/controllers/tempo_score_hooks.h"
#include "store/column_records.h"
#include "store/bar_lines.h"
#include "store/line_records.h"
#include "store/measure_renumbering.h"
#include "store/staff_block_editing.h"
#include "store/stream_steps.h"
#include "store/record_types.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/staff_records.h"
#include "support/golden.h"

namespace playback_ui {
namespace {

std::uint8_t* put(store::ScoreContext& ctx, int type, int left, int right) {
    std::uint8_t* r = store::InsertRecordAtX(ctx, 0, left, store::typeLength(type), type);
    if (!r) return nullptr;
    const store::RecordView view(r);
    store::ShortRect b = view.box();
    b.left = std::int16_t(left);
    b.right = std::int16_t(right);
    view.setBox(b);
    return r;
}

std::string tempi(const midi::CMidDoc& doc) {
    std::string s;
    const midi::CMidiTrack* track = doc.GetSequence().GetTrack(0);
    if (!track) return s;
    const midi::CEventList& list = track->GetEvents();
    for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
        const auto* e = dynamic_cast<const midi::CMidiMetaEvent*>(track->GetEventAt(k));
        if (!e || e->GetMetaType() != midi::CMidiMetaEvent::kTempo) continue;
        s += (s.empty() ? "" : " ") + std::to_string(e->GetAbsoluteTime()) + ":" +
             std::to_string((60000000 + e->GetTempoValue() / 2) / e->GetTempoValue());
    }
    return s;
}

// The line runs from the first column of measure 2 to the bar line closing measure 3, from 100 %
// to 50 % of the score's 120. Nothing stands before the first bar line, so measure 2 plays from
// tick 0; a ramp step is a tenth of the two measures (768 ticks).
TEST(TempoRampPlaybackTest, ARitardandoLinePlaysItsRamp) {
    platform::setPrivateTempDir(testing_support::testTempDir());
    document::CEMFDoc score;
    ASSERT_TRUE(score.onNewDocument());
    store::ScoreContext& ctx = *score.scoreModel()->GetContext();
    ASSERT_TRUE(store::SelectScorePart(ctx, 0, 0) && store::SelectPage(ctx, 0, 0) && store::SelectSystem(ctx, 0, 0) &&
                store::SelectStaff(ctx, 0, 0));
    ctx.tempo = 120;
    store::BarLineRec(put(ctx, store::kTypeBarLine, 800, 800)).setMeasureNumber(2);
    store::ColumnRec(put(ctx, store::kTypeColumn, 900, 900)).setTick(0);
    {
        store::ValueLineStartRec line(put(ctx, store::kTypeRitardando, 900, 1600));
        line.setLinkId(1);
        line.setStartValue(100);
    }
    store::BarLineRec(put(ctx, store::kTypeBarLine, 1200, 1200)).setMeasureNumber(3);
    store::ColumnRec(put(ctx, store::kTypeColumn, 1300, 1300)).setTick(0);
    {
        store::ValueLineEndRec end(put(ctx, store::kTypeRitardandoEnd, 1600, 1600));
        end.setLinkId(1);
        end.setEndValue(50);
    }
    store::BarLineRec(put(ctx, store::kTypeBarLine, 1600, 1600)).setMeasureNumber(4);

    const conversion::TempoRampsOfScore before = conversion::SetTempoRampsOfScore(DeriveTempoRamps);
    ASSERT_EQ(conversion::CreateLinkedMidiDoc(score.scoreHeader(), &ctx), 1);
    ASSERT_EQ(conversion::CreateMidiOfScore(ctx), 1);
    const midi::CMidDoc* midi = conversion::FindLinkedMidiDoc(&ctx, score.scoreHeader());
    ASSERT_NE(midi, nullptr);
    const std::string withRamp = tempi(*midi);
    conversion::SetTempoRampsOfScore(nullptr);
    ASSERT_EQ(conversion::CreateMidiOfScore(ctx), 1);
    const std::string without = tempi(*conversion::FindLinkedMidiDoc(&ctx, score.scoreHeader()));
    conversion::SetTempoRampsOfScore(before);
    conversion::RemoveAllLinkedMidiDocs();

    EXPECT_EQ(without, "0:120");
    EXPECT_EQ(withRamp, "0:120 76:114 152:108 228:101 304:94 380:88 456:81 532:74 608:68 684:61 768:120");
}

// Bar lines at x 400, 600, ... 1800 of the first system open measures 1 to 8, and user points
// stand at measures 3 to 6. A bar line inserted into measure 1, or the one opening measure 3
// removed: the store numbers the measures again and the points follow their music. A point of the
// removed measure keeps its number and gives way to the point that moves onto its time.
TEST(TempoScoreHooksTest, PointsFollowTheirMeasuresWhenTheyAreNumberedAgain) {
    struct Case {
        const char* name;
        int insertAt;  // a bar line inserted at this x, or
        int removeAt;  // the bar line at this x removed
        const char* points;
    };
    const Case cases[] = {
        {"a measure inserted before measure 3", 500, 0, "4:80 5:90 6:100 7:110"},
        {"measure 3 merged into the one before", 0, 800, "3:90 4:100 5:110"},
        {"numbers unchanged", 0, 0, "3:80 4:90 5:100 6:110"},
    };
    platform::setPrivateTempDir(testing_support::testTempDir());
    const store::MeasureRenumberObserver before = store::SetMeasureRenumberObserver(RenumberTempoPoints);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document::CEMFDoc score;
        ASSERT_TRUE(score.onNewDocument());
        store::ScoreContext& ctx = *score.scoreModel()->GetContext();
        ASSERT_TRUE(store::SelectScorePart(ctx, 0, 0) && store::SelectPage(ctx, 0, 0) &&
                    store::SelectSystem(ctx, 0, 0) && store::SelectStaff(ctx, 0, 0));
        for (int x = 400; x <= 1800; x += 200) put(ctx, store::kTypeBarLine, x, x);
        store::NumberMeasures(ctx, 0);
        {
            CGrCtTempoBuffer points;
            points.AttachToContext(&ctx);
            for (int m = 3; m <= 6; ++m) points.SetTempoPoint(m, 0, 50 + 10 * m);
            ASSERT_TRUE(points.WriteBack());
        }
        ASSERT_TRUE(store::SelectScorePart(ctx, 0, 0) && store::SelectPage(ctx, 0, 0) &&
                    store::SelectSystem(ctx, 0, 0) && store::SelectStaff(ctx, 0, 0));
        if (c.insertAt) put(ctx, store::kTypeBarLine, c.insertAt, c.insertAt);
        if (c.removeAt) {
            store::StaffBlockRef b = store::CurrentStaffBlock(ctx, 0);
            for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off)) {
                if (store::RecordTypeIndex(b.record(off)) != store::kTypeBarLine ||
                    store::RecordView(b.record(off)).box().left != c.removeAt)
                    continue;
                store::RemoveRecordAt(b, off);
                break;
            }
        }
        store::NumberMeasures(ctx, 0);
        CGrCtTempoBuffer after;
        after.AttachToContext(&ctx);
        std::string text;
        for (const TempoPoint& p : after.Entries())
            text += (text.empty() ? "" : " ") + std::to_string(p.measure) + ":" + std::to_string(p.value);
        EXPECT_EQ(text, c.points);
    }
    store::SetMeasureRenumberObserver(before);
}

}  // namespace
}  // namespace playback_ui

