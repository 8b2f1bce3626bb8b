// The score clipboard: the form a copy writes, the parser that refuses anything malformed before
// a paste changes the score, and the pastes of records and of systems.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "clipboard_scores.h"
#include "model/score_clipboard.h"
#include "model/record_cursor.h"
#include "model/score_text.h"
#include "platform/app_settings.h"
#include "store/record_view.h"
#include "model/column_cursor.h"
#include "model/score_clipboard_qt.h"
#include "model/unify_signatures.h"
#include "store/record_types.h"
#include "store/block_layouts.h"
#include "store/score_cursor.h"
#include "store/spanners.h"
#include "store/score_dump.h"
#include "store/selection_edits.h"
#include "store/structure_edits.h"
#include "support/golden.h"

namespace model {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace sz = clipboard_sizes;

// Writes the low byte first: 60000 is 0xEA60 and becomes 0x60, 0xEA. There is no range check, so b
// must already hold at + 2 bytes.
void putU16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}

// A record of a kind with its table length, box x0..x1.
Bytes record(const char (&tag)[5], int x0 = 0, int x1 = 10) {
    // The length comes from the kind's table entry, and byte 4 must repeat it because walks step
    // by that byte. Whatever is not set below stays 0.
    const int type = store::RecordTypeIndexOfTag(store::tagWord(tag));
    Bytes r(std::size_t(store::typeLength(type)), 0);
    std::memcpy(r.data(), tag, 4);
    r[4] = std::uint8_t(r.size());
    // The box takes bytes 8 to 15 as left, top, right and bottom. The top stays 0 and the bottom
    // becomes 10.
    putU16(r, 8, std::uint16_t(x0));
    putU16(r, 12, std::uint16_t(x1));
    putU16(r, 14, 10);
    return r;
}

// A records form: no styles, one kind 1 item with the given copy forms.
Bytes recordsForm(const std::vector<Bytes>& forms) {
    // A style count of 0 in two bytes, then the kind byte of the first item. The header therefore
    // starts at offset 3, with the staff height of 100 as its first two bytes.
    Bytes b = {0, 0, 1};
    const Bytes header = {100, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), header.begin(), header.end());
    for (const Bytes& f : forms) b.insert(b.end(), f.begin(), f.end());
    b.insert(b.end(), 16, 0);
    // The closing zero byte stands where a further item's kind would be and ends the form.
    b.push_back(0);
    return b;
}

// Gives each test a fresh score of its own, plus helpers that select, copy and deselect. The tests
// derived from it use system 0 as the source of the copies and often system 1 as the target.
class ClipboardTest : public ::testing::Test {
protected:
    testing::Document doc;
    void SetUp() override { testing::buildClipboardScore(doc, 0, 2, 2); }

    // Copies what lies between x0 and x1 on staves first to last of system 0, both staves
    // included. The selection is cleared before and after, so one copy cannot leak into the next,
    // and an empty result means that nothing was selected.
    Bytes copyRecords(int first, int last, int x0, int x1) {
        testing::clearSelection(doc);
        testing::selectRecords(doc, 0, first, last, x0, x1);
        Bytes b = CopySelectionToBytes(*doc.model);
        testing::clearSelection(doc);
        return b;
    }
    // Both ends count, so 0 and 1 copy two systems.
    Bytes copySystems(int first, int last) {
        testing::clearSelection(doc);
        testing::selectSystems(doc, first, last);
        Bytes b = CopySelectionToBytes(*doc.model);
        testing::clearSelection(doc);
        return b;
    }
};

TEST_F(ClipboardTest, CopyWritesAFormTheParserAccepts) {
    const Bytes records = copyRecords(0, 1, 0, 10000);
    ClipboardProblem why;
    auto form = ValidateScoreClipboard(records, &why);
    ASSERT_TRUE(form) << why.message;
    EXPECT_EQ(form->firstKind(), ClipboardItemKind::StaffRecords);
    // Each of the two selected staves becomes an item of its own.
    ASSERT_EQ(form->staffRecordItems().size(), 2u);
    EXPECT_EQ(form->styleCount(), doc.model->m_TextStyles.GetSize());
    // The first copied record starts at the selection's left edge.
    const StaffRecordsItem& item = form->staffRecordItems()[0];
    EXPECT_EQ(store::loadI16(records.data() + item.recordsOffset + 8), 0);
    EXPECT_EQ(records.back(), 0);

    const Bytes systems = copySystems(0, 1);
    form = ValidateScoreClipboard(systems, &why);
    ASSERT_TRUE(form) << why.message;
    EXPECT_EQ(form->firstKind(), ClipboardItemKind::System);
    EXPECT_EQ(form->systemCount(), 2);
    // The staff images carry no marks and no MIDI ids or measure numbers of bar lines.
    const std::size_t image = std::size_t(form->firstItemOffset()) + sz::kFirstSystemItem + 1;
    EXPECT_EQ(systems[image] & 0x80, 0);

    EXPECT_TRUE(copyRecords(0, 1, 5000, 6000).empty()) << "nothing selected copies nothing";
}

// Without styles the form still opens with two count bytes. A reader that expected them to be left
// out would take the item kind at byte 2 for part of something else.
TEST_F(ClipboardTest, ZeroStylesStillWriteTheCount) {
    doc.model->m_TextStyles.RemoveAll();
    const Bytes b = copyRecords(0, 0, 0, 10000);
    ASSERT_GE(b.size(), 3u);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[2], 1) << "the first item follows the count at once";
    EXPECT_TRUE(ValidateScoreClipboard(b));
}

// A case builds its bytes from two good forms, one of records and one of a system, and is free to
// ignore either. It returns new bytes, so the good forms stay intact for the cases after it.
struct Malformed {
    const char* name;
    std::function<Bytes(const Bytes& records, const Bytes& systems)> make;
};

