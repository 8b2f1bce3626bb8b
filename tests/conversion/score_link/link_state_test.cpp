// What link events carry and how the neighbouring measures are found along a staff's link chain:
// the measure state read and written (and passed to the measure link in track 0), the grace and
// legato-crossing bits, the state in force at a tick, and the searches forward and backward
// over system and page heads, on chains built by hand and on one a whole creation made.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/midi_link/score_link_event.h"
#include "conversion/score_to_midi/link_moves.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "conversion/score_to_midi/midi_emission.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/note_event.h"
#include "score_fixture.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/staff_records.h"

namespace conversion {
namespace {

using store::testing::ScoreFixture;
using store::testing::TestStem;

// A staff's links on three systems over two pages, as a creation lays them out: each system
// begins where the one before it ends ('send' and the next 'sbeg' share a tick), and every link
// but a staff's end starts a measure.
struct ChainLink {
    const char* name;
    int page, system, tick;
    bool startsMeasure;
};
const ChainLink kChain[] = {
    {"b0", 0, 0, 0, true},    {"b1", 0, 0, 384, true},  {"e0", 0, 0, 768, false},
    {"b2", 0, 1, 768, true},  {"e1", 0, 1, 1152, false},
    {"b3", 1, 0, 1152, true}, {"b4", 1, 0, 1536, true}, {"e2", 1, 0, 1920, false},
};

class LinkChain : public ::testing::Test {
protected:
    // A score of two staves with its linked MIDI document, still without links.
    void build() {
        f.build(1, 1, 1, 2);
        ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
        doc = FindLinkedMidiDoc(f.ctx, f.header);
        doc->SetUndoRecording(false);
    }
    void TearDown() override { RemoveAllLinkedMidiDocs(); }

    // A link in `layout`'s track (with its measure link in track 0 for staff 0); its id.
    std::uint16_t add(int layout, int page, int system, int tick, int staff = 0, int offset = 0) {
        store::ScoreLinkEvent ev;
        ev.page = page;
        ev.system = system;
        ev.tick = tick;
        ev.partStaffRef = layout;
        ev.staffIndex = staff;
        ev.recordOffset = offset;
        const std::uint16_t id = InsertScoreLinkEvent(*f.ctx, ev);
        EXPECT_NE(id, 0);
        return id;
    }
    CScoreLinkEvent* link(std::uint16_t id, int layout = 0) { return FindScoreLink(*f.ctx, 0, layout, id); }
    // kChain in `layout`'s track, with or without the measure lengths a creation gives; a
    // control change in every measure, as measures with notes have. Names get the layout's digit
    // after the first.
    void buildChain(bool withLengths, int layout = 0) {
        for (const ChainLink& c : kChain) {
            const std::string name = c.name + (layout ? std::to_string(layout) : std::string());
            const std::uint16_t id = add(layout, c.page, c.system, c.tick);
            ids[name] = id;
            if (withLengths && c.startsMeasure) link(id, layout)->m_measureLength = 384;
            names[{layout, id}] = c.name;
            if (c.startsMeasure) InsertDynamicController(*f.ctx, 0, layout, id, 0, 0, 90, 10, -1);
        }
    }
    std::string nameOf(int layout, std::uint16_t id) {
        return id == 0 ? "-" : names.count({layout, id}) ? names[{layout, id}] : "?";
    }

