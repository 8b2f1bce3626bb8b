/*
 * Drives the pedal line, text line and beam group objects against a score built anew for each
 * test, checking both the return values and the records left in the staff. A line is stored as a
 * start record followed by end records, tied together by a shared link id, with a record count in
 * the start; the tests read these fields at their raw byte offsets. The fixture builds the score,
 * selects staff 0 and takes its rectangle, from which the test coordinates are derived. After one
 * object has changed the staff, a new one is built from the start's offset to look at the result.
 * Copies travel as byte vectors, and the paste tests select staff 1 before putting them there.
 */
#include "model/line_objects.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine_fixture.h"
#include "platform/app_settings.h"
#include "staff_builder.h"

namespace model {
namespace {

using store::loadI16;
using store::loadU16;
using store::tagWord;
using testing::Document;
using testing::StaffBuilder;

// Copy is called twice: with a null pointer it only reports the size, then it fills a buffer of
// that size and must report the same number.
std::vector<std::uint8_t> copyOf(CLineObject& line) {
    std::vector<std::uint8_t> bytes(std::size_t(line.Copy(nullptr)));
    EXPECT_EQ(line.Copy(bytes.data()), int(bytes.size()));
    return bytes;
}

class LineObjectsTest : public ::testing::Test {
protected:
    // The order matters: the staff can be selected only once the score exists, and the rectangle
    // read last is the origin for every coordinate that at() produces.
    void SetUp() override {
        testing::buildScore(doc, testing::newScoreSettings(0, 1, 2));
        testing::selectStaff(engine(), 0, 0, 0, 0);
        engine().GetStaffRect(0, &staff);
    }
    ScoreModel& engine() { return *doc.model; }
    // A score rectangle from staff-relative coordinates.
    platform::Rect at(int left, int top, int right, int bottom) {
        return {staff.left + left, staff.top + top, staff.left + right, staff.top + bottom};
    }
    std::string tags() { return StaffBuilder(engine(), 0).tags(); }
    // Takes the block's whole allocated size, so comparing two results shows a change in any byte
    // of it, not just in the record tags.
    std::vector<std::uint8_t> blockBytes() {
        store::StaffBlockRef b = engine().GetRowStaffBlock(0);
        return {b.data(), b.data() + b.allocatedSize()};
    }
    // A notched pedal line from 300 to 900 with change marks at 700 and 500 (entered in that
    // order).
    CPedalLine pedalWithTwoChanges() {
        // The 16 makes the line notched, which InsertPedalChange requires; a line inserted with 32
        // refuses the marks.
        CPedalLine line(&engine(), 0);
        EXPECT_GE(line.Insert(at(300, 110, 900, 130), 16), 0);
        CPedalLine marks(&engine(), 0);
        EXPECT_GE(marks.InsertPedalChange(staff.left + 700, staff.top + 120), 0);
        EXPECT_GE(marks.InsertPedalChange(staff.left + 500, staff.top + 120), 0);
        // The marks went in through another object, so the line is read again from its start
        // record, which still has its old offset because the marks land behind it.
        return CPedalLine(&engine(), 0, line.GetElementOffset(0));
    }

