// Unify Score's controls and the after-recognition question's answer bits.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRadioButton>

#include <string>

#include "dialogs/unify/unify_dialogs.h"
#include "document/document_hooks_install.h"
#include "document/score_document.h"
#include "model/score_model.h"
#include "model/unify_signatures.h"
#include "platform/app_settings.h"
#include "platform/temp_files.h"
#include "store/bar_lines.h"
#include "store/block_layouts.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/signatures.h"
#include "store/score_dump.h"
#include "support/fakes.h"
#include "support/golden.h"

namespace dialogs {
namespace {

// Checks how the two unify dialogs turn their controls into a choice or an answer value, and how
// OnUnifyAfterRecognition acts on such a value. The dialogs are driven through their button
// accessors and are never shown. For the question itself a lambda stands in for the dialog, so a
// test can count the calls and supply the answer. Score dumps taken before and after tell whether
// anything was unified.
TEST(UnifyScoreDialogTest, BasisRadiosFollowTheirCheckBoxAndKeepTheirValue) {
    UnifyScoreDialog d{document::UnifyChoice{}};
    // As it opens: key and time on, topmost staff; clefs off, first measure.
    EXPECT_TRUE(d.keyBasisButton(1)->isChecked());
    EXPECT_TRUE(d.keyBasisButton(0)->isEnabled());
    EXPECT_FALSE(d.clefBasisButton(0)->isEnabled());
    EXPECT_TRUE(d.clefBasisButton(0)->isChecked());

    // The pair opens on 1, so moving it to 0 before the box is cleared makes a reset to the
    // default visible in the checks below.
    d.keyBasisButton(0)->setChecked(true);
    d.keyAndTimeBox()->setChecked(false);
    EXPECT_FALSE(d.keyBasisButton(0)->isEnabled());
    EXPECT_FALSE(d.keyBasisButton(1)->isEnabled());
    d.clefsBox()->setChecked(true);
    // If the four radios shared one exclusive group, this click would uncheck key basis 0.
    d.clefBasisButton(1)->setChecked(true);
    EXPECT_TRUE(d.clefBasisButton(1)->isEnabled());
    EXPECT_TRUE(d.keyBasisButton(0)->isChecked()) << "the two pairs are separate groups";
    d.emptyRestsBox()->setChecked(true);

    const document::UnifyChoice c = d.choice();
    EXPECT_FALSE(c.keyAndTime);
    EXPECT_EQ(c.keyBasis, 0) << "a disabled radio keeps its value";
    EXPECT_TRUE(c.clefs);
    EXPECT_EQ(c.clefBasis, 1);
    EXPECT_TRUE(c.emptyRests);
}

TEST(UnifyAfterRecognitionDialogTest, TheAnswerAndTheShowFlag) {
    // The values in and out use the same bits: bit 0 is yes and bit 1 is ask again. Yes without
    // the box ticked gives 1 + 2 = 3; yes with it ticked gives 1.
    struct Case {
        const char* name;
        int in;
        bool yes, dontShow, ok;
        int out;
    };
    const Case cases[] = {
        {"Yes alone keeps asking", 0, true, false, true, 3},
        {"No and don't show again", 1, false, true, true, 0},
        {"Yes and don't show again", 0, true, true, true, 1},
        {"Cancel keeps the answer and asks again", 1, false, true, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnifyAfterRecognitionDialog d(c.in);
        EXPECT_EQ(d.yesButton()->isChecked(), (c.in & 1) != 0) << "opens with the remembered answer";
        (c.yes ? d.yesButton() : d.noButton())->setChecked(true);
        d.dontShowBox()->setChecked(c.dontShow);
        // Cancelling throws away both the radio and the box. The last row opens with 1, selects no
        // and don't show, and still ends at 3: the remembered yes plus ask again.
        if (c.ok) d.accept();
        else d.reject();
        EXPECT_EQ(d.value(), c.out);
    }
}


// Two bar lines in the first system, each followed by a time signature: a score to unify
// whatever the new score opens with.
void addTimeChange(document::CEMFDoc& doc) {
    model::ScoreModel& m = *doc.scoreModel();
    store::ScoreContext& ctx = *m.GetContext();
    // The cursor goes down level by level, part, page, system, staff, because the rectangles read
    // below come from the blocks selected here. A failed ASSERT leaves only this helper, not the
    // test that called it.
    ASSERT_TRUE(m.SelectRowPart(store::kEditRow, 0));
    ASSERT_EQ(m.SelectRowPage(store::kEditRow, 0), store::kLevelPage);
    ASSERT_TRUE(m.SelectRowSystem(store::kEditRow, 0));
    ASSERT_TRUE(m.SelectRowStaff(store::kEditRow, 0));
    const store::ShortRect staff = store::CurrentStaffRect(ctx, store::kEditRow).get();
    const store::ShortRect system = store::CurrentSystemBlock(ctx, store::kEditRow).rect().get();
    // The numerator also sets the place: 3 puts its bar line at 3/8 of the system width and 2 puts
    // it at 4/8. The 3/4 signature therefore stands to the left of the 2/4 one.
    for (const int numerator : {3, 2}) {
        const platform::Point bar{system.left + system.width() * (6 - numerator) / 4 / 2, (staff.top + staff.bottom) / 2};
        // Selecting the staff again before both insertions keeps them independent of where the
        // previous insertion left the cursor.
        ASSERT_TRUE(m.SelectRowStaff(store::kEditRow, 0));
        ASSERT_GE(store::InsertBarLineAllStaves(ctx, bar, 0), 0);
        ASSERT_TRUE(m.SelectRowStaff(store::kEditRow, 0));
        // Half a staff height to the right of the bar line, so the signature belongs to the
        // measure that the line opens.
        ASSERT_GE(store::InsertTimeSignatureAllStaves(ctx, {bar.x + staff.height() / 2, bar.y}, numerator, 4, 0), 0);
    }
    // Precondition of the cases that expect a question: a score whose signatures agree is never
    // asked about.
    ASSERT_TRUE(model::NeedsSignatureUnification(m));
}

TEST(UnifyAfterRecognitionTest, TheQuestionIsAskedWhileTheOptionSaysSoAndItsAnswerKept) {
    testing_support::FakeServices services;
    document::ScopedDocumentHooks hooks;
    platform::setPrivateTempDir(testing_support::testTempDir());
    // The rows below write to the shared program settings, so a full copy is kept here and put
    // back at the end for the tests that follow.
    const platform::ProgramSettings saved = platform::programSettings();
    // An answer uses the dialog's bits, so 3 is yes and ask again, and 0 is no and never again.
    // The two After fields are what must then be found in the settings.
    struct Case {
        const char* name;
        bool show, rememberedYes;
        int answer;  // the dialog's value, -1 when it must not be asked
        bool showAfter, yesAfter;
    };
    const Case cases[] = {
        {"asked, yes, ask again", true, false, 3, true, true},
        {"asked, no, never again", true, true, 0, false, false},
        {"asked, cancelled: kept and asked again", true, true, 3, true, true},
        {"not asked: the remembered no", false, false, -1, false, false},
        {"not asked: the remembered yes", false, true, -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ProgramSettings& settings = platform::programSettings();
        settings.application.setOption(kShowUnifyQuestionOption, c.show);
        // The remembered answer is one bit in a word of recognition options. The word is read
        // first and only that bit changed, so the other options survive.
        const std::uint16_t word = settings.enfDocument.u16(kRecognitionOptionsOffset);
        settings.enfDocument.setU16(kRecognitionOptionsOffset, c.rememberedYes ? word | kUnifyAfterRecognitionBit
                                                                               : word & ~kUnifyAfterRecognitionBit);
        document::CEMFDoc doc;
        ASSERT_TRUE(doc.onNewDocument());
        addTimeChange(doc);
        // Building the time changes must not count as a modification, or the isModified check
        // below could not tell whether the unify step touched the score.
        doc.setModifiedFlag(false);
        const std::string before = store::dump(*doc.scoreModel()->GetContext());
        int asked = 0;
        OnUnifyAfterRecognition(doc, [&](bool yes) {
            ++asked;
            EXPECT_EQ(yes, c.rememberedYes) << "the question opens with the remembered answer";
            return c.answer;
        });
        EXPECT_EQ(asked, c.answer >= 0 ? 1 : 0);
        EXPECT_EQ(settings.application.option(kShowUnifyQuestionOption), c.showAfter);
        EXPECT_EQ((settings.enfDocument.u16(kRecognitionOptionsOffset) & kUnifyAfterRecognitionBit) != 0, c.yesAfter);
        // The score is compared where the final answer is no. For a yes the row checks just the
        // settings, since unifying is expected to change the records.
        if (!c.yesAfter) {
            EXPECT_EQ(store::dump(*doc.scoreModel()->GetContext()), before) << "no unifies nothing";
            EXPECT_FALSE(doc.isModified());
        }
    }
    {
        SCOPED_TRACE("signatures that agree: nothing asked, nothing kept");
        platform::ProgramSettings& settings = platform::programSettings();
        // With the option on and yes remembered, the agreeing signatures of a new score are the
        // one thing left to hold back both the question and the change.
        settings.application.setOption(kShowUnifyQuestionOption, true);
        settings.enfDocument.setU16(kRecognitionOptionsOffset,
                                    settings.enfDocument.u16(kRecognitionOptionsOffset) | kUnifyAfterRecognitionBit);
        document::CEMFDoc doc;
        ASSERT_TRUE(doc.onNewDocument());
        const std::string before = store::dump(*doc.scoreModel()->GetContext());
        int asked = 0;
        // The comma expression counts the call and would answer 0, no and never again. The option
        // still being on afterwards confirms that no such answer was stored.
        EXPECT_FALSE(OnUnifyAfterRecognition(doc, [&](bool) { return ++asked, 0; }));
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(settings.application.option(kShowUnifyQuestionOption));
        EXPECT_EQ(store::dump(*doc.scoreModel()->GetContext()), before);
    }
    platform::programSettings() = saved;
    platform::setPrivateTempDir({});
}

}  // namespace
}  // namespace dialogs
