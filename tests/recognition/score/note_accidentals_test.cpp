// Accidentals in front of note heads reach the notes of the score: a page drawn with the music font
// (treble clef, quarter notes and chords with up stems, some with a sharp or flat before a head) is analysed
// and written, and each 'not~' record then carries the accidental drawn before its head, and none
// where there was none: not the flag or the dot of the note before. The MIDI of the score plays an accidental on to the later
// notes of its step in the measure, and no further than the bar line.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <utility>

#include "../music_font_test.h"
#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "imaging/bilevel_page.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/midi_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_track.h"
#include "model/music_font.h"
#include "model/score_model.h"
#include "recognition/drawn_page.h"
#include "recognition/score/page_driver.h"
#include "recognition/score/recognition_batch.h"
#include "recognition/signs/signatures/key_signature.h"
#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/score_tree.h"
#include "store/stream_steps.h"

namespace recognition::score {
namespace {

using page::test_pages::DrawnPage;
using page::test_pages::StaveDrawing;
using store::NoteRec;

constexpr int kGlyphTreble = 24, kGlyphHead = 13, kGlyphFlagUp = 14;
constexpr int kGlyphSharp = 31, kGlyphFlat = 35, kGlyphNatural = 39;
constexpr int kSpacing = 20, kLeft = 100, kRight = 1300, kTop = 200;

using NoteAccidentals = test_fonts::MusicFontTest;

// One note of the drawing, or a bar line (`bar` set) `gap` spacings after what came before.
struct Item {
    int step = 0;       // 128 the bottom line
    int glyph = 0;      // the accidental drawn before the head; 0: none
    double gap = 3.0;   // spacings from the previous item's right edge to this one's left
    bool flag = false;  // an eighth flag on the stem
    bool dot = false;   // an augmentation dot after the head
    bool bar = false;
    // More heads on the same stem, each with its accidental (0: none) and the column, counted
    // leftwards from the head, that accidental stands in.
    struct Extra {
        int step, glyph, column;
    };
    std::vector<Extra> chord = {};
    int column = 0;  // the column of this item's own accidental
};

struct Drawing {
    int key = 0;  // sharps after the clef
    std::vector<Item> items;
    int flats = 0;  // flats after the clef (no sharps then)
    std::vector<std::pair<int, int>> alterations;  // glyph and step of accidentals after the key's run
};

imaging::RasterImage drawPage(const Drawing& d) {
    const int width = 1400, height = 500, s = kSpacing, H = 4 * s;
    StaveDrawing stave{kLeft, kRight, double(kTop), s, 2, 0, {}};
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const model::MusicFont& font = model::ConfiguredMusicFont();
    const auto lineY = [&](int k) { return stave.lineY(k, kLeft); };
    const std::array<int, 5> lines{int(lineY(0)), int(lineY(1)), int(lineY(2)), int(lineY(3)), int(lineY(4))};
    // A glyph with its black box's left edge at x and its origin at y.
    auto draw = [&](int code, double x, double y) {
        const QPainterPath& path = font.glyphPath(code);
        QTransform t;
        t.translate(x - path.boundingRect().left() * H, y);
        t.scale(H, H);
        const QPainterPath placed = t.map(path);
        painter.fillPath(placed, Qt::black);
        return placed.boundingRect();
    };
    double x = draw(kGlyphTreble, kLeft + 0.8 * s, lineY(3)).right() + 0.6 * s;
    if (d.key || d.flats) {
        const signs::StepTable steps = *signs::accidentalSteps(1, d.flats > 0);
        for (int i = 0; i < std::max(d.key, d.flats); ++i)
            x = draw(d.flats ? kGlyphFlat : kGlyphSharp, x, signs::stepY(lines, steps[std::size_t(i)])).right() + 0.25 * s;
        for (const auto& [glyph, step] : d.alterations) x = draw(glyph, x, signs::stepY(lines, step)).right() + 0.25 * s;
    } else {
        x += 2 * s;
    }
    std::vector<int> bars{kLeft, kRight - 3};
    for (const Item& it : d.items) {
        x += it.gap * s;
        if (it.bar) {
            bars.push_back(int(x));
            x += 3;
            continue;
        }
        const double y = signs::stepY(lines, it.step);
        if (!it.chord.empty()) {
            // Stacked accidentals: columns as wide as the widest accidental and a sixth of a
            // spacing apart, the first a fifth of a spacing before the heads, each accidental at
            // the right of its column.
            int columns = it.glyph ? it.column + 1 : 0;
            double widest = it.glyph ? font.glyphPath(it.glyph).boundingRect().width() * H : 0;
            for (const Item::Extra& e : it.chord)
                if (e.glyph) {
                    columns = std::max(columns, e.column + 1);
                    widest = std::max(widest, font.glyphPath(e.glyph).boundingRect().width() * H);
                }
            const double pitch = widest + s / 6.0, headsLeft = x + columns * pitch + 0.2 * s;
            auto place = [&](int glyph, int column, int step) {
                if (!glyph) return;
                const double w = font.glyphPath(glyph).boundingRect().width() * H;
                draw(glyph, headsLeft - 0.2 * s - column * pitch - w, signs::stepY(lines, step));
            };
            place(it.glyph, it.column, it.step);
            for (const Item::Extra& e : it.chord) place(e.glyph, e.column, e.step);
            x = headsLeft;
        } else if (it.glyph) {
            x = draw(it.glyph, x, y).right() + 0.25 * s;
        }
        const QRectF head = draw(kGlyphHead, x, y);
        double top = head.center().y();
        const double w = std::max(2, s / 8);
        // The heads of an up stem stand left of it, but the upper head of a second stands right
        // of it (the extra heads are given from the lowest up).
        int lastLeft = it.step;
        for (const Item::Extra& e : it.chord) {
            const bool offSide = e.step == lastLeft + 1;
            if (!offSide) lastLeft = e.step;
            top = std::min(top, draw(kGlyphHead, offSide ? head.right() - w : x, signs::stepY(lines, e.step)).center().y());
        }
        const QRectF stem(head.right() - w, top - 3.5 * s, w, head.center().y() - top + 3.5 * s);
        painter.fillRect(stem, Qt::black);
        x = head.right();
        if (it.flag) x = std::max(x, draw(kGlyphFlagUp, stem.left(), stem.top()).right());
        if (it.dot) {
            // In the space: a dot on a line moves up into the space above.
            const double dy = it.step % 2 == 0 ? -0.5 * s : 0;
            painter.setBrush(Qt::black);
            painter.drawEllipse(QPointF(head.right() + 0.5 * s, y + dy), 0.22 * s, 0.22 * s);
            x = head.right() + 0.72 * s;
        }
    }
    painter.end();
    DrawnPage page(width, height, 300);
    for (int y = 0; y < height; ++y)
        for (int xx = 0; xx < width; ++xx)
            if (image.pixelColor(xx, y).value() < 128) page.set(xx, y);
    stave.draw(page);
    for (int b : bars) page::test_pages::drawVertical(page, b, kTop, kTop + 4 * s + 2, 3);

    imaging::RasterImage raster = imaging::NewBilevelImage(height, width);
    imaging::SetBilevelPolarity(raster, imaging::PagePolarity::BlackIsOne);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = raster.GetRow(y);
        std::fill(row, row + raster.GetStride(), std::uint8_t(0));
        std::copy_n(page.bits().data() + std::size_t(y) * std::size_t(page.stride()),
                    std::min(raster.GetStride(), page.stride()), row);
    }
    raster.SetXDpi(300);
    raster.SetYDpi(300);
    return raster;
}

struct ReadNote {
    int step = 0;
    int accidental = 0;
    bool operator==(const ReadNote&) const = default;
};

void PrintTo(const ReadNote& n, std::ostream* os) { *os << "{" << n.step << ", 0x" << std::hex << n.accidental << std::dec << "}"; }

struct ReadPage {
    std::vector<ReadNote> notes;  // left to right
    std::vector<int> keys;        // the MIDI keys, in time order
};

ReadPage recognise(const Drawing& d) {
    ReadPage out;
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = store::InitNewScore(header);
    {
        model::ScoreModel engine(header, ctx);
        PageAnalysis a = analysePageImage(drawPage(d));
        EXPECT_EQ(a.report.outcome, PageOutcome::Recognized) << a.report.detail;
        EXPECT_EQ(a.staves.count(), 1);
        if (a.report.outcome == PageOutcome::Recognized && writeAnalysedPage(engine, a, nullRecognitionHooks(), true, {}, {})) {
            using store::kEditRow;
            if (engine.SelectRowPart(kEditRow, 0) == store::kLevelScorePart &&
                engine.SelectRowPage(kEditRow, 0) == store::kLevelPage &&
                engine.SelectRowSystem(kEditRow, 0) == store::kLevelSystem &&
                engine.SelectRowStaff(kEditRow, 0) == store::kLevelStaff) {
                const store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, kEditRow);
                for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
                    std::uint8_t* r = b.record(off);
                    if (store::loadTag(r) != store::tagWord("not~")) continue;
                    const NoteRec n(r);
                    out.notes.push_back({n.step(), n.accidentalCode()});
                }
            }
            if (conversion::CreateLinkedMidiDoc(header, ctx) && conversion::CreateMidiOfScore(*ctx)) {
                const midi::CMidiSequence& seq = conversion::FindLinkedMidiDoc(ctx, header)->GetSequence();
                for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t)) {
                    const midi::CMidiTrack* track = seq.GetTrack(t);
                    const midi::CEventList& list = track->GetEvents();
                    for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k))
                        if (const midi::CMidiEvent* e = track->GetEventAt(k); e->IsNoteOn()) out.keys.push_back(e->GetNoteKey());
                }
            }
            conversion::RemoveLinkedMidiDoc(header);
        }
    }
    store::DestroyScoreHeader(header);
    store::SetWorkingResolution(300);
    return out;
}