    ScoreFixture f;
    midi::CMidDoc* doc = nullptr;
    std::map<std::string, std::uint16_t> ids;
    std::map<std::pair<int, int>, std::string> names;
};

TEST_F(LinkChain, NeighbouringMeasuresStepOverTheEndsThatShareATick) {
    struct Case {
        const char* from;
        const char* next;      // FindNextMeasureLink
        const char* forward;   // FindForwardLink
        const char* backward;  // FindBackwardLink
    };
    const Case cases[] = {
        {"b0", "b0", "b1", "-"},
        {"b1", "b1", "b2", "b0"},  // the system's end and the next begin are one place
        {"e0", "b2", "b3", "b1"},
        {"b2", "b2", "b3", "b1"},
        {"e1", "b3", "b4", "b2"},  // over the page head
        {"b3", "b3", "b4", "b2"},
        {"b4", "b4", "-", "b3"},   // the last measure: nothing after it
        {"e2", "-", "-", "b4"},    // the chain ends: the searches stop there
    };
    // Links made before a creation gave them measure lengths (layout 1) are found the same way.
    build();
    buildChain(true, 0);
    buildChain(false, 1);
    for (const int layout : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.from) + " in layout " + std::to_string(layout));
            const std::uint16_t from = ids[c.from + (layout ? std::to_string(layout) : std::string())];
            EXPECT_EQ(nameOf(layout, FindNextMeasureLink(*f.ctx, 0, layout, from)), c.next);
            EXPECT_EQ(nameOf(layout, FindForwardLink(*f.ctx, 0, layout, from)), c.forward);
            EXPECT_EQ(nameOf(layout, FindBackwardLink(*f.ctx, 0, layout, from)), c.backward);
        }
    }
    EXPECT_EQ(FindForwardLink(*f.ctx, 0, 0, 0), 0);
    EXPECT_EQ(FindNextMeasureLink(nullptr), nullptr);
    EXPECT_EQ(FindBackwardLink(nullptr), nullptr);
}

// A grace note of the next measure that sounds before its bar line is timed from this measure
// but hangs under the next measure's link, so it moves with that measure.
TEST_F(LinkChain, AGraceNoteOfTheNextMeasureHangsUnderThatMeasuresLink) {
    build();
    buildChain(true);
    struct Case {
        const char* start;
        const char* end;
        const char* parent;
    };
    const Case cases[] = {
        {"b0", "b1", "b1"},
        {"b1", "e0", "b2"},  // over the system's end
        {"b2", "e1", "b3"},  // and the page's
        {"b4", "e2", "e2"},  // no measure follows: it stays with the staff's end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        NoteEmission n;
        n.key = 62;
        n.offset = 380;
        n.duration = 4;
        n.nextMeasure = true;
        const midi::CMidiNote* on = InsertNoteEvent(*f.ctx, 0, 0, ids[c.start], ids[c.end], n);
        ASSERT_NE(on, nullptr);
        EXPECT_EQ(nameOf(0, static_cast<std::uint16_t>(on->GetParent()->GetKey())), c.parent);
        EXPECT_EQ(on->GetOwnTime(), link(ids[c.start])->GetStart() + 380);
    }
}

TEST_F(LinkChain, NextMeasureSignatureIsThatOfTheMeasureAfterTheLink) {
    build();
    buildChain(true);
    // 3/4 from b2 on, 6/8 from b4.
    for (const char* n : {"b2", "e1", "b3"}) link(ids[n])->m_numerator = 3;
    link(ids["b4"])->m_numerator = 6;
    link(ids["b4"])->m_power = 3;
    struct Case {
        const char* from;
        int numerator, power, tick;  // numerator 0: none
    };
    const Case cases[] = {
        {"b0", 4, 2, 384}, {"b1", 3, 2, 768}, {"e0", 3, 2, 1152}, {"b3", 6, 3, 1536}, {"b4", 0, 0, 0}, {"e2", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        int numerator = -1, power = -1;
        std::int32_t tick = -1;
        const int found = ReadNextMeasureSignature(*f.ctx, 0, 0, ids[c.from], numerator, power, tick);
        EXPECT_EQ(found, c.numerator != 0 ? 1 : 0);
        if (!found) {
            EXPECT_EQ(numerator, -1);  // left as it was
            continue;
        }
        EXPECT_EQ(numerator, c.numerator);
        EXPECT_EQ(power, c.power);
        EXPECT_EQ(tick, c.tick);
    }
}

TEST_F(LinkChain, GraceFlagsReachTheLinksAtTheirTickAndLeaveTheRestOfTheState) {
    build();
    buildChain(true);
    for (const ChainLink& c : kChain) link(ids[c.name])->m_state = 0x22;  // bass clef, dynamics changed
    // Grace bits of b1 e0 b2 e1 after each step.
    struct Step {
        const char* link;
        int bits;
        bool on;
        int before;
        const char* after;
    };
    const Step steps[] = {
        {"e0", 0x80, true, 0x00, "00 80 80 00"},   // a staff's end and the next begin together
        {"b1", 0x40, true, 0x00, "40 80 80 00"},   // a bar line alone
        {"b2", 0x40, true, 0x80, "40 c0 c0 00"},
        {"b2", 0x80, false, 0xC0, "40 40 40 00"},
        {"b1", 0x3F, true, 0x40, "40 40 40 00"},   // only the grace bits are its to set
        {"e1", 0xC0, true, 0x00, "40 40 40 c0"},   // and the system on the next page
    };
    auto gracePattern = [&] {
        std::string s;
        for (const char* n : {"b1", "e0", "b2", "e1"}) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%02x", GetGraceFlag(*f.ctx, 0, 0, ids[n]));
            s += (s.empty() ? "" : " ") + std::string(buf);
        }
        return s;
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(std::string(st.link) + " " + std::to_string(st.bits));
        EXPECT_EQ(SetGraceFlag(*f.ctx, 0, 0, ids[st.link], st.bits, st.on), st.before);
        EXPECT_EQ(gracePattern(), st.after);
    }
    EXPECT_EQ(GetGraceFlag(*f.ctx, 0, 0, ids["b3"]), 0xC0);
    EXPECT_EQ(GetGraceFlag(*f.ctx, 0, 0, ids["b4"]), 0);
    for (const ChainLink& c : kChain) EXPECT_EQ(link(ids[c.name])->m_state & 0x3F, 0x22) << c.name;
    EXPECT_EQ(SetGraceFlag(*f.ctx, 0, 0, 0, 0x40, true), -1);
    EXPECT_EQ(GetGraceFlag(*f.ctx, 0, 0, 0), 0);
}