    Document doc;
    platform::Rect staff;
};

TEST_F(LineObjectsTest, APedalLineMustBeWiderThanFourDots) {
    const std::vector<std::uint8_t> before = blockBytes();
    CPedalLine narrow(&engine(), 0);
    // A width of 304 - 300 = 4 is still refused; the 305 further down gives 5, the smallest width
    // accepted.
    EXPECT_EQ(narrow.Insert(at(300, 110, 304, 130), 32), -1);
    EXPECT_EQ(narrow.Insert(at(304, 110, 300, 130), 32), -1);  // normalised first
    EXPECT_EQ(blockBytes(), before);

    // A known counter value makes the link id predictable: the new line takes 41 and leaves 42 for
    // the next one.
    engine().m_wNextLineId = 41;
    CPedalLine line(&engine(), 0);
    const int start = line.Insert(at(300, 110, 305, 130), 32);
    ASSERT_GE(start, 0);
    EXPECT_EQ(tags(), "sbeg pedd ped^ send");
    EXPECT_EQ(line.GetSize(), 2);
    const std::uint8_t* s = line.GetFirstData();
    const std::uint8_t* e = line.GetSegmentData(1);
    // In the start record, bytes 16 and 18 hold the link id and the count of records, the start
    // included, and byte 20 the style passed to Insert.
    EXPECT_EQ(loadU16(s + 16), 41);
    EXPECT_EQ(engine().m_wNextLineId, 42);
    EXPECT_EQ(loadU16(s + 18), 2);
    EXPECT_EQ(s[20], 32);
    // In an end record, byte 8 holds the distance from the start's left edge (305 - 300 = 5), byte
    // 10 the link id, byte 12 the index within the line and byte 14 the style again.
    EXPECT_EQ(loadU16(e + 8), 5);
    EXPECT_EQ(loadU16(e + 10), 41);
    EXPECT_EQ(loadU16(e + 12), 1);
    EXPECT_EQ(e[14], 32);
    // An index past the last record gives null or -1, so callers can probe without asking for the
    // size first.
    EXPECT_EQ(line.GetSegmentData(2), nullptr);
    EXPECT_EQ(line.GetElementOffset(2), -1);
    EXPECT_EQ(line.GetElementLength(1), 16);
}

TEST_F(LineObjectsTest, AnEndThatCannotBePlacedTakesItsStartAlong) {
    // The start is placed before its end is tried, so a failure at the end has to undo an
    // insertion already made; the byte comparison shows that nothing of it stays behind.
    const std::vector<std::uint8_t> before = blockBytes();
    CPedalLine line(&engine(), 0);
    // The start fits; the end lies past the staff's end, where nothing can be inserted.
    EXPECT_EQ(line.Insert(at(300, 110, 4000, 130), 16), -1);
    EXPECT_EQ(tags(), "sbeg send");
    EXPECT_EQ(blockBytes(), before);
    CTextLine text(&engine(), 0);
    const platform::Rect tooLong = at(300, 0, 4000, 20);
    EXPECT_EQ(text.Insert(tagWord("cres"), 1, 0, &tooLong), -1);
    EXPECT_EQ(tags(), "sbeg send");
}

TEST_F(LineObjectsTest, ChangeMarksJoinANotchedLineInOrderAndCopyToItsSize) {
    CPedalLine line = pedalWithTwoChanges();
    ASSERT_EQ(line.GetSize(), 4);
    EXPECT_EQ(tags(), "sbeg pedd ped^ ped^ ped^ send");
    EXPECT_EQ(loadU16(line.GetFirstData() + 18), 4);
    const std::uint16_t link = loadU16(line.GetFirstData() + 16);
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::uint8_t* e = line.GetSegmentData(i);
        // The marks were entered at 700 and then 500, yet the ends are ordered by position: 500 -
        // 300 = 200, 700 - 300 = 400, and the line's own end at 900 - 300 = 600.
        EXPECT_EQ(loadU16(e + 8), std::vector<int>({200, 400, 600})[std::size_t(i - 1)]);
        EXPECT_EQ(loadU16(e + 10), link);
        EXPECT_EQ(loadU16(e + 12), i);
        EXPECT_EQ(e[14], 16);
    }

    const int size = line.Copy(nullptr);
    // A start of 22 bytes and three ends of 16 bytes make 70.
    EXPECT_EQ(size, 22 + 3 * 16);
    const std::vector<std::uint8_t> copy = copyOf(line);
    EXPECT_EQ(int(copy.size()), size);
    EXPECT_EQ(line.GetCopySize(copy), 70);
    EXPECT_EQ(CPedalLine(nullptr, 0).Paste(copy), 70);  // no place: only measured