constexpr int kNone = 0;
constexpr int kSharp = NoteRec::kSharp, kFlat = NoteRec::kFlat, kNatural = NoteRec::kNatural;

TEST_F(NoteAccidentals, EachAccidentalIsReadBeforeItsHeadAndCarriesThroughTheMeasure) {
    // F4 sharp, F4, B4 flat, C5, G4 | F4, B4: steps on spaces and lines.
    Drawing d;
    d.items = {{129, kGlyphSharp}, {129}, {132, kGlyphFlat}, {133}, {130},
               {0, 0, 2.0, false, false, true}, {129, 0, 2.0}, {132}};
    const ReadPage r = recognise(d);
    const std::vector<ReadNote> expected{{129, kSharp}, {129, kNone}, {132, kFlat}, {133, kNone},
                                         {130, kNone},  {129, kNone}, {132, kNone}};
    EXPECT_EQ(r.notes, expected);
    // The sharp and the flat hold to the measure's end; the bar line ends them.
    EXPECT_EQ(r.keys, (std::vector<int>{66, 66, 70, 72, 67, 65, 71}));
}

// Every accidental on every line and space of the stave: a sharp or natural centred on a line
// reads its strokes crossed by that line, one centred in a space has the lines at its bars.
TEST_F(NoteAccidentals, SharpsAndNaturalsAreReadOnEveryStep) {
    for (const int glyph : {kGlyphSharp, kGlyphNatural}) {
        SCOPED_TRACE(glyph == kGlyphSharp ? "sharps" : "naturals");
        Drawing d;
        std::vector<ReadNote> expected;
        for (int step = 128; step <= 136; ++step) {
            d.items.push_back({step, glyph});
            expected.push_back({step, glyph == kGlyphSharp ? kSharp : kNatural});
        }
        EXPECT_EQ(recognise(d).notes, expected);
    }
}

