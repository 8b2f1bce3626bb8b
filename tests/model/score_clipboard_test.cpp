// The score clipboard: the form a copy writes, the parser that refuses anything malformed before
// a paste changes the score, and the pastes of records and of systems.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "clipboard_scores.h"
#include "model/score_clipboard.h"
#include "model/score_clipboard_qt.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/structure_edits.h"

namespace model {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace sz = clipboard_sizes;

void putU16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}

// A record of a kind with its table length, box x0..x1.
Bytes record(const char (&tag)[5], int x0 = 0, int x1 = 10) {
    const int type = store::RecordTypeIndexOfTag(store::tagWord(tag));
    Bytes r(std::size_t(store::typeLength(type)), 0);
    std::memcpy(r.data(), tag, 4);
    r[4] = std::uint8_t(r.size());
    putU16(r, 8, std::uint16_t(x0));
    putU16(r, 12, std::uint16_t(x1));
    putU16(r, 14, 10);
    return r;
}

// A records form: no styles, one kind 1 item with the given copy forms.
Bytes recordsForm(const std::vector<Bytes>& forms) {
    Bytes b = {0, 0, 1};
    const Bytes header = {100, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), header.begin(), header.end());
    for (const Bytes& f : forms) b.insert(b.end(), f.begin(), f.end());
    b.insert(b.end(), 16, 0);
    b.push_back(0);
    return b;
}

class ClipboardTest : public ::testing::Test {
protected:
    testing::Document doc;
    void SetUp() override { testing::buildClipboardScore(doc, 0, 2, 2); }

    Bytes copyRecords(int first, int last, int x0, int x1) {
        testing::clearSelection(doc);
        testing::selectRecords(doc, 0, first, last, x0, x1);
        Bytes b = CopySelectionToBytes(*doc.model);
        testing::clearSelection(doc);
        return b;
    }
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

TEST_F(ClipboardTest, ZeroStylesStillWriteTheCount) {
    doc.model->m_TextStyles.RemoveAll();
    const Bytes b = copyRecords(0, 0, 0, 10000);
    ASSERT_GE(b.size(), 3u);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[2], 1) << "the first item follows the count at once";
    EXPECT_TRUE(ValidateScoreClipboard(b));
}

struct Malformed {
    const char* name;
    std::function<Bytes(const Bytes& records, const Bytes& systems)> make;
};

