#include "recognition/score/page_placement.h"

#include <algorithm>

#include "recognition/page/score_staves.h"
#include "recognition/page/system_barlines.h"
#include "recognition/page/systems.h"

namespace recognition::score {
namespace {

// A line just after the system's opening line that all staves (or all but a quarter of them, within
// a wider reach) show hard against it belongs to the opening: a bracket's stroke or a thick opening
// line read twice, no bar line of its own. Repeat dots make it a repeat start, which stays.
bool crowdsTheOpening(const page::PageBarlines& tables, const page::SystemSpan& span, const page::VisibleBarline& v,
                      int u) {
    constexpr int kTight = 3;  // unitSmall: nearer than this in every stave
    constexpr int kLoose = 5;  // unitSmall: nearer than this with few staves at kTight or more
    int loose = 0;
    for (int i = span.first; i < span.first + span.count; ++i) {
        const page::BarlineRow& row = tables.onPage.row(i);
        if (v.firstSlot < 1 || v.firstSlot >= row.header.end) return false;
        for (int slot = v.firstSlot; slot <= v.lastSlot && slot < row.header.end; ++slot)
            if (row.entry(slot).kind & page::kBarRepeatDots) return false;
        const int gap = row.entry(v.firstSlot).x0 - row.entry(v.firstSlot - 1).x1;
        if (gap >= kLoose * u) return false;
        loose += gap >= kTight * u;
    }
    return loose <= (span.count + 2) / 4;
}

// The visible bar lines of the system that become bar lines of the score, from its first stave's
// row (the rows of a system hold the same slots once merged): none in a system narrower than an
// eighth of the page (an incipit, a fragment), and no line crowding the opening one.
std::vector<page::VisibleBarline> writtenBarlines(const page::StaveSystemList& list, const page::PageBarlines& tables,
                                                  const page::SystemSpan& span, const page::PageRuns& runs) {
    std::vector<page::VisibleBarline> out;
    const page::StaveGeometry& first = list[span.first];
    if (first.rightX - first.leftX < runs.width / 8) return out;
    bool afterOpening = false;
    for (const page::VisibleBarline& b :
         page::groupVisibleBarlines(tables.onPage.row(span.first), first, runs.units.unitSmall)) {
        if (afterOpening && crowdsTheOpening(tables, span, b, runs.units.unitSmall)) continue;
        afterOpening = b.leading;
        out.push_back(b);
    }
    return out;
}

}  // namespace

void rewriteWrittenBarlines(const page::StaveSystemList& list, page::PageBarlines& tables, const page::PageRuns& runs) {
    for (const page::SystemSpan& span : page::systemsOf(list)) {
        const std::vector<page::VisibleBarline> written = writtenBarlines(list, tables, span, runs);
        if (written.empty()) continue;
        for (int i = span.first; i < span.first + span.count && i < page::kBarlineRows; ++i) {
            page::BarlineRow& row = tables.onPage.row(i);
            const page::BarlineRow read = row;
            // The opening line and what stands before the first bar line stay where they are; from
            // there on one entry a bar line, spanning its strokes.
            int to = 0;
            for (const page::VisibleBarline& b : written) {
                if (b.lastSlot >= read.header.end) break;
                if (b.leading) {
                    to = b.lastSlot + 1;
                    continue;
                }
                if (to == 0) to = b.firstSlot;
                const page::BarlineEntry& last = read.entry(b.lastSlot);
                row.entry(to++) = {read.entry(b.firstSlot).x0, last.y0, last.x1, last.y1, last.kind};
            }
            if (to > 0) row.header.end = to;
        }
    }
}

PagePlacement placementOf(const page::StaveSystemList& list, const page::PageBarlines& tables,
                          const page::PageRuns& runs) {
    PagePlacement out;
    out.dpi = runs.units.pageDpi;
    out.widthPx = runs.width;
    out.heightPx = runs.height;
    for (const page::SystemSpan& span : page::systemsOf(list)) {
        SystemPlacement system;
        for (int i = span.first; i < span.first + span.count; ++i) {
            const page::StaveGeometry& s = list[i];
            const page::SamplePoint& p = s.firstPoint();
            system.staves.push_back({p.y.front(), p.y.back(), s.leftX, s.rightX, page::staffGroupingBits(s)});
        }
        const page::StaveGeometry& first = list[span.first];
        const page::LinesAtX end = page::getStaveLinesAtX(first, first.rightX);
        const int h = end.y[4] - end.y[0];
        for (const page::VisibleBarline& b : writtenBarlines(list, tables, span, runs)) {
            const int style = b.code == page::kBarCodePlain ? page::kBarCodeSingle : b.code;
            if (b.leading) {
                // A single line centred on the staves' start, so it stands before the opening clef
                // however close to the start the clef is.
                int left = first.leftX;
                for (const StaffPlacement& s : system.staves) left = std::max(left, s.left);
                system.barlines.push_back({left, page::kBarCodeSingle, true});
                continue;
            }
            // The closing bar line stands on the stave's end (its last column).
            const bool closing = first.rightX - b.x1 < h / 8;
            system.barlines.push_back({closing ? first.rightX - 1 : (b.x0 + b.x1) / 2, style});
        }
        out.systems.push_back(std::move(system));
    }
    return out;
}

std::string dump(const PagePlacement& placement) {
    std::string s = "page " + std::to_string(placement.widthPx) + "x" + std::to_string(placement.heightPx) + " at " +
                    std::to_string(placement.dpi) + " dpi\n";
    for (std::size_t k = 0; k < placement.systems.size(); ++k) {
        const SystemPlacement& sys = placement.systems[k];
        s += "system " + std::to_string(k + 1) + ": staves " + std::to_string(sys.staves.size()) + ", barlines";
        for (const BarPlacement& b : sys.barlines)
            s += " " + std::to_string(b.x) + "/" + std::to_string(b.style) + (b.leading ? "L" : "");
        s += "\n";
    }
    return s;
}

}  // namespace recognition::score