// A natural cancels the sharp before it in the measure: G4 sharp, G4 natural, G4 plays 68 67 67.
TEST_F(NoteAccidentals, ANaturalCancelsAnEarlierSharpInTheMeasure) {
    Drawing d;
    d.items = {{130, kGlyphSharp}, {130, kGlyphNatural}, {130}};
    const ReadPage r = recognise(d);
    EXPECT_EQ(r.notes, (std::vector<ReadNote>{{130, kSharp}, {130, kNatural}, {130, kNone}}));
    EXPECT_EQ(r.keys, (std::vector<int>{68, 67, 67}));
}

// A natural printed before a sharp (a courtesy cancelling the sharp of a tie or another octave):
// the head reads the sharp next to it. Once the sharp is masked, the natural further out stands
// free before the head, and reading the accidentals again must not make it the note's.
TEST_F(NoteAccidentals, ANaturalBeforeTheSharpOfAHeadLeavesItSharp) {
    for (const int step : {136, 133}) {
        SCOPED_TRACE(step);
        Drawing d;
        Item sharp{step, kGlyphSharp};
        sharp.chord = {{step, kGlyphNatural, 1}};
        d.items = {{step - 4}, sharp};
        EXPECT_EQ(recognise(d).notes, (std::vector<ReadNote>{{step - 4, kNone}, {step, kSharp}}));
    }
}

