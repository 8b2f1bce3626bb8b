// Dynamic marks drawn with the program's music font below a stave, at several line spacings, read
// back by the scan of the gaps between the staves: the letter tests find each mark's letters, a
// mark is never read as another kind, and letters inside a word are not read as marks.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <optional>
#include <string>

#include "../music_font_test.h"
#include "../drawn_page.h"
#include "model/music_font.h"
#include "recognition/page/staff_lines.h"
#include "recognition/signs/dynamics/dynamics_analyser.h"
#include "recognition/signs/dynamics/letter_tests.h"

namespace recognition::signs {
namespace {

using page::test_pages::DrawnPage;
using page::test_pages::StaveDrawing;

using DrawnMarks = test_fonts::MusicFontTest;

// A page with one stave of spacing s and the letters of `mark` (the font's dynamic letters) set
// below it, their left edge at x = 10 s; `before`: a text letter 'o' drawn this many spacings left
// of the mark (0: none).
struct MarkPage {
    DrawnPage page;
    page::StaveSystemList staves;
    std::optional<page::PageRuns> runs;
    Rect box;  // the mark's ink

    MarkPage(const std::string& mark, int s, double before = 0) : page(30 * s, 14 * s, 300) {
        const int width = 30 * s, height = 14 * s;
        QImage image(width, height, QImage::Format_Grayscale8);
        image.fill(255);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const model::MusicFont& font = model::ConfiguredMusicFont();
        const double em = 4.0 * s, baseline = 10.0 * s;
        double x = 10.0 * s;
        QRectF ink;
        // "Ped" and "*" are the pedal signs, anything else the dynamic letters.
        std::vector<std::string> glyphs;
        if (mark == "Ped" || mark == "*") glyphs.push_back("pedal." + mark);
        else
            for (char c : mark) glyphs.emplace_back(1, c);
        for (const std::string& name : glyphs) {
            const QPainterPath glyph = font.namedPath(name);
            QTransform t;
            t.translate(x, baseline);
            t.scale(em, em);
            const QPainterPath placed = t.map(glyph);
            painter.fillPath(placed, Qt::black);
            ink = ink.united(placed.boundingRect());
            x += font.namedAdvance(name) * em;  // set as the engraver sets a mark
        }
        if (before > 0) {
            // A round letter of a word, as high as the mark's x-height, before the mark.
            const double r = 0.45 * s, cx = ink.left() - before * s - r;
            QPainterPath ring;
            ring.addEllipse(QPointF(cx, baseline - r - 1), r, r);
            ring.addEllipse(QPointF(cx, baseline - r - 1), r * 0.55, r * 0.7);
            ring.setFillRule(Qt::OddEvenFill);
            painter.fillPath(ring, Qt::black);
        }
        painter.end();
        for (int y = 0; y < height; ++y)
            for (int xx = 0; xx < width; ++xx)
                if (image.pixelColor(xx, y).value() < 128) page.set(xx, y);
        const StaveDrawing stave{s, width - s, double(3 * s), s, std::max(1, s / 10)};
        stave.draw(page);
        box = Rect{int(ink.left()), int(ink.top()), int(ink.right()) + 1, int(ink.bottom()) + 1};
        page::PageRunsResult built = page::buildPageRuns(page.view());
        if (built.runs) runs = std::move(built.runs);
        if (runs) staves = page::findStaffLines(*runs).staves;
    }