TEST_F(ClipboardTest, MalformedFormsAreRefusedAndChangeNothing) {
    const Bytes records = copyRecords(0, 1, 0, 10000);
    const Bytes systems = copySystems(0, 0);
    // Both sources must be accepted first. Otherwise a refusal below could come from the source
    // and not from the damage done to it.
    ASSERT_TRUE(ValidateScoreClipboard(records));
    ASSERT_TRUE(ValidateScoreClipboard(systems));
    // The offset of the first staff image: two count bytes, the styles, the kind byte and the
    // fixed part of the system item. The lambdas capture it by value.
    const std::size_t firstImage = 2 + std::size_t(doc.model->m_TextStyles.GetSize()) * sz::kStyle + sz::kFirstSystemItem + 1;
    const std::vector<Malformed> cases = {
        {"empty", [](const Bytes&, const Bytes&) { return Bytes{}; }},
        {"count only", [](const Bytes&, const Bytes&) { return Bytes{0, 0}; }},
        {"no item", [](const Bytes&, const Bytes&) { return Bytes{0, 0, 0}; }},
        {"truncated item", [](const Bytes& r, const Bytes&) {
             // Cuts 30 bytes but closes the form with a zero again, so the refusal has to come
             // from the item running short and not from a lost terminator.
             Bytes b(r.begin(), r.end() - 30);
             b.push_back(0);
             return b;
         }},
        {"truncated system", [](const Bytes&, const Bytes& s) { return Bytes(s.begin(), s.begin() + long(s.size() / 2)); }},
        {"no terminator", [](const Bytes& r, const Bytes&) { return Bytes(r.begin(), r.end() - 1); }},
        {"bytes after the terminator", [](const Bytes& r, const Bytes&) {
             Bytes b = r;
             b.push_back(7);
             return b;
         }},
        {"style count past the end", [](const Bytes& r, const Bytes&) {
             Bytes b = r;
             // 60,000 styles would reach far past the end, so the count has to be held against the
             // size of the data before the styles are stepped over.
             putU16(b, 0, 60000);
             return b;
         }},
        {"unknown item kind", [](const Bytes&, const Bytes&) { return Bytes{0, 0, 9, 0}; }},
        {"page item first", [](const Bytes&, const Bytes&) {
             // The page item has its full length and the form its terminator. Only its place is
             // wrong, since a page cannot come first.
             Bytes b = {0, 0, 4};
             b.resize(b.size() + sz::kPageItem, 0);
             b.push_back(0);
             return b;
         }},
        {"huge allocated size", [firstImage](const Bytes&, const Bytes& s) {
             Bytes b = s;
             // The allocated size stands at byte 34 of the image. 0xFC00 is 64,512, or 63 * 1,024,
             // so it keeps to the 1,024 step and must be refused for its sheer size.
             putU16(b, firstImage + 34, 0xFC00);
             return b;
         }},
        {"size not a step of 1,024", [firstImage](const Bytes&, const Bytes& s) {
             Bytes b = s;
             // Taking 4 off a valid size breaks the step while leaving the value plausible: 1,024
             // would become 1,020.
             putU16(b, firstImage + 34, std::uint16_t(store::loadU16(&b[firstImage + 34]) - 4));
             return b;
         }},
        {"record stream with a zero length", [firstImage](const Bytes&, const Bytes& s) {
             Bytes b = s;
             // Records start 44 bytes into the image and 'sbeg' takes 18, so this is the length
             // byte of the second record. A walk that trusted the 0 would stay on that record for
             // good.
             b[firstImage + 44 + 18 + 4] = 0;
             return b;
         }},
        {"bad string key", [firstImage](const Bytes&, const Bytes& s) {
             Bytes b = s;
             // The reference looks into b itself, so the write below damages the returned bytes.
             // The vector must not be resized while it is in use.
             const store::StaffBlockRef staff(&b[firstImage]);
             // Finds the first column record and puts 7 in its string key at byte 22. One bad key
             // is enough, hence the break.
             for (int off = 0; off < staff.sendOffset(); off += staff.record(off)[4])
                 if (store::RecordTypeIndex(staff.record(off)) == store::kTypeColumn) {
                     store::storeI16(staff.record(off) + 22, 7);
                     break;
                 }
             return b;
         }},
        {"system count disagrees", [](const Bytes&, const Bytes& s) {
             Bytes b = s;
             // The count of systems follows the kind byte of the first item. It now says 2 while
             // the form holds a single system.
             putU16(b, 2 + std::size_t(store::loadU16(b.data())) * sz::kStyle + 1, 2);
             return b;
         }},
        {"staff height 0", [](const Bytes&, const Bytes&) {
             Bytes b = recordsForm({record("dyns")});
             // Offset 3 is the staff height in the item header. A paste scales by target height
             // over source height, so a 0 here would end up as a divisor.
             putU16(b, 3, 0);
             return b;
         }},
        {"copy form with a zero length", [](const Bytes&, const Bytes&) {
             Bytes r = record("dyns");
             r[4] = 0;
             return recordsForm({r});
         }},
        {"copy form of the wrong length", [](const Bytes&, const Bytes&) {
             Bytes r = record("stem");
             // The length byte and the real size agree on 20, so the bytes are consistent in
             // themselves. Only a comparison with the length that belongs to a stem can refuse
             // them.
             r[4] = 20;
             r.resize(20);
             return recordsForm({r});
         }},
        {"unterminated string", [](const Bytes&, const Bytes&) {
             // The same opening and header as in recordsForm, written out because this form must
             // end in the middle of a string. The 40 letters after the column have no zero byte
             // behind them.
             Bytes b = {0, 0, 1, 100, 0, 1, 0, 0, 0, 0, 0, 0};
             Bytes c = record("vrte");
             b.insert(b.end(), c.begin(), c.end());
             b.insert(b.end(), 40, 'a');
             return b;
         }},
        {"line with more segments than the item", [](const Bytes&, const Bytes&) {
             Bytes start = record("cres");
             // The start record claims 40 segments, but the item holds only that record and one
             // end record.
             putU16(start, 18, 40);
             return recordsForm({start, record("cre^")});
         }},
        {"a stream frame as a copy form", [](const Bytes&, const Bytes&) { return recordsForm({record("send")}); }},
        {"a foreign payload", [](const Bytes&, const Bytes&) {
             const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
             return Bytes(png.begin(), png.end());
         }},
        {"plain text", [](const Bytes&, const Bytes&) {
             // Read as a form, the first two characters give a style count of 0x2043, or 8,259,
             // far more than 15 bytes can hold.
             const std::string text = "C D E F G A B c";
             return Bytes(text.begin(), text.end());
         }},
    };
    for (const Malformed& c : cases) {
        const Bytes bad = c.make(records, systems);
        // The dump is taken anew for each case, so a change to the score is pinned on the form
        // that caused it. A refusal must also come with a message.
        const std::string before = store::dump(*doc.ctx);
        ClipboardProblem why;
        EXPECT_FALSE(ValidateScoreClipboard(bad, &why)) << c.name;
        EXPECT_FALSE(why.message.empty()) << c.name;
        EXPECT_EQ(store::dump(*doc.ctx), before) << c.name;
    }
}