// The key signature's last sharp close before the first head is the key's, not the note's.
TEST_F(NoteAccidentals, TheKeySignatureIsNoAccidentalOfTheFirstNote) {
    for (const int key : {1, 2, 3}) {
        SCOPED_TRACE(key);
        const signs::StepTable steps = *signs::accidentalSteps(1, false);
        const int last = steps[std::size_t(key - 1)];
        Drawing d{key, {{last, 0, 0.4}, {last - 2}, {last}}};
        std::vector<ReadNote> expected;
        for (const Item& it : d.items) expected.push_back({it.step, kNone});
        EXPECT_EQ(recognise(d).notes, expected);
    }
}

// A key of two flats and F sharp (F4 drawn in the lowest space) is stored as two flats; every F
// after it, in any octave, gets the sharp as its own accidental unless an accidental of its own
// or an earlier one on its step in the measure says otherwise; the same for a key of F sharp and
// B flat. A sharp right before the first head is that note's, not the key's.
TEST_F(NoteAccidentals, AKeyOfFlatsAndASharpAltersTheNotesOfTheSharpsLetter) {
    struct Case {
        const char* name;
        Drawing d;
        std::vector<ReadNote> notes;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"flats and F sharp",
         {0, {{129, 0, 2.0}, {136}, {132}, {129, kGlyphNatural}, {129}, {0, 0, 2.0, false, false, true}, {129, 0, 2.0}}, 2,
          {{kGlyphSharp, 129}}},
         {{129, kSharp}, {136, kSharp}, {132, kNone}, {129, kNatural}, {129, kNone}, {129, kSharp}},
         {66, 78, 70, 65, 65, 66}},
        {"a sharp and B flat",
         {1, {{132, 0, 2.0}, {136}, {125}}, 0, {{kGlyphFlat, 132}}},
         {{132, kFlat}, {136, kNone}, {125, kFlat}},
         {70, 78, 58}},
        {"flats, then the first note's sharp",
         {0, {{129, kGlyphSharp, 0.6}, {129}, {0, 0, 2.0, false, false, true}, {129, 0, 2.0}}, 2, {}},
         {{129, kSharp}, {129, kNone}, {129, kNone}},
         {66, 66, 65}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadPage r = recognise(c.d);
        EXPECT_EQ(r.notes, c.notes);
        EXPECT_EQ(r.keys, c.keys);
    }
}

// An accidental set close after a bar line: the bar line is the tallest stroke left of the head,
// and the accidental's search must start right of it.
TEST_F(NoteAccidentals, AnAccidentalRightAfterABarLineIsRead) {
    const Item bar{0, 0, 2.0, false, false, true};
    for (const double gap : {0.3, 0.6}) {
        SCOPED_TRACE(gap);
        Drawing d;
        d.items = {{130}, bar, {132, kGlyphFlat, gap}, bar, {129, kGlyphSharp, gap}, bar, {134, kGlyphFlat, gap},
                   bar, {131, kGlyphNatural, gap}};
        EXPECT_EQ(recognise(d).notes,
                  (std::vector<ReadNote>{{130, kNone}, {132, kFlat}, {129, kSharp}, {134, kFlat}, {131, kNatural}}));
    }
}