    // Pasted into the second staff, the line comes back with its marks at their offsets.
    testing::selectStaff(engine(), 1, 0, 0, 1);
    CPedalLine pasted(&engine(), 1);
    EXPECT_EQ(pasted.Paste(copy), 70);
    EXPECT_EQ(StaffBuilder(engine(), 1).tags(), "sbeg pedd ped^ ped^ ped^ send");
    CPedalLine again(&engine(), 1, pasted.GetElementOffset(0));
    ASSERT_EQ(again.GetSize(), 4);
    // The ends store distances from the start, so they carry over to another staff unchanged.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(loadU16(again.GetSegmentData(i) + 8), loadU16(line.GetSegmentData(i) + 8));
    // The pasted line needs a link id of its own; with the old one its ends could not be told from
    // those of the original.
    EXPECT_NE(loadU16(again.GetFirstData() + 16), link);
}

TEST_F(LineObjectsTest, MalformedCopiesPasteNothing) {
    CPedalLine line = pedalWithTwoChanges();
    const std::vector<std::uint8_t> copy = copyOf(line);
    testing::selectStaff(engine(), 1, 0, 0, 1);
    const std::string emptyStaff = StaffBuilder(engine(), 1).tags();

    struct Case {
        const char* what;
        std::size_t keep;        // bytes of the copy handed over
        int patchAt;             // -1: none
        std::uint8_t patch;
    };
    // Offsets follow from the 22-byte start and 16-byte ends. The last end begins at 54, so
    // keeping 60 bytes cuts it. A count of 9 at byte 18 would need 22 + 8 * 16 = 150 bytes. Byte 4
    // is the start's length, 22 in a good copy, and byte 40 is the third letter of the second
    // end's tag.
    const Case cases[] = {
        {"nothing", 0, -1, 0},
        {"cut inside the start", 10, -1, 0},
        {"cut inside the last end", 60, -1, 0},
        {"count past the data", 70, 18, 9},
        {"not a pedal line", 70, 0, 'x'},
        {"start of another length", 70, 4, 24},
        {"an end of another kind", 70, 22 + 16 + 2, 'l'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bad(copy.begin(), copy.begin() + std::ptrdiff_t(c.keep));
        if (c.patchAt >= 0) bad[std::size_t(c.patchAt)] = c.patch;
        CPedalLine target(&engine(), 1);
        EXPECT_EQ(target.Paste(bad), 0);
        // The return value alone would not show a start left behind by a paste that gave up
        // halfway, so the tags are compared too.
        EXPECT_EQ(StaffBuilder(engine(), 1).tags(), emptyStaff);
    }
    EXPECT_EQ(line.GetCopySize(std::span<const std::uint8_t>(copy.data(), 60)), 0);
}

TEST_F(LineObjectsTest, ChangeMarksAndMovesKeepTheLine) {
    CPedalLine plain(&engine(), 0);
    ASSERT_GE(plain.Insert(at(300, 110, 900, 130), 32), 0);
    CPedalLine marks(&engine(), 0);
    EXPECT_EQ(marks.InsertPedalChange(staff.left + 600, staff.top + 120), -1);  // not notched
    EXPECT_EQ(marks.InsertPedalChange(staff.left + 1200, staff.top + 120), -1);  // no line there
    EXPECT_EQ(tags(), "sbeg pedd ped^ send");
    // Clears the staff for the notched line, so that the final check can expect it to be empty.
    plain.DeleteAll();

    CPedalLine line = pedalWithTwoChanges();
    const std::uint16_t link = loadU16(line.GetFirstData() + 16);
    // The target is 700 wide but the line stays 600 wide: a pedal move takes its new left edge
    // from the rectangle and keeps the ends at their stored distances, 200, 400 and 600.
    EXPECT_EQ(line.MoveTo(at(1000, 110, 1700, 130)), 4);
    CPedalLine moved(&engine(), 0, line.GetElementOffset(0));
    ASSERT_EQ(moved.GetSize(), 4);
    EXPECT_EQ(loadU16(moved.GetFirstData() + 16), link);
    EXPECT_EQ(store::loadShortRect(moved.GetFirstData() + 8).left, 1000);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(loadU16(moved.GetSegmentData(i) + 8), 200 * i);

    EXPECT_EQ(moved.SetSelected(true), 4);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(moved.GetSegmentData(i)[5] & 1, 1);
    EXPECT_EQ(moved.SetHidden(1), 0);
    // Passing -1 gives back the 1 set by the call before, which itself returned 0.
    EXPECT_EQ(moved.SetHidden(-1), 1);
    // A hit 10 to the right of the start takes away the whole line, the ends included, and counts
    // as one removal.
    EXPECT_EQ(moved.RemoveAt(staff.left + 1010, staff.top + 120), 1);
    EXPECT_EQ(tags(), "sbeg send");
}

TEST_F(LineObjectsTest, TextLinesTakeTheirValuesFromTheDocumentSettings) {
    platform::EnfDocumentSettings& settings = platform::programSettings().enfDocument;
    // The settings belong to the whole program, so they are saved here and put back once both
    // lines are inserted.
    const platform::EnfDocumentSettings saved = settings;
    settings.setU8(53, 40);
    settings.setU8(54, 90);
    settings.setI16(90, 25);
    settings.setI16(92, -10);

    CTextLine cresc(&engine(), 0);
    const platform::Rect r = at(300, 0, 700, 20);
    ASSERT_GE(cresc.Insert(tagWord("cres"), 1, 2, &r), 0);
    EXPECT_EQ(loadI16(cresc.GetFirstData() + 20), 1);
    // The start takes its value from setting 53 and the end, at its byte 16, from setting 54. The
    // "acct" line below uses the signed settings 90 and 92 instead.
    EXPECT_EQ(loadI16(cresc.GetFirstData() + 22), 40);
    EXPECT_EQ(loadI16(cresc.GetFirstData() + 24), 2);
    EXPECT_EQ(loadI16(cresc.GetSegmentData(1) + 16), 90);
    EXPECT_EQ(loadI16(cresc.GetSegmentData(1) + 18), 2);
    EXPECT_EQ(loadU16(cresc.GetSegmentData(1) + 8), 400);

    CTextLine accel(&engine(), 0);
    const platform::Rect r2 = at(800, 0, 1000, 20);
    ASSERT_GE(accel.Insert(tagWord("acct"), 4, 0, &r2), 0);
    EXPECT_EQ(loadI16(accel.GetFirstData() + 22), 25);
    // The voice field of this kind of line holds -1 even though 0 was passed.
    EXPECT_EQ(loadI16(accel.GetFirstData() + 24), -1);
    EXPECT_EQ(loadI16(accel.GetSegmentData(1) + 16), -10);
    settings = saved;

    // From its end record, the same line.
    CTextLine fromEnd(tagWord("cre^"), &engine(), 0, cresc.GetElementOffset(1));
    // Built from the end, the object still lists the start as element 0.
    ASSERT_EQ(fromEnd.GetSize(), 2);
    EXPECT_EQ(fromEnd.GetElementOffset(0), cresc.GetElementOffset(0));
    EXPECT_EQ(fromEnd.GetElementOffset(1), cresc.GetElementOffset(1));
    // The tag must match the record at the offset: "cres" names a start, but an end stands there,
    // so the object stays empty.
    EXPECT_EQ(CTextLine(tagWord("cres"), &engine(), 0, cresc.GetElementOffset(1)).GetSize(), 0);

    EXPECT_EQ(fromEnd.SetVoice(3), 1);
    // The settings are already restored, so the 40 and 90 expected after the move come from the
    // line itself. Unlike a pedal, a text line takes its new width from the rectangle: 1500 - 1200
    // = 300.
    EXPECT_EQ(fromEnd.MoveTo(tagWord("cres"), at(1200, 0, 1500, 20)), 2);
    CTextLine moved(tagWord("cres"), &engine(), 0, fromEnd.GetElementOffset(0));
    ASSERT_EQ(moved.GetSize(), 2);
    EXPECT_EQ(loadI16(moved.GetFirstData() + 22), 40);
    EXPECT_EQ(loadI16(moved.GetFirstData() + 24), 3);
    EXPECT_EQ(loadI16(moved.GetSegmentData(1) + 16), 90);
    EXPECT_EQ(loadI16(moved.GetSegmentData(1) + 18), 3);
    EXPECT_EQ(loadU16(moved.GetSegmentData(1) + 8), 300);
}

TEST_F(LineObjectsTest, APastedTextLineIsCutAtTheStaffWidth) {
    CTextLine wide(&engine(), 0);
    // From -50 to width - 10 the line is 40 wider than the staff, so its copy cannot fit as it is.
    const platform::Rect r = at(-50, 0, staff.width() - 10, 20);
    ASSERT_GE(wide.Insert(tagWord("ritt"), 16, 0, &r), 0);
    std::vector<std::uint8_t> copy = copyOf(wide);
    EXPECT_EQ(copy.size(), 46u);
    // The copied box reaches left of the staff: pasted, it starts at 0 and is no wider.
    store::storeI16(copy.data() + 8, -200);
    testing::selectStaff(engine(), 1, 0, 0, 1);
    CTextLine pasted(&engine(), 1);
    EXPECT_EQ(pasted.Paste(copy), 46);
    const store::ShortRect box = store::loadShortRect(pasted.GetFirstData() + 8);
    EXPECT_EQ(box.left, 0);
    EXPECT_LE(box.right - box.left, staff.width());
}

TEST_F(LineObjectsTest, RenumberKeepsAnIdAndRewritesTheEnds) {
    CPedalLine line = pedalWithTwoChanges();
    const std::uint16_t link = loadU16(line.GetFirstData() + 16);
    // Puts a wrong index into an end and, next, a wrong count into the start, for Renumber to
    // correct to 2 and 4.
    store::storeU16(line.GetSegmentData(2) + 12, 9);
    store::storeU16(line.GetFirstData() + 18, 7);
    const std::uint16_t counter = engine().m_wNextLineId;
    EXPECT_EQ(line.Renumber(), 4);
    EXPECT_EQ(loadU16(line.GetFirstData() + 16), link);
    EXPECT_EQ(loadU16(line.GetFirstData() + 18), 4);
    EXPECT_EQ(loadU16(line.GetSegmentData(2) + 12), 2);
    // An unchanged counter shows that no new link id was drawn.
    EXPECT_EQ(engine().m_wNextLineId, counter);
}

// A start whose count claims more ends than the staff holds (a file damaged or edited by others):
// the object holds what is there, and its copy says so, so a paste reads no more than was copied.
TEST_F(LineObjectsTest, ALineMissingAnEndCopiesWhatItHolds) {
    CPedalLine line = pedalWithTwoChanges();
    // Removes one end without touching the start, whose count still says 4 while three records
    // remain.
    CRecordCursor(&engine(), 0, line.GetElementOffset(2)).Remove();
    CPedalLine damaged(&engine(), 0, line.GetElementOffset(0));
    EXPECT_EQ(loadU16(damaged.GetFirstData() + 18), 4);
    ASSERT_EQ(damaged.GetSize(), 3);
    const std::vector<std::uint8_t> copy = copyOf(damaged);
    EXPECT_EQ(copy.size(), 22u + 2 * 16);
    // The size is worked out from the count inside the copy. A count of 4 carried over would ask
    // for 70 bytes where 54 exist, and the copy would be rejected.
    EXPECT_EQ(damaged.GetCopySize(copy), int(copy.size()));
    EXPECT_EQ(loadU16(damaged.GetFirstData() + 18), 4);  // the staff's records are left alone
}

TEST_F(LineObjectsTest, BeamAndTupletGroupsAreFoundFromAnyOfTheirStems) {
    StaffBuilder b(engine(), 0);
    int stems[3];
    int groups[3];
    for (int i = 0; i < 3; ++i) {
        stems[i] = b.columnWithStem(400 + 100 * i, 0x10);
        groups[i] = b.groupRecord(stems[i], false, 12, 3, i == 0 ? 0 : 7);  // wrong indexes: Renumber rewrites them
        b.note(groups[i], 130);
    }
    const int lone = b.columnWithStem(800, 0x00);

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CBeamGroup group(&engine(), 0, stems[i], tagWord("beam"));
        ASSERT_EQ(group.GetSize(), 3);
        // Whichever stem the search begins from, the records come out in the same left-to-right
        // order.
        for (int j = 0; j < 3; ++j) EXPECT_EQ(group.GetElementOffset(j), groups[j]);
    }
    EXPECT_EQ(CBeamGroup(&engine(), 0, lone, tagWord("beam")).GetSize(), 0);
    EXPECT_EQ(CBeamGroup(&engine(), 0, stems[1], tagWord("tupl")).GetSize(), 0);
    EXPECT_EQ(CBeamGroup(&engine(), 0, stems[1], tagWord("cres")).GetSize(), 0);
    EXPECT_EQ(CBeamGroup(&engine(), 0, groups[0], tagWord("beam")).GetSize(), 0);  // not a stem

    CBeamGroup group(&engine(), 0, stems[2], tagWord("beam"));
    EXPECT_EQ(group.Renumber(), 3);
    // The third record was written with index 7 and gets 2, its place counted from 0, while the
    // group id 12 stays.
    EXPECT_EQ(b.record(groups[2])[11], 2);
    EXPECT_EQ(loadU16(b.record(groups[2]) + 8), 12);
    EXPECT_EQ(group.Paste(std::span<const std::uint8_t>()), 0);
}

}  // namespace
}  // namespace model