TEST_F(ClipboardTest, SystemsPasteIntoAnotherScoreBelowOrAboveTheTarget) {
    const Bytes bytes = copySystems(0, 0);
    const auto form = ValidateScoreClipboard(bytes);
    ASSERT_TRUE(form);
    // Kept as text, because the pasted system is compared with it in full, not just by its record
    // tags.
    const std::string source = testing::dumpSystem(doc, 0);

    struct Case {
        const char* name;
        int dy;          // point relative to the target system's middle
        int newSystem;   // where the pasted system lands
    };
    for (const Case& c : {Case{"lower half: below", 20, 1}, Case{"upper half: above", -20, 0}}) {
        testing::Document target;
        testing::buildScore(target, testing::newScoreSettings(0, 1, 2));
        testing::selectStaff(*target.model, store::kEditRow, 0, 0, 0);
        const store::ShortRect r = store::CurrentSystemRect(*target.ctx, store::kEditRow).get();
        PasteRequest request;
        // Adding 1 before halving rounds the middle up: a top of 100 and a bottom of 201 give 151.
        // The offset of 20 either way then puts the point clearly in the lower or the upper half.
        request.point = platform::Point{r.left + 100, (r.top + r.bottom + 1) / 2 + c.dy};
        const PasteOutcome out = PasteSystems(*target.model, *form, request);
        ASSERT_EQ(out.status, PasteStatus::Pasted) << c.name;
        // The row is placed on a known staff again before counting, so the result does not depend
        // on where the paste left it.
        testing::selectStaff(*target.model, store::kEditRow, 0, 0, 0);
        EXPECT_EQ(store::SystemCount(*target.ctx, store::kEditRow), 2) << c.name;
        EXPECT_EQ(testing::dumpSystem(target, c.newSystem), source) << c.name;
    }
}

// The record tags of a staff of a score part, in stream order.
std::string staffTags(store::ScoreContext& ctx, int part, int system, int staff) {
    // The walk row is taken back to score level and then led down through score part, page, system
    // and staff in that order. The chain stops at the first level that fails, and the text
    // returned then matches no real list of tags.
    store::ResetRowToScore(ctx, store::kWalkRow);
    if (!store::SelectScorePart(ctx, store::kWalkRow, part) || !store::SelectPage(ctx, store::kWalkRow, 0) ||
        !store::SelectSystem(ctx, store::kWalkRow, system) || !store::SelectStaff(ctx, store::kWalkRow, staff))
        return "missing";
    const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, store::kWalkRow);
    std::string out;
    // The bound includes the offset of 'send', so its tag is part of the result. A space follows
    // each tag, the last one too.
    for (int off = 0; off <= b.sendOffset(); off += b.record(off)[4])
        out.append(reinterpret_cast<const char*>(b.record(off)), 4).push_back(' ');
    return out;
}

TEST_F(ClipboardTest, AScorePartPastesAsANewScorePartAfterTheCurrentOne) {
    testing::clearSelection(doc);
    testing::selectStaff(*doc.model, store::kEditRow, 0, 0, 0);
    store::ScorePartBlockRef marked = store::CurrentScorePartBlock(*doc.ctx, store::kEditRow);
    // Marking the score part's own block makes the copy take the whole part, which the form's
    // first item kind confirms further down.
    marked.setFlags(std::uint8_t(marked.flags() | store::kBlockMarked));
    store::PageBlockRef sourcePage = store::CurrentPageBlock(*doc.ctx, store::kEditRow);
    // Gives the source page an image path, so that the empty path expected after the paste proves
    // it was dropped and not merely absent.
    sourcePage.setImagePath("/tmp/scan-0001.tif");
    const Bytes bytes = CopySelectionToBytes(*doc.model);
    testing::clearSelection(doc);
    const auto form = ValidateScoreClipboard(bytes);
    ASSERT_TRUE(form);
    ASSERT_EQ(form->firstKind(), ClipboardItemKind::ScorePart);
    EXPECT_EQ(PasteSystems(*doc.model, *form, {}).status, PasteStatus::NoTarget) << "not a systems form";

    testing::Document target;
    // The target has three staves against two in the copy. A count of 2 in the new score part's
    // layout therefore shows that the layout came from the form.
    testing::buildScore(target, testing::newScoreSettings(0, 1, 3));
    testing::selectStaff(*target.model, store::kEditRow, 0, 0, 0);
    const std::string before = staffTags(*target.ctx, 0, 0, 0);
    ASSERT_EQ(PasteScorePartForm(*target.model, *form).status, PasteStatus::Pasted);
    ASSERT_EQ(store::ScorePartCount(*target.ctx, store::kEditRow), 2);
    EXPECT_EQ(store::CurrentScorePartIndex(*target.ctx, store::kEditRow), 1) << "row 0 on the new score part";
    EXPECT_EQ(staffTags(*target.ctx, 0, 0, 0), before) << "the current score part is left as it was";
    // The checks go through the walk row, which starts from score level, and leave the edit row on
    // the new score part.
    store::ResetRowToScore(*target.ctx, store::kWalkRow);
    ASSERT_TRUE(store::SelectScorePart(*target.ctx, store::kWalkRow, 1));
    EXPECT_STREQ(store::CurrentScorePartName(*target.ctx, store::kWalkRow), store::CurrentScorePartName(*doc.ctx, store::kEditRow));
    EXPECT_EQ(store::CurrentScorePartBlock(*target.ctx, store::kWalkRow).staffLayout().count(), 2);
    ASSERT_EQ(store::PageCount(*target.ctx, store::kWalkRow), 1);
    store::SelectPage(*target.ctx, store::kWalkRow, 0);
    EXPECT_EQ(store::SystemCount(*target.ctx, store::kWalkRow), 2);
    EXPECT_STREQ(store::PageImagePath(*target.ctx, store::kWalkRow), "") << "the copying document's page image is not taken";
    for (int system = 0; system < 2; ++system)
        for (int staff = 0; staff < 2; ++staff)
            EXPECT_EQ(staffTags(*target.ctx, 1, system, staff), staffTags(*doc.ctx, 0, system, staff)) << system << "/" << staff;
}

TEST_F(ClipboardTest, SystemsPastedWithAVoiceExcludedLoseThatVoiceOnly) {
    const auto form = ValidateScoreClipboard(copySystems(0, 0));
    ASSERT_TRUE(form);
    testing::Document target;
    testing::buildScore(target, testing::newScoreSettings(0, 1, 2));
    PasteRequest request;
    // One bit per voice, lowest first: 0x0E is 1110 in binary, so index 0 is off and the next
    // three are on.
    request.voiceFilter = 0x0E;  // every stem of the copy is in voice 1 (index 0)
    ASSERT_EQ(PasteSystems(*target.model, *form, request).status, PasteStatus::Pasted);
    const std::string pasted = testing::dumpSystem(target, 1);
    // The spaces around the tag make it match as a whole word in the dump.
    EXPECT_EQ(pasted.find(" stem "), std::string::npos) << pasted;
    EXPECT_NE(pasted.find(" barl "), std::string::npos) << "bar lines are no voice";
    EXPECT_NE(pasted.find(" dyns "), std::string::npos) << "symbols are no voice";
}