TEST_F(LinkChain, VoiceSpansClearTheCrossingBitsWhileTheyLast) {
    struct Case {
        const char* marked;  // the links with the bit, by chain position
        int from;
        int cleared;
        const char* left;
    };
    const Case cases[] = {
        {"01101000", 1, 2, "00001000"},
        {"01101000", 0, 0, "01101000"},  // the link itself has none: nothing to follow
        {"01101000", 4, 1, "01100000"},
        {"00000011", 6, 2, "00000000"},  // up to the chain's end and no further
        {"11111111", 0, 8, "00000000"},
    };
    build();
    buildChain(true);
    std::vector<CScoreLinkEvent*> chain;
    for (const ChainLink& c : kChain) chain.push_back(link(ids[c.name]));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.marked) + " from " + std::to_string(c.from));
        // Bits 0 and 1 stand for the byte's other bits, which must stay.
        for (std::size_t i = 0; i < chain.size(); ++i) chain[i]->m_legatoByte = c.marked[i] == '1' ? 0x0B : 0x03;
        EXPECT_EQ(ApplyVoiceSpans(*f.ctx, 0, 0, ids[kChain[c.from].name]), c.cleared);
        std::string left;
        for (CScoreLinkEvent* l : chain) {
            left += (l->m_legatoByte & CScoreLinkEvent::kLegatoCrossing) ? '1' : '0';
            EXPECT_EQ(l->m_legatoByte & 0x03, 0x03);
        }
        EXPECT_EQ(left, c.left);
    }
    EXPECT_EQ(ApplyVoiceSpans(*f.ctx, 0, 0, 0), 0);
}