TEST_F(ClipboardTest, MalformedFormsAreRefusedAndChangeNothing) {
    const Bytes records = copyRecords(0, 1, 0, 10000);
    const Bytes systems = copySystems(0, 0);
    ASSERT_TRUE(ValidateScoreClipboard(records));
    ASSERT_TRUE(ValidateScoreClipboard(systems));
    const std::size_t firstImage = 2 + std::size_t(doc.model->m_TextStyles.GetSize()) * sz::kStyle + sz::kFirstSystemItem + 1;
    const std::vector<Malformed> cases = {
        {"empty", [](const Bytes&, const Bytes&) { return Bytes{}; }},
        {"count only", [](const Bytes&, const Bytes&) { return Bytes{0, 0}; }},
        {"no item", [](const Bytes&, const Bytes&) { return Bytes{0, 0, 0}; }},
        {"truncated item", [](const Bytes& r, const Bytes&) {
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
             putU16(b, 0, 60000);
             return b;
         }},
        {"unknown item kind", [](const Bytes&, const Bytes&) { return Bytes{0, 0, 9, 0}; }},
        {"page item first", [](const Bytes&, const Bytes&) {
             Bytes b = {0, 0, 4};
             b.resize(b.size() + sz::kPageItem, 0);
             b.push_back(0);
             return b;
         }},
        {"huge allocated size", [firstImage](const Bytes&, const Bytes& s) {
             Bytes b = s;
             putU16(b, firstImage + 34, 0xFC00);
             return b;
         }},
        {"size not a step of 1,024", [firstImage](const Bytes&, const Bytes& s) {
             Bytes b = s;
             putU16(b, firstImage + 34, std::uint16_t(store::loadU16(&b[firstImage + 34]) - 4));
             return b;
         }},
        {"record stream with a zero length", [firstImage](const Bytes&, const Bytes& s) {
             Bytes b = s;
             b[firstImage + 44 + 18 + 4] = 0;
             return b;
         }},
        {"bad string key", [firstImage](const Bytes&, const Bytes& s) {
             Bytes b = s;
             const store::StaffBlockRef staff(&b[firstImage]);
             for (int off = 0; off < staff.sendOffset(); off += staff.record(off)[4])
                 if (store::RecordTypeIndex(staff.record(off)) == store::kTypeColumn) {
                     store::storeI16(staff.record(off) + 22, 7);
                     break;
                 }
             return b;
         }},
        {"system count disagrees", [](const Bytes&, const Bytes& s) {
             Bytes b = s;
             putU16(b, 2 + std::size_t(store::loadU16(b.data())) * sz::kStyle + 1, 2);
             return b;
         }},
        {"staff height 0", [](const Bytes&, const Bytes&) {
             Bytes b = recordsForm({record("dyns")});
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
             r[4] = 20;
             r.resize(20);
             return recordsForm({r});
         }},
        {"unterminated string", [](const Bytes&, const Bytes&) {
             Bytes b = {0, 0, 1, 100, 0, 1, 0, 0, 0, 0, 0, 0};
             Bytes c = record("vrte");
             b.insert(b.end(), c.begin(), c.end());
             b.insert(b.end(), 40, 'a');
             return b;
         }},
        {"line with more segments than the item", [](const Bytes&, const Bytes&) {
             Bytes start = record("cres");
             putU16(start, 18, 40);
             return recordsForm({start, record("cre^")});
         }},
        {"a stream frame as a copy form", [](const Bytes&, const Bytes&) { return recordsForm({record("send")}); }},
        {"a foreign payload", [](const Bytes&, const Bytes&) {
             const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
             return Bytes(png.begin(), png.end());
         }},
        {"plain text", [](const Bytes&, const Bytes&) {
             const std::string text = "C D E F G A B c";
             return Bytes(text.begin(), text.end());
         }},
    };
    for (const Malformed& c : cases) {
        const Bytes bad = c.make(records, systems);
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
        request.point = platform::Point{r.left + 100, (r.top + r.bottom + 1) / 2 + c.dy};
        const PasteOutcome out = PasteSystemsForm(*target.model, *form, request);
        ASSERT_EQ(out.status, PasteStatus::Pasted) << c.name;
        testing::selectStaff(*target.model, store::kEditRow, 0, 0, 0);
        EXPECT_EQ(store::SystemCount(*target.ctx, store::kEditRow), 2) << c.name;
        EXPECT_EQ(testing::dumpSystem(target, c.newSystem), source) << c.name;
    }
}

TEST_F(ClipboardTest, SystemsOfAnotherShapeAreRefusedWithTheMastersMessage) {
    const auto form = ValidateScoreClipboard(copySystems(0, 0));
    ASSERT_TRUE(form);
    testing::Document target;
    testing::buildScore(target, testing::newScoreSettings(0, 1, 3));
    testing::selectStaff(*target.model, store::kEditRow, 0, 0, 0);
    store::DeselectStaff(*target.ctx, store::kEditRow);
    store::DeselectSystem(*target.ctx, store::kEditRow);
    store::DeselectPage(*target.ctx, store::kEditRow);
    ASSERT_EQ(store::InsertScorePart(*target.ctx, 1, "Second", "S"), 1);
    testing::selectStaff(*target.model, store::kEditRow, 0, 0, 0);
    const std::string before = store::dump(*target.ctx);
    const PasteOutcome out = PasteSystemsForm(*target.model, *form, PasteRequest{});
    EXPECT_EQ(out.status, PasteStatus::StavesDiffer);
    EXPECT_EQ(out.messageId, kMastersDifferMessage);
    EXPECT_EQ(store::dump(*target.ctx), before);
}

}  // namespace
}  // namespace model