TEST_F(ClipboardTest, SystemsOfAnotherShapeAreRefusedWithTheMastersMessage) {
    const auto form = ValidateScoreClipboard(copySystems(0, 0));
    ASSERT_TRUE(form);
    testing::Document target;
    testing::buildScore(target, testing::newScoreSettings(0, 1, 3));
    testing::selectStaff(*target.model, store::kEditRow, 0, 0, 0);
    // The levels are left from the inside out, staff, system and then page, before a score part is
    // inserted beside the current one.
    store::DeselectStaff(*target.ctx, store::kEditRow);
    store::DeselectSystem(*target.ctx, store::kEditRow);
    store::DeselectPage(*target.ctx, store::kEditRow);
    ASSERT_EQ(store::InsertScorePart(*target.ctx, 1, "Second", "S"), 1);
    testing::selectStaff(*target.model, store::kEditRow, 0, 0, 0);
    const std::string before = store::dump(*target.ctx);
    const PasteOutcome out = PasteSystems(*target.model, *form, PasteRequest{});
    // Three staves cannot take a system of two. The refusal carries the message for the user, and
    // the dump proves that it came before the first change to the score.
    EXPECT_EQ(out.status, PasteStatus::StavesDiffer);
    EXPECT_EQ(out.messageId, kMastersDifferMessage);
    EXPECT_EQ(store::dump(*target.ctx), before);
}

// The tags of a staff's stream from 'sbeg' to 'send'.
std::string staffTags(testing::Document& d, int system, int staff) {
    // Unlike the overload that takes a score context, this one goes through selectStaff and puts
    // spaces only between the tags. Adding 18, the length of 'send', to the bound brings that last
    // tag in.
    testing::selectStaff(*d.model, store::kWalkRow, 0, system, staff);
    store::StaffBlockRef b = store::CurrentStaffBlock(*d.ctx, store::kWalkRow);
    std::string out;
    for (int off = 0; off < b.sendOffset() + 18; off += b.record(off)[4]) {
        if (!out.empty()) out += ' ';
        out.append(reinterpret_cast<const char*>(b.record(off)), 4);
    }
    return out;
}
// Counts plain substring hits, which works for these lists because the tags have four characters
// and are kept apart by spaces.
int countTag(const std::string& tags, const std::string& tag) {
    int n = 0;
    for (std::size_t at = tags.find(tag); at != std::string::npos; at = tags.find(tag, at + 1)) ++n;
    return n;
}

// Adds a paste through the same steps a caller takes: validate the bytes, choose a point, filter
// the voices. The target is system 1 of the test's own score, or system 0 when another document is
// passed.
class RecordsPasteTest : public ClipboardTest {
protected:
    // Pastes the form into system 1 (empty measures) at a staff-relative x of staff 0.
    PasteOutcome paste(const Bytes& bytes, int x, std::uint8_t voices = 0x0F, testing::Document* into = nullptr) {
        testing::Document& d = into ? *into : doc;
        const auto form = ValidateScoreClipboard(bytes);
        EXPECT_TRUE(form);
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded above and an empty outcome is returned here, before the form is dereferenced.
        if (!form) return {};
        PasteRequest request;
        request.point = testing::staffPoint(d, into ? 0 : 1, 0, x);
        request.voiceFilter = voices;
        return PasteStaffRecordsForm(*d.model, *form, request);
    }
};

TEST_F(RecordsPasteTest, NotesPastedIntoABassStaffFromATrebleStaffKeepTheirPitch) {
    testing::selectStaff(*doc.model, store::kEditRow, 0, 0, 0);
    UnifyClefs(*doc.model, 1);  // treble clefs everywhere
    // Collects byte 9 of each note, its position on the staff, in stream order. Equal lists thus
    // mean the same notes in the same order.
    const auto positions = [&](int system) {
        testing::selectStaff(*doc.model, store::kWalkRow, 0, system, 0);
        store::StaffBlockRef b = store::CurrentStaffBlock(*doc.ctx, store::kWalkRow);
        std::vector<int> out;
        for (int off = 0; off < b.sendOffset(); off += b.record(off)[4])
            if (store::RecordTypeIndex(b.record(off)) == store::kTypeNote) out.push_back(b.record(off)[9]);
        return out;
    };
    const std::vector<int> source = positions(0);
    ASSERT_FALSE(source.empty());
    const Bytes bytes = copyRecords(0, 0, 0, 399);
    for (const int clef : {1, 2}) {
        SCOPED_TRACE(clef == 1 ? "treble to treble" : "treble to bass");
        testing::Document target;
        testing::buildClipboardScore(target, 0, 2, 2);
        testing::selectStaff(*target.model, store::kEditRow, 0, 0, 0);
        UnifyClefs(*target.model, 1);
        testing::selectStaff(*target.model, store::kEditRow, 0, 1, 0);
        // The clef byte is written straight into the records of the target staff, so that this
        // staff alone changes its clef and the rest of the score stays treble.
        store::StaffBlockRef b = store::CurrentStaffBlock(*target.ctx, store::kEditRow);
        for (int off = 0; off < b.sendOffset(); off += b.record(off)[4])
            if (store::RecordTypeIndex(b.record(off)) == store::kTypeClef) b.record(off)[16] = std::uint8_t(clef);
        const auto form = ValidateScoreClipboard(bytes);
        ASSERT_TRUE(form);
        PasteRequest request;
        request.point = testing::staffPoint(target, 1, 0, 120);
        ASSERT_EQ(PasteStaffRecordsForm(*target.model, *form, request).status, PasteStatus::Pasted);
        testing::selectStaff(*target.model, store::kWalkRow, 0, 1, 0);
        store::StaffBlockRef got = store::CurrentStaffBlock(*target.ctx, store::kWalkRow);
        std::vector<int> pasted;
        for (int off = 0; off < got.sendOffset(); off += got.record(off)[4])
            if (store::RecordTypeIndex(got.record(off)) == store::kTypeNote) pasted.push_back(got.record(off)[9]);
        std::vector<int> want = source;
        // For clef 2 a source position of 10 is expected as 22. For clef 1 nothing is added, which
        // guards against a shift between equal clefs.
        for (int& p : want) p += clef == 2 ? 12 : 0;  // a pitch stands 12 steps higher on a bass staff
        EXPECT_EQ(pasted, want);
    }
}