TEST_F(LinkChain, MeasureStateRoundTripsAndTheFirstStaffPassesSignsToItsMeasureLink) {
    build();
    const std::uint16_t first = add(0, 0, 0, 0, 0);
    const std::uint16_t bar = add(0, 0, 0, 384, 0);
    const std::uint16_t lower = add(1, 0, 0, 384, 1);
    midi::CMidiTrack* track0 = doc->GetSequence().GetTrack(0);
    auto measureLinkAt = [&](std::int32_t tick) {
        for (CScoreLinkEvent* l = AsScoreLinkEvent(track0->GetFirstLink()); l; l = l->GetNextLink())
            if (l->GetStart() == tick) return l;
        return static_cast<CScoreLinkEvent*>(nullptr);
    };
    ASSERT_NE(measureLinkAt(384), nullptr);
    link(bar)->m_state |= 0x10;       // a state bit the measure state does not hold
    link(bar)->m_legatoByte = 0x05;   // nor these

    MeasureState s;
    s.clef = 4;
    s.dynamicsChanged = true;
    s.graceFlags = 0x80;
    s.hairpinVoices = 0x5;
    s.key = -3;
    s.numerator = 6;
    s.power = 3;
    s.staffTable = 0x03020100;
    s.slurDepth = {1, 0, 2, 0};
    s.slurLegato[5] = 90;
    s.trillVoices = 0x2;
    s.legatoCrossing = true;
    s.trillAccidental = {0, 1, 0, 0};
    s.trillSetting = {0, 7, 0, 0};
    s.trillRemaining = {0, 300, 0, 0};
    s.trillPhase = {0, 1, 0, 0};
    s.ottava = 0x0C;
    ASSERT_EQ(WriteMeasureState(*f.ctx, 0, 0, bar, s), 1);
    MeasureState r;
    ASSERT_TRUE(ReadMeasureState(*f.ctx, 0, 0, bar, r));
    EXPECT_EQ(r.clef, 4);
    EXPECT_TRUE(r.dynamicsChanged);
    EXPECT_EQ(r.graceFlags, 0x80);
    EXPECT_EQ(r.hairpinVoices, 0x5);
    EXPECT_EQ(r.key, -3);
    EXPECT_EQ(r.numerator, 6);
    EXPECT_EQ(r.power, 3);
    EXPECT_EQ(r.staffTable, 0x03020100u);
    EXPECT_EQ(r.slurDepth, s.slurDepth);
    EXPECT_EQ(r.slurLegato, s.slurLegato);
    EXPECT_EQ(r.trillVoices, 0x2);
    EXPECT_TRUE(r.legatoCrossing);
    EXPECT_EQ(r.trillAccidental, s.trillAccidental);
    EXPECT_EQ(r.trillSetting, s.trillSetting);
    EXPECT_EQ(r.trillRemaining, s.trillRemaining);
    EXPECT_EQ(r.trillPhase, s.trillPhase);
    EXPECT_EQ(r.ottava, 0x0C);
    EXPECT_EQ(link(bar)->m_state, 0x10 | 0x80 | 0x20 | 4);
    EXPECT_EQ(link(bar)->m_legatoByte, 0x0D);
    // The measure link takes the signs, not the spans.
    const CScoreLinkEvent* measure = measureLinkAt(384);
    EXPECT_EQ(measure->GetClef(), 4);
    EXPECT_EQ(measure->m_keySignature, -3);
    EXPECT_EQ(measure->m_numerator, 6);
    EXPECT_EQ(measure->m_power, 3);
    EXPECT_EQ(measure->m_slurDepth[0], 0);
    EXPECT_EQ(measure->m_ottava, 0);
    EXPECT_EQ(measureLinkAt(0)->m_numerator, 4);

    // A lower staff's link has no measure link: track 0 stays as it is.
    MeasureState other = s;
    other.clef = 2;
    other.key = 5;
    ASSERT_EQ(WriteMeasureState(*f.ctx, 0, 1, lower, other), 1);
    EXPECT_EQ(measure->GetClef(), 4);
    EXPECT_EQ(measure->m_keySignature, -3);

    // Trills at the measure's end and the staff table go in on their own.
    VoiceTrillState trills;
    trills.accidental = {2, 0, 0, 1};
    trills.setting = {3, 0, 0, 4};
    trills.remaining = {96, 0, 0, 1000};
    trills.phase = {1, 0, 0, 0};
    ASSERT_EQ(StoreVoiceState(*f.ctx, 0, 0, first, trills), 1);
    ASSERT_EQ(SetLinkStaffTable(*f.ctx, 0, 0, first, 0x01010000), 1);
    ASSERT_TRUE(ReadMeasureState(*f.ctx, 0, 0, first, r));
    EXPECT_EQ(r.trillAccidental, trills.accidental);
    EXPECT_EQ(r.trillSetting, trills.setting);
    EXPECT_EQ(r.trillRemaining, trills.remaining);
    EXPECT_EQ(r.trillPhase, trills.phase);
    EXPECT_EQ(r.staffTable, 0x01010000u);
    EXPECT_EQ(r.clef, 1);  // the rest as it was
    // Without the link nothing is read or written.
    EXPECT_FALSE(ReadMeasureState(*f.ctx, 0, 0, 0, r));
    EXPECT_EQ(WriteMeasureState(*f.ctx, 0, 0, 0, s), 0);
    EXPECT_EQ(StoreVoiceState(*f.ctx, 0, 0, 0, trills), 0);
    EXPECT_EQ(SetLinkStaffTable(*f.ctx, 0, 0, 0, 1), 0);
}

