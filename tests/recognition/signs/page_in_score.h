// A drawn page run through a page's stages into a new one-staff score, as the batch reads and writes
// it: the chord pass, the spanner pass and the measure check; with helpers that draw notes and the
// music font's glyphs on the drawn stave and read back what the staff holds.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/music_font.h"
#include "model/score_model.h"
#include "recognition/notes/note_drawing.h"
#include "recognition/score/chord_pass.h"
#include "recognition/score/measure_pass.h"
#include "recognition/score/page_score.h"
#include "recognition/signs/localizer/page_localizer.h"
#include "recognition/signs/spanners/spanner_pass.h"
#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/score_tree.h"
#include "store/signatures.h"
#include "store/spanners.h"
#include "store/stream_steps.h"

namespace recognition::signs::spanners {

using notes::test_notes::NotePage;

struct NoteAt {
    int x;
    int step;
    bool up = true;
};

// Quarter notes (stems up or down) on the drawn stave.
inline void drawNotes(NotePage& p, const std::vector<NoteAt>& notes) {
    for (const NoteAt& n : notes) {
        p.head(n.x - 11, n.step);
        const int y = int(p.stepY(n.step));
        if (n.up) p.stem(n.x, y - 70, y + 2);
        else p.stem(n.x - 24, y - 2, y + 70);
    }
}

// The page drawn into a new one-staff score; the chord pass, then the spanner pass (read both
// before writing, as the batch does, unless `before` is given), then the measure check.
struct PageInScore {
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = store::InitNewScore(header);
    std::unique_ptr<model::ScoreModel> engine = std::make_unique<model::ScoreModel>(header, ctx);
    page::StaveSystemList staves;
    SpannerPassReport report;
    measures::MeasureCheckReport checked;
    bool built = false;

    // `before` sees the staves and the localizer between the chord pass and the spanner pass.
    // `meter` (numerator, denominator): a treble clef and that time signature at the staff's
    // start, as the sign pass writes them. `lower` > 0: a second stave of the system, that many
    // rows under the first (drawn by the caller).
    // `opening`: the plain line opening the system at the stave's start, as recognition writes it.
    PageInScore(NotePage& p, std::vector<int> barlines = {}, SpannerOptions options = {},
                const std::function<void(page::StaveSystemList&, PageLocalizer&)>& before = {},
                std::pair<int, int> meter = {}, int lower = 0, bool opening = false) {
        score::PagePlacement placement;
        placement.widthPx = p.drawn.width(), placement.heightPx = p.drawn.height();
        score::SystemPlacement system;
        system.staves.push_back({NotePage::kTop, NotePage::kTop + 4 * NotePage::kSpacing, 50, 950, 0});
        if (lower > 0)
            system.staves.push_back(
                {NotePage::kTop + lower, NotePage::kTop + lower + 4 * NotePage::kSpacing, 50, 950, 0});
        if (opening) system.barlines.push_back({50, 129, true});
        for (int x : barlines) system.barlines.push_back({x, 129});
        placement.systems.push_back(system);
        built = score::buildScoreFromPage(*engine, placement) == 1;
        if (meter.first > 0 && staff()) {
            const int middle = NotePage::kTop + 2 * NotePage::kSpacing;
            built = built && store::InsertClef(*ctx, {55, middle}, 1) >= 0;
            // The lower staff gets its clef too; the time signature goes to both.
            if (lower > 0)
                built = built && staff(1) && store::InsertClef(*ctx, {55, middle + lower}, 1) >= 0 && staff();
            built = built && store::InsertTimeSignatureAllStaves(*ctx, {80, middle}, meter.first, meter.second, 0) >= 0;
        }
        staves.staves.push_back(p.geometry);
        if (lower > 0) {
            page::StaveGeometry second = p.geometry;
            for (auto& point : second.points)
                for (int& y : point.y) y += lower;
            staves.staves.push_back(second);
        }
        PageLocalizer localizer;
        ResetGuard reset(localizer);
        if (before) {
            score::recognizePageChords(*engine, p.runs, staves, &localizer, true);
            before(staves, localizer);
            report = recognizePageSpanners(*engine, p.runs, staves, localizer, options);
            const auto oneMoreBeam = localizer.beams.stemsWithInkForOneMoreBeam();
            checked = score::checkWrittenMeasures(*engine, p.runs, staves, report.found.smallChords, &oneMoreBeam);
            return;
        }
        // As a batch reads and writes a page: everything is read first (on its worker), the
        // spanners against the beams as they will be written, then the chords and spanners
        // are written.
        score::PageChords chords = score::readPageChords(localizer, p.runs, staves);
        localizer.beams.dropUnwritable();
        PageSpanners read = readPageSpanners(p.runs, staves, localizer, options);
        score::writePageChords(*engine, localizer, staves, p.runs, chords);
        report = writePageSpanners(*engine, p.runs, staves, read);
        const auto oneMoreBeam = localizer.beams.stemsWithInkForOneMoreBeam();
        checked = score::checkWrittenMeasures(*engine, p.runs, staves, report.found.smallChords, &oneMoreBeam);
    }
    ~PageInScore() {
        engine.reset();
        store::DestroyScoreHeader(header);
        store::SetWorkingResolution(300);
    }