// Chords: accidentals stacked in columns before the heads (the highest nearest the heads, each
// lower one a column further left), mixed kinds, and the heads of seconds and octaves, the upper
// head of a second standing right of the up stem. Notes are read from the top of each chord down.
TEST_F(NoteAccidentals, ChordsKeepTheirStackedAccidentalsAndEveryHead) {
    using Extra = Item::Extra;
    struct Case {
        const char* name;
        Item chord;
        std::vector<ReadNote> notes;
    };
    const Case cases[] = {
        {"two sharps a third apart", {129, kGlyphSharp, 3.0, false, false, false, {{131, kGlyphSharp, 0}}, 1},
         {{131, kSharp}, {129, kSharp}}},
        {"three sharps", {129, kGlyphSharp, 3.0, false, false, false, {{131, kGlyphSharp, 1}, {133, kGlyphSharp, 0}}, 2},
         {{133, kSharp}, {131, kSharp}, {129, kSharp}}},
        {"five flats",
         {127, kGlyphFlat, 3.0, false, false, false,
          {{129, kGlyphFlat, 3}, {131, kGlyphFlat, 2}, {133, kGlyphFlat, 1}, {135, kGlyphFlat, 0}}, 4},
         {{135, kFlat}, {133, kFlat}, {131, kFlat}, {129, kFlat}, {127, kFlat}}},
        {"a flat, a natural and a sharp",
         {129, kGlyphFlat, 3.0, false, false, false, {{131, kGlyphNatural, 1}, {133, kGlyphSharp, 0}}, 2},
         {{133, kSharp}, {131, kNatural}, {129, kFlat}}},
        {"an octave apart", {127, kGlyphFlat, 3.0, false, false, false, {Extra{134, kGlyphFlat, 0}}, 0},
         {{134, kFlat}, {127, kFlat}}},
        {"a second", {129, 0, 3.0, false, false, false, {Extra{130, 0, 0}}, 0}, {{130, kNone}, {129, kNone}}},
        {"a second with its sharps", {129, kGlyphSharp, 3.0, false, false, false, {{130, kGlyphSharp, 0}}, 1},
         {{130, kSharp}, {129, kSharp}}},
        {"a second over a third", {128, 0, 3.0, false, false, false, {{129, 0, 0}, {131, 0, 0}}, 0},
         {{131, kNone}, {129, kNone}, {128, kNone}}},
        {"a second under an octave", {130, 0, 3.0, false, false, false, {{131, 0, 0}, {137, 0, 0}}, 0},
         {{137, kNone}, {131, kNone}, {130, kNone}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing d;
        d.items = {c.chord};
        EXPECT_EQ(recognise(d).notes, c.notes);
    }
}

// What stands left of a head without being its accidental: the flag of an eighth note and the dot
// of a dotted note right before the next head.
TEST_F(NoteAccidentals, InkLeftOfAHeadThatIsNoAccidentalIsNotRead) {
    struct Case {
        const char* name;
        Drawing d;
    };
    const Case cases[] = {
        {"flag before", {0, {{130, 0, 3.0, true}, {130, 0, 0.6}, {131, 0, 3.0, true}, {129, 0, 0.6}}}},
        {"dot before", {0, {{131, 0, 3.0, false, true}, {131, 0, 0.6}, {130, 0, 3.0, false, true}, {132, 0, 0.6}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadPage r = recognise(c.d);
        std::vector<ReadNote> expected;
        for (const Item& it : c.d.items)
            if (!it.bar) expected.push_back({it.step, kNone});
        EXPECT_EQ(r.notes, expected);
    }
}

}  // namespace
}  // namespace recognition::score