TEST_F(LinkChain, StateAtATickIsThatOfTheLastLinkStartedByThen) {
    build();
    // Staff layout 1 over three pages; the clef and key change at each link.
    struct At {
        int page, system, tick, clef, key;
    };
    const At links[] = {{0, 0, 96, 1, 0}, {0, 0, 480, 2, -1}, {0, 1, 864, 2, -1},
                        {1, 0, 864, 3, 2},  {2, 0, 2000, 4, -7}};
    for (const At& a : links) {
        const std::uint16_t id = add(1, a.page, a.system, a.tick, 1);
        MeasureState s;
        ASSERT_TRUE(ReadMeasureState(*f.ctx, 0, 1, id, s));
        s.clef = a.clef;
        s.key = a.key;
        WriteMeasureState(*f.ctx, 0, 1, id, s);
    }
    struct Case {
        int tick, clef, key;  // clef 0: none in force
    };
    const Case cases[] = {{0, 0, 0},     {95, 0, 0},     {96, 1, 0},     {479, 1, 0},  {480, 2, -1},
                          {864, 3, 2},   {1999, 3, 2},   {2000, 4, -7},  {99999, 4, -7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tick);
        int clef = -1, key = -99;
        const int found = FindStateAtTick(*f.ctx, 0, 1, c.tick, clef, key);
        EXPECT_EQ(found, c.clef != 0 ? 1 : 0);
        if (!found) continue;
        EXPECT_EQ(clef, c.clef);
        EXPECT_EQ(key, c.key);
    }
}

TEST_F(LinkChain, RecordOffsetsMoveWithTheLinksAfterThemOnTheirSystem) {
    build();
    const std::uint16_t a = add(0, 0, 0, 0, 0, 10);
    const std::uint16_t b = add(0, 0, 0, 384, 0, 200);
    const std::uint16_t c = add(0, 0, 0, 768, 0, 400);
    const std::uint16_t d = add(0, 0, 1, 768, 0, 10);
    struct Case {
        std::uint16_t link;
        int offset;
        int change;
        std::vector<int> offsets;  // a b c d
    };
    const Case cases[] = {
        {b, 230, 30, {10, 230, 430, 10}},
        {b, 230, 0, {10, 230, 430, 10}},
        {a, 0, -10, {0, 220, 420, 10}},   // the next system keeps its own
        {c, 400, -20, {0, 220, 400, 10}},
        {d, 40, 30, {0, 220, 400, 40}},
        {0, 99, 0, {0, 220, 400, 40}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.link) + " to " + std::to_string(k.offset));
        EXPECT_EQ(SetLinkRecordOffset(*f.ctx, 0, 0, k.link, k.offset), k.change);
        std::vector<int> offsets;
        for (std::uint16_t id : {a, b, c, d}) {
            LinkPosition where;
            ASSERT_TRUE(GetLinkPosition(*f.ctx, 0, 0, id, where));
            offsets.push_back(where.recordOffset);
        }
        EXPECT_EQ(offsets, k.offsets);
    }
}