TEST_F(RecordsPasteTest, NotesRestsTiesAndSymbolsAreRebuiltInTheTargetStaves) {
    const Bytes bytes = copyRecords(0, 1, 0, 399);
    // The source tags are read before the paste, so the comparison holds even if the paste were to
    // disturb the source staves.
    const std::string source0 = staffTags(doc, 0, 0), source1 = staffTags(doc, 0, 1);
    const PasteOutcome out = paste(bytes, 10);
    ASSERT_EQ(out.status, PasteStatus::Pasted);
    for (int staff = 0; staff < 2; ++staff) {
        const std::string src = staff == 0 ? source0 : source1;
        const std::string got = staffTags(doc, 1, staff);
        for (const char* tag : {"vrte", "stem", "not~", "tieb", "tie-", "dyns"})
            EXPECT_EQ(countTag(got, tag), countTag(src, tag)) << "staff " << staff << " " << tag << "\n" << got;
    }
    // The pasted tie got a fresh link id, shared by its two halves and not the source's.
    testing::selectStaff(*doc.model, store::kWalkRow, 0, 1, 0);
    store::StaffBlockRef b = store::CurrentStaffBlock(*doc.ctx, store::kWalkRow);
    // Both halves of a tie keep their link id at byte 16, so one loop gathers them. Exactly two
    // entries mean one pasted tie, and 0 would mean that it was not linked at all.
    std::vector<std::uint16_t> links;
    for (int off = 0; off < b.sendOffset(); off += b.record(off)[4])
        if (store::RecordTypeIndex(b.record(off)) == store::kTypeTie || store::RecordTypeIndex(b.record(off)) == store::kTypeTieCont)
            links.push_back(store::loadU16(b.record(off) + 16));
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0], links[1]);
    EXPECT_NE(links[0], 0);
    testing::selectStaff(*doc.model, store::kWalkRow, 0, 0, 0);
    store::StaffBlockRef src = store::CurrentStaffBlock(*doc.ctx, store::kWalkRow);
    for (int off = 0; off < src.sendOffset(); off += src.record(off)[4]) {
        if (store::RecordTypeIndex(src.record(off)) == store::kTypeTie) {
            EXPECT_NE(store::loadU16(src.record(off) + 16), links[0]);
        }
    }
    // Nothing stays selected.
    for (int off = 0; off < b.sendOffset(); off += b.record(off)[4]) EXPECT_EQ(b.record(off)[5] & 1, 0);
}

// A tuplet copied with its stems pastes over the pasted stems with a fresh id; cut short at the
// staff's end, it counts the stems that were pasted.
TEST_F(RecordsPasteTest, ATupletFollowsItsStemsWithAFreshId) {
    testing::selectStaff(*doc.model, store::kEditRow, 0, 0, 0);
    store::StaffBlockRef src = store::CurrentStaffBlock(*doc.ctx, store::kEditRow);
    const store::ShortRect staff = store::CurrentStaffRect(*doc.ctx, store::kEditRow).get();
    std::vector<store::ShortRect> stems;
    for (int off = 0; off < src.sendOffset(); off += src.record(off)[4])
        if (store::RecordTypeIndex(src.record(off)) == store::kTypeStem) stems.push_back(store::loadShortRect(src.record(off) + 8));
    ASSERT_GE(stems.size(), 2u);
    // InsertTuplet wants page coordinates, while the stem boxes are relative to the staff, hence
    // the added origin. The rectangle runs from the first stem's left to the second's right and
    // covers the taller of the two at either end.
    const store::ShortRect over{std::int16_t(staff.left + stems[0].left), std::int16_t(staff.top + std::min(stems[0].top, stems[1].top)),
                                std::int16_t(staff.left + stems[1].right), std::int16_t(staff.top + std::max(stems[0].bottom, stems[1].bottom))};
    const int tuplet = store::InsertTuplet(*doc.ctx, over, 3, 2);
    ASSERT_GE(tuplet, 0);
    // The block is fetched again and not read through src, which was taken before the insertion
    // and may no longer describe the block.
    const std::uint16_t sourceId = store::loadU16(store::CurrentStaffBlock(*doc.ctx, store::kEditRow).record(tuplet) + 16);
    const Bytes bytes = copyRecords(0, 0, 0, 399);

    // The tuplet records of system 1's first staff, in order.
    const auto pastedTuplets = [&](testing::Document& d) {
        testing::selectStaff(*d.model, store::kWalkRow, 0, 1, 0);
        store::StaffBlockRef b = store::CurrentStaffBlock(*d.ctx, store::kWalkRow);
        std::vector<std::array<int, 5>> out;  // type, id, count, shown number, in time of
        int previous = -1;
        for (int off = 0; off < b.sendOffset(); off += b.record(off)[4]) {
            // The two kinds hold the same values in different places. The begin has its id at 16,
            // the count at 18 and the ratio at 24 and 25; the continuation has them at 8, 10, 12
            // and 13.
            const std::uint8_t* r = b.record(off);
            const int type = store::RecordTypeIndex(r);
            if (type == store::kTypeTuplet || type == store::kTypeTupletCont) {
                EXPECT_EQ(previous, store::kTypeStem) << "a tuplet record follows its stem";
                if (type == store::kTypeTuplet) out.push_back({type, store::loadU16(r + 16), r[18], r[24], r[25]});
                else out.push_back({type, store::loadU16(r + 8), r[10], r[12], r[13]});
            }
            // Remembers the kind just passed, so that the check above can tell whether a tuplet
            // record stands directly behind its stem.
            previous = type;
        }
        return out;
    };
    struct Case {
        const char* name;
        int x;  // staff-relative x of the paste; 0: the staff's width less 40
        std::size_t records;
    };
    for (const Case c : {Case{"whole", 10, 2}, Case{"cut short at the staff's end", 0, 1}}) {
        SCOPED_TRACE(c.name);
        testing::Document target;
        testing::buildClipboardScore(target, 0, 2, 2);
        testing::selectStaff(*target.model, store::kWalkRow, 0, 1, 0);
        const int width = store::CurrentStaffRect(*target.ctx, store::kWalkRow).get().width();
        const auto form = ValidateScoreClipboard(bytes);
        ASSERT_TRUE(form);
        PasteRequest request;
        // At 40 before the right end only the first column fits. One stem is pasted and with it
        // one tuplet record, where the whole paste gives a begin and a continuation.
        request.point = testing::staffPoint(target, 1, 0, c.x ? c.x : width - 40);
        ASSERT_EQ(PasteStaffRecordsForm(*target.model, *form, request).status, PasteStatus::Pasted);
        const auto got = pastedTuplets(target);
        ASSERT_EQ(got.size(), c.records);
        EXPECT_EQ(got[0][0], store::kTypeTuplet);
        EXPECT_NE(got[0][1], 0);
        EXPECT_NE(got[0][1], sourceId);
        for (const auto& t : got) {
            EXPECT_EQ(t[1], got[0][1]) << "one group";
            // The stored count follows the stems that were really pasted, 2 or 1, while the ratio
            // of 3 in the time of 2 stays as it was copied.
            EXPECT_EQ(t[2], int(c.records));
            EXPECT_EQ(t[3], 3);
            EXPECT_EQ(t[4], 2);
        }
    }
}