    store::StaffBlockRef staff(int index = 0) {
        if (engine->SelectRowPart(store::kEditRow, 0) != store::kLevelScorePart ||
            engine->SelectRowPage(store::kEditRow, 0) != store::kLevelPage ||
            engine->SelectRowSystem(store::kEditRow, 0) != store::kLevelSystem ||
            engine->SelectRowStaff(store::kEditRow, index) != store::kLevelStaff)
            return {};
        return store::CurrentStaffBlock(*engine->GetContext(), store::kEditRow);
    }

    // Each note as "step" with ">" when a tie starts at it and "<" when one ends there, "g" before
    // a grace note; each tuplet as its figure and ":" ("3:"), left to right; of staff `index` of the
    // system.
    std::string notes(int index = 0) {
        std::string s;
        bool grace = false;
        const store::StaffBlockRef b = staff(index);
        for (int off = 0; b && off >= 0; off = store::streams::nextRecord(b, off)) {
            const std::uint8_t* r = b.record(off);
            if (store::loadTag(r) == store::tagWord("vrte") || store::loadTag(r) == store::tagWord("grcn"))
                grace = store::loadTag(r) == store::tagWord("grcn");
            if (store::loadTag(r) == store::tagWord("tupl"))
                s += (s.empty() ? "" : " ") + std::to_string(store::TupletRec(b.record(off)).shownNumber()) + ":";
            if (store::loadTag(r) != store::tagWord("not~")) continue;
            const store::NoteRec n(b.record(off));
            if (!s.empty() && s.back() != ':') s += " ";
            if (grace) s += "g";
            if (n.tieBits() & store::NoteRec::kTieEnds) s += "<";
            s += std::to_string(n.step());
            if (n.tieBits() & store::NoteRec::kTieStarts) s += ">";
        }
        return s;
    }

    // The duration code of every stem, with a "." per dot, left to right.
    std::string values() {
        std::string s;
        const store::StaffBlockRef b = staff();
        for (int off = 0; b && off >= 0; off = store::streams::nextRecord(b, off)) {
            if (store::loadTag(b.record(off)) != store::tagWord("stem")) continue;
            const store::StemRec st(b.record(off));
            s += (s.empty() ? "" : " ") + std::to_string(st.durationCode()) + std::string(std::size_t(st.dots()), '.');
        }
        return s;
    }

    // The number of stems of each tuplet, left to right.
    std::string tupletSizes() {
        std::string s;
        const store::StaffBlockRef b = staff();
        for (int off = 0; b && off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord("tupl"))
                s += (s.empty() ? "" : " ") + std::to_string(store::TupletRec(b.record(off)).stemCount());
        return s;
    }

    int records(const char (&tag)[5]) {
        int count = 0;
        const store::StaffBlockRef b = staff();
        for (int off = 0; b && off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord(tag)) ++count;
        return count;
    }
};

// A path filled into the drawn page, cut at half grey as a scan is.
inline void inkPath(NotePage& p, const QPainterPath& path) {
    QImage image(p.drawn.width(), p.drawn.height(), QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::black);
    painter.end();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).value() < 128) p.drawn.set(x, y);
}

// A glyph of the music font at x, its origin on the middle line, at the stave's size.
inline void drawGlyph(NotePage& p, int glyph, double x) {
    QTransform t;
    t.translate(x, p.stave.lineY(2, x));
    t.scale(4 * NotePage::kSpacing, 4 * NotePage::kSpacing);
    inkPath(p, t.map(model::ConfiguredMusicFont().glyphPath(glyph)));
}

}  // namespace recognition::signs::spanners