// A score of two pages of two systems of two staves, two measures a staff, made by a whole
// creation: the link id in every staff-begin, bar-line and staff-end record leads back to the
// record and carries the part entries of its staff's voices, and the searches along the chain find
// the records of the measures around it.
TEST(LinkChainOfAScore, EveryLinkLeadsToItsRecordAndItsNeighbouringMeasures) {
    ScoreFixture f;
    f.build(1, 2, 2, 2);
    // Four part entries; the staves give their voices different ones.
    f.ctx->partTable().setCount(4);
    const std::uint8_t voiceParts[2][4] = {{0, 1, 2, 3}, {3, 3, 1, 0}};
    const std::uint32_t staffTables[2] = {0x03020100, 0x00010303};
    f.selectStaff(store::kEditRow, 0, 0, 0, 0);
    for (int st = 0; st < 2; ++st)
        for (int v = 0; v < 4; ++v)
            store::CurrentScorePartBlock(*f.ctx, store::kEditRow).staffLayout().entry(st).setVoicePart(v, voiceParts[st][v]);
    for (int page = 0; page < 2; ++page)
        for (int sy = 0; sy < 2; ++sy)
            for (int st = 0; st < 2; ++st) {
                f.selectStaff(store::kEditRow, 0, page, sy, st);
                for (int m = 0; m < 2; ++m) {
                    for (int c = 0; c < 2; ++c)
                        f.addColumn(store::kEditRow, 300 + m * 600 + c * 200,
                                    {TestStem{store::StemRec::kUp, {0, 40, 8, 60}, {120 + c}, 4}});
                    if (m == 0) {
                        const int bar =
                            f.insertAt(store::kEditRow, 300 + 500, store::RecordTypeIndexOfTag(store::tagWord("barl")));
                        store::BarLineRec(f.staff(store::kEditRow).record(bar)).setStyle(1);
                    }
                }
            }
    ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);

    // Per staff, its linked records in score order: (tag, link id).
    struct Linked {
        std::string tag;
        std::uint16_t id;
    };
    for (int st = 0; st < 2; ++st) {
        std::vector<Linked> records;
        for (int page = 0; page < 2; ++page)
            for (int sy = 0; sy < 2; ++sy) {
                f.selectStaff(store::kEditRow, 0, page, sy, st);
                store::StaffBlockRef b = f.staff(store::kEditRow);
                const std::uint8_t* area = store::StaffRecordArea(*f.ctx, store::kEditRow);
                // The stream opens with its 'sbeg'; each step passes one record.
                std::vector<std::uint8_t*> stream{b.record(0)};
                for (int off = 0; std::uint8_t* r = store::StepRecordInBlock(b, off);) stream.push_back(r);
                for (std::uint8_t* r : stream) {
                    const store::TagWord tag = store::loadTag(r);
                    const bool linked =
                        tag == store::tagWord("barl") || tag == store::tagWord("sbeg") || tag == store::tagWord("send");
                    if (!linked) continue;
                    const std::uint16_t id = store::loadU16(r + 16);
                    const std::string name = tag == store::tagWord("barl") ? "barl" : tag == store::tagWord("sbeg") ? "sbeg" : "send";
                    records.push_back({name, id});
                    LinkPosition where;
                    ASSERT_TRUE(GetLinkPosition(*f.ctx, 0, st, id, where)) << name;
                    EXPECT_EQ(where.scorePart, 0);
                    EXPECT_EQ(where.page, page);
                    EXPECT_EQ(where.system, sy);
                    EXPECT_EQ(where.staff, st);
                    EXPECT_EQ(where.recordOffset, r - area);
                    MeasureState state;
                    ASSERT_TRUE(ReadMeasureState(*f.ctx, 0, st, id, state));
                    EXPECT_EQ(state.staffTable, staffTables[st]) << name;
                }
            }
        ASSERT_EQ(records.size(), 4u * 3u);
        // The measures start at every 'sbeg' and 'barl'; each search answers the neighbouring one.
        std::vector<std::size_t> starts;
        for (std::size_t i = 0; i < records.size(); ++i)
            if (records[i].tag != "send") starts.push_back(i);
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const Linked& at = records[starts[k]];
            SCOPED_TRACE("staff " + std::to_string(st) + " measure " + std::to_string(k));
            EXPECT_EQ(FindNextMeasureLink(*f.ctx, 0, st, at.id), at.id);
            EXPECT_EQ(FindForwardLink(*f.ctx, 0, st, at.id), k + 1 < starts.size() ? records[starts[k + 1]].id : 0);
            EXPECT_EQ(FindBackwardLink(*f.ctx, 0, st, at.id), k > 0 ? records[starts[k - 1]].id : 0);
        }
        // A system's end hands on to the next system's begin; the last one to nothing.
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].tag != "send") continue;
            EXPECT_EQ(FindNextMeasureLink(*f.ctx, 0, st, records[i].id), i + 1 < records.size() ? records[i + 1].id : 0);
        }
    }
    RemoveAllLinkedMidiDocs();
}

}  // namespace
}  // namespace conversion