// A column's lyric comes with its column only when the paste-lyrics option is on (off at the
// factory): a records paste then gives the new column the lyric in the lyrics style, and a
// systems paste keeps the columns' lyrics, which it otherwise strips from the pasted staves.
TEST_F(RecordsPasteTest, LyricsComeWithTheirColumnsOnlyWhenTheOptionIsOn) {
    using Lyric = std::pair<std::string, int>;  // text, style
    // The lyrics of the first staff of a system, in column order.
    const auto lyrics = [](testing::Document& d, int system) {
        // Puts the edit row on the asked staff as a side effect, so callers must place that row
        // themselves if they need it elsewhere afterwards.
        testing::selectStaff(*d.model, store::kEditRow, 0, system, 0);
        std::vector<Lyric> out;
        store::StaffBlockRef b = store::CurrentStaffBlock(*d.ctx, store::kEditRow);
        for (int off = 0; off < b.sendOffset(); off += b.record(off)[4]) {
            if (store::RecordTypeIndex(b.record(off)) != store::kTypeColumn) continue;
            CColumnCursor column(d.model.get(), store::kEditRow, off);
            // A column without text adds nothing, so a staff with columns but no lyrics gives an
            // empty list, as the cases with the option off expect.
            if (const char* text = column.GetColumnText())
                out.push_back({CScoreText(text).GetPlainText(), column.GetColumnTextStyleIndex()});
        }
        return out;
    };
    testing::selectStaff(*doc.model, store::kEditRow, 0, 0, 0);
    std::vector<int> columns;
    store::StaffBlockRef b = store::CurrentStaffBlock(*doc.ctx, store::kEditRow);
    for (int off = 0; off < b.sendOffset(); off += b.record(off)[4])
        if (store::RecordTypeIndex(b.record(off)) == store::kTypeColumn) columns.push_back(off);
    ASSERT_GE(columns.size(), 2u);
    CColumnCursor(doc.model.get(), store::kEditRow, columns[0]).SetColumnText("\x04\x0d" "la");
    CColumnCursor(doc.model.get(), store::kEditRow, columns[1]).SetColumnText("\x04\x0d" "lu");
    const std::vector<Lyric> source = lyrics(doc, 0);
    ASSERT_EQ(source, (std::vector<Lyric>{{"la ", 0}, {"lu ", 0}})) << "a space ends each word";
    // Both copies are made once, with the lyrics in place. What differs between the cases is
    // therefore decided by the paste alone and not by the copy.
    const Bytes records = copyRecords(0, 0, 0, 399);
    const Bytes systems = copySystems(0, 0);

    platform::EnfDocumentSettings& settings = platform::programSettings().enfDocument;
    // A full copy of the settings, since the name above is a reference to the ones the whole
    // program shares. It is written back once the cases are through.
    const platform::EnfDocumentSettings saved = settings;
    struct Case {
        const char* name;
        std::uint8_t byte38;  // other bits of the byte must not switch it
        std::vector<Lyric> recordsPaste;
        std::vector<Lyric> systemsPaste;
    };
    // The option is the bit 0x08, and 0xF7 sets all the others. With the bit on, a records paste
    // gives style 1, while a systems paste keeps style 0 as in the source.
    const Case cases[] = {
        {"factory: off", 0x00, {}, {}},
        {"other bits set, option off", 0xF7, {}, {}},
        {"on", 0x08, {{"la ", 1}, {"lu ", 1}}, source},
    };
    for (const Case& c : cases) {
        settings.setU8(38, c.byte38);
        testing::Document target;
        testing::buildClipboardScore(target, 0, 2, 2);
        const auto recordsForm = ValidateScoreClipboard(records);
        ASSERT_TRUE(recordsForm);
        PasteRequest request;
        request.point = testing::staffPoint(target, 1, 0, 10);  // system 1 holds empty measures
        ASSERT_EQ(PasteStaffRecordsForm(*target.model, *recordsForm, request).status, PasteStatus::Pasted) << c.name;
        EXPECT_EQ(lyrics(target, 1), c.recordsPaste) << c.name;

        const auto form = ValidateScoreClipboard(systems);
        ASSERT_TRUE(form);
        // This target starts with a single system, so the pasted one is expected at index 1.
        testing::Document into;
        testing::buildScore(into, testing::newScoreSettings(0, 1, 2));
        ASSERT_EQ(PasteSystems(*into.model, *form, PasteRequest{}).status, PasteStatus::Pasted) << c.name;
        EXPECT_EQ(lyrics(into, 1), c.systemsPaste) << c.name;
    }
    settings = saved;
    EXPECT_EQ(lyrics(doc, 0), source) << "the source keeps its lyrics";
}

// An arpeggio across two staves pastes as a pair again, linked by a fresh id of its own.
TEST_F(RecordsPasteTest, ACrossStaffArpeggioIsPairedAgainWithAFreshId) {
    // (id, first staff, last staff) of each arpeggio of a system's two staves.
    const auto arpeggios = [&](int system) {
        std::vector<std::array<int, 3>> out;
        for (int staff = 0; staff < 2; ++staff) {
            testing::selectStaff(*doc.model, store::kWalkRow, 0, system, staff);
            store::StaffBlockRef b = store::CurrentStaffBlock(*doc.ctx, store::kWalkRow);
            for (int off = 0; off < b.sendOffset(); off += b.record(off)[4])
                if (store::RecordTypeIndex(b.record(off)) == store::kTypeArpeggio)
                    out.push_back({store::loadU16(b.record(off) + 16), b.record(off)[18], b.record(off)[19]});
        }
        return out;
    };
    // The two halves before the first stem of each staff's first column, its stems marked.
    const std::uint16_t id = store::NextLinkId();
    for (int staff = 0; staff < 2; ++staff) {
        testing::selectStaff(*doc.model, store::kEditRow, 0, 0, staff);
        store::StaffBlockRef b = store::CurrentStaffBlock(*doc.ctx, store::kEditRow);
        const store::ShortRect staffRect = store::CurrentStaffRect(*doc.ctx, store::kEditRow).get();
        // Steps by the length byte to the first stem and stops at 'send' when there is none, which
        // the assertion after it then reports.
        int stem = 0;
        while (stem < b.sendOffset() && store::RecordTypeIndex(b.record(stem)) != store::kTypeStem) stem += b.record(stem)[4];
        ASSERT_LT(stem, b.sendOffset());
        b.record(stem)[27] |= 0x80;
        const store::ShortRect sb = store::loadShortRect(b.record(stem) + 8);
        // Page coordinates for a strip from 20 to 4 left of the stem, as high as the stem itself.
        // The stem's box is relative to the staff, so the staff's origin is added.
        const platform::Rect page{staffRect.left + sb.left - 20, staffRect.top + sb.top, staffRect.left + sb.left - 4,
                                  staffRect.top + sb.bottom};
        CRecordCursor at(doc.model.get(), store::kEditRow, stem);
        const int a = at.InsertBefore(page, store::tagWord("arpg"), 24, store::kTypeArpeggio);
        ASSERT_GE(a, 0);
        // The pointer is taken from a freshly fetched block, because the insertion shifts the
        // records and b was obtained before it.
        std::uint8_t* r = store::CurrentStaffBlock(*doc.ctx, store::kEditRow).record(a);
        store::storeU16(r + 16, id);
        // Both halves carry the same range, first staff 0 and last staff 1, whichever of the two
        // staves they stand on.
        r[18] = 0;
        r[19] = 1;
    }
    const auto source = arpeggios(0);
    ASSERT_EQ(source.size(), 2u);
    const Bytes bytes = copyRecords(0, 1, 0, 399);
    ASSERT_NE(std::search(bytes.begin(), bytes.end(), std::begin("arpg"), std::end("arpg") - 1), bytes.end());
    ASSERT_EQ(paste(bytes, 10).status, PasteStatus::Pasted);
    const auto got = arpeggios(1);
    ASSERT_EQ(got.size(), 2u);
    // The new id must not be 0, must differ from the source's and must be the same in both halves.
    // The range of staves is expected unchanged.
    for (const auto& a : got) {
        EXPECT_NE(a[0], 0);
        EXPECT_NE(a[0], id);
        EXPECT_EQ(a[0], got[0][0]);
        EXPECT_EQ(a[1], 0);
        EXPECT_EQ(a[2], 1);
    }
    EXPECT_EQ(arpeggios(0), source) << "the source keeps its own";
}