    // The kinds filed, by name.
    std::string read(bool pedals = false) {
        PageLocalizer localizer;
        PageMarks marks;
        scanInterStaveMarks(localizer, staves, *runs, marks, pedals);
        std::string names;
        auto add = [&](const char* name) { names += std::string(names.empty() ? "" : " ") + name; };
        const std::vector<DynamicKind>& kinds = dynamicKinds();
        for (std::size_t k = 0; k < kinds.size(); ++k)
            for (std::size_t i = 0; i < marks.dynamics[k].size(); ++i) add(kinds[k].name);
        for (std::size_t i = 0; i < marks.pedals[0].size(); ++i) add("Ped");
        for (std::size_t i = 0; i < marks.pedals[1].size(); ++i) add("*");
        return names;
    }
};

TEST_F(DrawnMarks, EachDrawnMarkIsReadAsItselfOrNotAtAll) {
    // The features of each mark and its distance to every prototype, for the record.
    std::printf("mark  s  f1..f6                      distances (pp p mp fp mf f ff sfz Sfz)  read\n");
    int read = 0, drawn = 0;
    for (const char* mark : {"p", "pp", "mp", "mf", "f", "ff", "fp", "sfz"}) {
        for (int s : {14, 20, 28}) {
            MarkPage m(mark, s);
            ASSERT_TRUE(m.runs);
            ASSERT_EQ(m.staves.count(), 1) << mark << " at " << s;
            const MarkFeatures f = measureMark(m.box, *m.runs);
            std::string distances;
            for (const DynamicKind& k : dynamicKinds()) {
                int d = -1;
                for (const auto& p : k.prototypes) d = d < 0 ? prototypeDistance(f.f, p) : std::min(d, prototypeDistance(f.f, p));
                distances += std::to_string(d) + " ";
            }
            const std::string got = m.read();
            std::printf("%-4s %2d  %4d %4d %4d %4d %4d %4d   %s -> %s\n", mark, s, f.f[0], f.f[1], f.f[2], f.f[3],
                        f.f[4], f.f[5], distances.c_str(), got.empty() ? "-" : got.c_str());
            EXPECT_TRUE(got.empty() || got == mark) << mark << " at spacing " << s << " read as " << got;
            ++drawn;
            read += got == mark;
        }
    }
    std::printf("read %d of %d drawn marks\n", read, drawn);
    // The single letters are the commonest marks: they are read at every size.
    for (int s : {14, 20, 28}) {
        EXPECT_EQ(MarkPage("p", s).read(), "p") << s;
        EXPECT_EQ(MarkPage("f", s).read(), "f") << s;
    }
}

TEST_F(DrawnMarks, ALetterOfAWordIsNoMark) {
    for (int s : {20, 28}) {
        EXPECT_EQ(MarkPage("p", s, 2.0).read(), "p") << "a word two spacings away leaves the mark alone";
        EXPECT_EQ(MarkPage("p", s, 0.2).read(), "") << "a letter a fifth of a spacing before it makes it a word";
    }
}

TEST_F(DrawnMarks, PedalMarksAreReadOnlyWithThePedalsOption) {
    // Both signs are read as drawn at every size (the script P of "Ped." stands a little lower
    // than its d), and neither without the option.
    for (const char* sign : {"Ped", "*"})
        for (int s : {14, 16, 20, 28}) {
            MarkPage m(sign, s);
            ASSERT_TRUE(m.runs);
            EXPECT_EQ(m.read(false), "") << sign << " at " << s;
            EXPECT_EQ(m.read(true), sign) << sign << " at " << s;
        }
}

TEST_F(DrawnMarks, APageWithoutMarksFilesNone) {
    MarkPage m("", 20);
    ASSERT_TRUE(m.runs);
    EXPECT_EQ(m.read(true), "");
    // Without staves the scan does nothing at all.
    PageLocalizer localizer;
    PageMarks marks;
    EXPECT_TRUE(scanInterStaveMarks(localizer, page::StaveSystemList{}, *m.runs, marks, true).empty());
    EXPECT_EQ(marks.count(), 0);
}

TEST_F(DrawnMarks, AScanWithoutMemoryEndsAndKeepsWhatWasFiled) {
    MarkPage m("f", 20);
    ASSERT_TRUE(m.runs);
    PageLocalizer localizer;
    PageMarks marks;
    marks.dynamics[0].push_back({0, Rect{10, 10, 30, 30}, 0});  // filed by an earlier scan
    for (int splits : {0, 1}) {
        DynamicsAnalyser analyser(marks, m.staves, *m.runs, false);
        InterStaveScanner scanner(localizer, m.staves, *m.runs, nullptr);
        scanner.setFlags(kMarkScan);
        scanner.setMarkAnalyser(&analyser);
        scanner.failSplitAfter(splits);
        scanner.scan();
        EXPECT_TRUE(scanner.failed()) << splits;
        EXPECT_EQ(marks.count(), 1) << splits;
    }
    // The same page with memory enough reads its f.
    EXPECT_EQ(m.read(), "f");
}

TEST_F(DrawnMarks, AnUprightBarIsNoLetterP) {
    // A p's tests need its bowl: a filled block of the same size has no counter.
    for (int s : {20, 28}) {
        MarkPage m("p", s);
        ASSERT_TRUE(m.runs);
        LetterBox b = LetterBox::of(m.box);
        EXPECT_TRUE(hasLetterP(b, s, *m.runs)) << s;
        m.page.fill(m.box.left, m.box.top, m.box.right, m.box.bottom);
        page::PageRunsResult filled = page::buildPageRuns(m.page.view());
        ASSERT_TRUE(filled.runs);
        LetterBox c = LetterBox::of(m.box);
        EXPECT_FALSE(hasLetterP(c, s, *filled.runs)) << s;
    }
}

}  // namespace
}  // namespace recognition::signs