TEST_F(RecordsPasteTest, AnExcludedVoicePastesNoNotes) {
    const Bytes bytes = copyRecords(0, 0, 0, 399);
    // Counts are compared before and after, so records that the target staff already holds do not
    // disturb the result.
    const std::string before = staffTags(doc, 1, 0);
    const PasteOutcome out = paste(bytes, 10, 0x0E);  // voice 1 (index 0) excluded
    EXPECT_EQ(out.status, PasteStatus::Pasted);
    const std::string after = staffTags(doc, 1, 0);
    EXPECT_EQ(countTag(after, "stem"), countTag(before, "stem"));
    EXPECT_EQ(countTag(after, "not~"), countTag(before, "not~"));
    EXPECT_EQ(countTag(after, "dyns"), countTag(before, "dyns") + 1) << "symbols are not voices";
}

TEST_F(RecordsPasteTest, ATieWithoutItsBeginIsDropped) {
    // From the tie's second note on: the continuation is copied, its begin is not.
    const Bytes bytes = copyRecords(0, 0, 230, 399);
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(paste(bytes, 10).status, PasteStatus::Pasted);
    const std::string after = staffTags(doc, 1, 0);
    EXPECT_EQ(countTag(after, "tieb"), 0);
    EXPECT_EQ(countTag(after, "tie-"), 0);
    EXPECT_GT(countTag(after, "not~"), 0);
}

TEST_F(RecordsPasteTest, RecordsPastTheRightEndAreDropped) {
    const Bytes bytes = copyRecords(0, 0, 0, 399);
    testing::selectStaff(*doc.model, store::kWalkRow, 0, 1, 0);
    // The paste point is worked out from the target staff's real width, so that the first column
    // fits and the ones after it begin past the right end.
    const int width = store::CurrentStaffRect(*doc.ctx, store::kWalkRow).get().width();
    const std::string before = staffTags(doc, 1, 0);
    // Only the first column still begins inside the staff.
    ASSERT_EQ(paste(bytes, width - 40).status, PasteStatus::Pasted);
    const std::string after = staffTags(doc, 1, 0);
    EXPECT_EQ(countTag(after, "stem") - countTag(before, "stem"), 1) << after;
}

TEST_F(RecordsPasteTest, AnotherStaffHeightRescalesAndAnEqualOneDoesNot) {
    const Bytes bytes = copyRecords(0, 0, 100, 180);  // the first note and the dynamic
    struct Case {
        const char* name;
        int systemType;
    };
    std::vector<int> dynamicHeights;
    std::vector<int> staffHeights;
    // System type 0 is the type the source score was built with, so its staff height is equal.
    // Type 2 is expected to give another height, which is checked below before the scaled value
    // is.
    for (const Case& c : {Case{"equal", 0}, Case{"other", 2}}) {
        testing::Document target;
        testing::buildScore(target, testing::newScoreSettings(c.systemType, 1, 1));
        ASSERT_EQ(paste(bytes, 100, 0x0F, &target).status, PasteStatus::Pasted) << c.name;
        testing::selectStaff(*target.model, store::kWalkRow, 0, 0, 0);
        store::StaffBlockRef b = store::CurrentStaffBlock(*target.ctx, store::kWalkRow);
        staffHeights.push_back(b.staffHeight());
        for (int off = 0; off < b.sendOffset(); off += b.record(off)[4])
            if (store::RecordTypeIndex(b.record(off)) == store::kTypeDynamic)
                dynamicHeights.push_back(store::loadShortRect(b.record(off) + 8).top);
    }
    testing::selectStaff(*doc.model, store::kWalkRow, 0, 0, 0);
    store::StaffBlockRef src = store::CurrentStaffBlock(*doc.ctx, store::kWalkRow);
    int sourceTop = 0;
    for (int off = 0; off < src.sendOffset(); off += src.record(off)[4])
        if (store::RecordTypeIndex(src.record(off)) == store::kTypeDynamic) sourceTop = store::loadShortRect(src.record(off) + 8).top;
    // One dynamic from each of the two pastes, in the order of the cases, so that index 0 is the
    // equal height and index 1 the other.
    ASSERT_EQ(dynamicHeights.size(), 2u);
    ASSERT_NE(staffHeights[1], src.staffHeight()) << "the second score must have another staff height";
    EXPECT_EQ(dynamicHeights[0], sourceTop);
    // Adding 0.5 before the cut to int rounds to the nearest value. A top of 31 going from a
    // height of 40 to one of 60 would be 46.5 and come out as 47.
    EXPECT_EQ(dynamicHeights[1], int(sourceTop * double(staffHeights[1]) / src.staffHeight() + 0.5));
}

TEST_F(RecordsPasteTest, ARescaledYBeyondSixteenBitsStopsAtTheirEnd) {
    Bytes bytes = copyRecords(0, 0, 100, 180);  // the first note and the dynamic
    const auto form = ValidateScoreClipboard(bytes);
    ASSERT_TRUE(form);
    const auto item = std::size_t(form->staffRecordItems().at(0).offset);
    // From a staff one pixel high, every y grows by the target staff's height: a dynamic 2,000
    // pixels down lands far past what a record's box can hold.
    bytes[item + 1] = 1;
    bytes[item + 2] = 0;
    const char tag[] = {'d', 'y', 'n', 's'};
    const auto dynamic = std::search(bytes.begin() + std::ptrdiff_t(item), bytes.end(), std::begin(tag), std::end(tag));
    ASSERT_NE(dynamic, bytes.end());
    // The view lies on the copied bytes themselves, so setBox changes the form that is pasted
    // below. The search for the tag starts at the item to skip the styles.
    const store::RecordView copied(&*dynamic);
    store::ShortRect box = copied.box();
    // With a source height of 1 the factor is the target's height, and any height from 17 up takes
    // 2,000 past 32,767. The negative bottom tests the other end, so the box is expected to stop
    // at 32767 and -32768 and not wrap around.
    box.top = 2000;
    box.bottom = -2000;
    copied.setBox(box);
    ASSERT_EQ(paste(bytes, 10).status, PasteStatus::Pasted);
    testing::selectStaff(*doc.model, store::kWalkRow, 0, 1, 0);
    store::StaffBlockRef b = store::CurrentStaffBlock(*doc.ctx, store::kWalkRow);
    std::string pasted;  // each dynamic's "top,bottom"
    for (int off = 0; off < b.sendOffset(); off += b.record(off)[4])
        if (store::RecordTypeIndex(b.record(off)) == store::kTypeDynamic) {
            const store::ShortRect r = store::RecordView(b.record(off)).box();
            pasted += std::to_string(r.top) + "," + std::to_string(r.bottom) + " ";
        }
    EXPECT_NE(pasted.find("32767,-32768 "), std::string::npos) << pasted;
}

// --- the system clipboard ---

std::string readFile(const std::string& path) {
    // A file that cannot be opened gives the same empty text as an empty file, so a caller that
    // compares two files must first check that there is something to compare.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
    std::fclose(f);
    return out;
}

TEST_F(ClipboardTest, TheSystemClipboardCarriesTheFormUnderThePrivateType) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    testing::clearSelection(doc);
    testing::selectRecords(doc, 0, 0, 1, 0, 399);
    // The same selection is copied twice, once to bytes and once to the clipboard, and is cleared
    // only afterwards. That makes the direct bytes the yardstick for what the clipboard gives
    // back.
    const Bytes direct = CopySelectionToBytes(*doc.model);
    const int n = CopySelectionToClipboard(*doc.model);
    testing::clearSelection(doc);
    ASSERT_EQ(n, int(direct.size()));
    ASSERT_TRUE(IsScoreOnClipboard());
    EXPECT_EQ(ReadScoreFromClipboard(), direct);
    const QMimeData* offered = clipboard->mimeData();
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(offered->formats(), QStringList{RegisterScoreClipboardFormat()}) << "nothing else is offered";

    // What the clipboard gives pastes as the bytes do.
    int message = -1;
    const auto form = ReadValidatedClipboard(&message);
    ASSERT_TRUE(form);
    EXPECT_EQ(message, 0);
    // Two scores built alike, one for the clipboard's form and one for the direct bytes, so that
    // their dumps can be compared after the pastes.
    testing::Document a, b;
    testing::buildClipboardScore(a, 0, 2, 2);
    testing::buildClipboardScore(b, 0, 2, 2);
    PasteRequest request;
    request.point = testing::staffPoint(a, 1, 0, 10);
    ASSERT_EQ(PasteStaffRecordsForm(*a.model, *form, request).status, PasteStatus::Pasted);
    const std::uint16_t counter = store::LinkIdCounter();
    request.point = testing::staffPoint(b, 1, 0, 10);
    // Link ids come from a counter that both documents share, and they show up in the dump. The
    // counter is set back by 2 from its value after the first paste, so that the second paste
    // draws the same ids.
    store::SetLinkIdCounter(std::uint16_t(counter - 2));
    ASSERT_EQ(PasteStaffRecordsForm(*b.model, *ValidateScoreClipboard(direct), request).status, PasteStatus::Pasted);
    EXPECT_EQ(testing::dumpSystem(a, 1), testing::dumpSystem(b, 1));

    // Another program's data under the type, or no score data at all, is refused with the message.
    struct Foreign {
        const char* name;
        QString format;
        QByteArray data;
    };
    // The garbage needs its length spelled out because it contains a zero byte. Its first two
    // bytes would announce five styles with only four bytes left. Plain text has to come last,
    // since the check after the loop looks at what is still on the clipboard.
    for (const Foreign& f : {Foreign{"garbage under the type", RegisterScoreClipboardFormat(), QByteArray("\x05\x00junk", 6)},
                             Foreign{"plain text", QStringLiteral("text/plain"), QByteArray("C D E")}}) {
        // A new object for each case and no delete, because QClipboard takes ownership of the data
        // handed to setMimeData.
        auto* data = new QMimeData;
        data->setData(f.format, f.data);
        clipboard->setMimeData(data);
        const std::string before = store::dump(*doc.ctx);
        message = 0;
        EXPECT_FALSE(ReadValidatedClipboard(&message)) << f.name;
        EXPECT_EQ(message, kClipboardHoldsNoScore) << f.name;
        EXPECT_EQ(store::dump(*doc.ctx), before) << f.name;
    }
    EXPECT_FALSE(IsScoreOnClipboard()) << "plain text is no score";
}

// Copy in one running copy, paste in another, under a virtual X server: the pasted staves are
// what an in-process paste gives.
TEST(ClipboardProcessesTest, CopyInOneProcessPastesInAnother) {
    // The test needs a virtual X server to start the two programs in, so it is skipped, not
    // failed, where the tool is not installed.
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is missing (./dev installs it)";
    const std::string peer = QV_CLIPBOARD_PEER;
    const std::string dir = testing_support::testTempDir().string();
    const std::string expected = dir + "/inprocess.out";
    // The reference result: the peer program copies and pastes within one process, without an X
    // server, and its output goes to a file.
    ASSERT_EQ(std::system(("QT_QPA_PLATFORM=offscreen '" + peer + "' inprocess > '" + expected + "'").c_str()), 0);

    const std::string script = dir + "/run.sh";
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // Under X the owner of the clipboard hands out the data on request, so the copier runs in
        // the background and must live until the paste is done. The loop waits up to 200 * 0.05 =
        // 10 seconds for its word that it has copied. The paste's exit code is saved at once,
        // because touch and wait would overwrite it.
        std::fprintf(f,
                     "cd '%s'\n"
                     "export QT_QPA_PLATFORM=xcb\n"
                     "'%s' copy \"$PWD/stop\" > copy.out 2> copy.err &\n"
                     "copier=$!\n"
                     "for i in $(seq 200); do grep -q copied copy.out 2>/dev/null && break; sleep 0.05; done\n"
                     "'%s' paste > paste.out 2> paste.err\n"
                     "rc=$?\n"
                     "touch stop\n"
                     "wait $copier\n"
                     "exit $rc\n",
                     dir.c_str(), peer.c_str(), peer.c_str());
        // Closing the file writes out what is still buffered, so the shell started below reads the
        // whole script.
        std::fclose(f);
    }
    const int rc = std::system(("xvfb-run -a sh '" + script + "'").c_str());
    // The exit code is that of the paste. On failure the error output of both programs is shown,
    // since either could be the cause.
    EXPECT_EQ(rc, 0) << readFile(dir + "/copy.err") << readFile(dir + "/paste.err");
    const std::string pasted = readFile(dir + "/paste.out");
    // Two unreadable files would compare equal as empty text, so the pasted output must first be
    // shown to hold something.
    EXPECT_FALSE(pasted.empty());
    EXPECT_EQ(pasted, readFile(expected));
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace model
