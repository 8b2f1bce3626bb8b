#include "recognition/notes/rest_emission.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "recognition/common/loc_exc.h"
#include "recognition/common/skipped_items.h"
#include "recognition/common/tr_buf.h"
#include "recognition/notes/mark_probes.h"
#include "recognition/notes/rest_classifier.h"
#include "recognition/notes/stem_record.h"

namespace recognition::notes {

Rect snapBlockRestBox(const Rect& staffBox, int code, int staffHeight) {
    if (code != kWholeRest && code != kHalfRest) return staffBox;
    const int m = staffHeight / 4;
    if (m <= 0 || staffBox.top <= -m || staffBox.bottom >= staffHeight + m) return staffBox;
    Rect box = staffBox;
    const int edge = code == kWholeRest ? box.top : box.bottom;
    int best = -1, bestDistance = 2 * m;
    for (int k = 0; k < 5; ++k) {
        const int d = std::abs(edge - k * m);
        if (d < bestDistance) best = k, bestDistance = d;
    }
    if (best >= 0) box.offset(0, best * m - edge);
    box.left -= m;
    box.right += m;
    return box;
}

RestToWrite placeRest(const common::RestItem& item, const page::StaveGeometry& stave, const StaffFrame& frame,
                      const page::PageRuns& runs, const common::StaveMetrics* metrics) {
    RestToWrite r;
    r.stave = item.stave;
    r.code = item.code & 0xFF;
    const Rect& box = item.rect;
    r.point = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    const int v = stave.spacing;
    const page::LinesAtX lines = page::getStaveLinesAtX(stave, r.point.x);
    // Maps the page stave's centre onto the score staff's centre.
    const int delta = (frame.top + frame.bottom - lines.y[4] - lines.y[0] + 1) / 2;
    Rect extras;
    if (v > 0 && metrics) {
        // A fermata over (or under) a rest: the probe of the chords' marks, with the line spacing
        // as its unit and the rest's width.
        try {
            Rect above, below;
            const unsigned found =
                findFermataMark(box, v, box.width(), lines.y[0], lines.y[4], *metrics, above, below);
            if (found & kMarkFermataAbove) r.fermata = 2, extras = above;
            else if (found & kMarkFermataBelow) r.fermata = 3, extras = below;
        } catch (const common::CLocExc& e) {
            common::countSkipped("rest_emission:placeRest", e);
        }
    }
    if (v > 0) {
        std::vector<int> rows(std::size_t(std::max(1, box.height() + v)) + 1, 0);
        std::vector<int> edges(rows.size(), 0);
        // The dots of a column stand in one column: beside a wider note of another voice a rest's
        // dot lies up to a spacing further out.
        int x = box.right + int(0.3 * v);
        int right = box.right + int(1.7 * v);
        for (int n = 0; n < 3; ++n) {
            Rect dot;
            const int last = findSolidBlock({x, box.top - int(0.3 * v), right, box.bottom}, rows, edges, int(0.2 * v),
                                            int(0.7 * v), 0, dot, runs);
            if (last == 0 || !standsFree(dot, v, runs)) break;
            // A rest just before a repeat bar line has the sign's dots to its right.
            if (hasRepeatDotPartner(dot, lines.y[2], v, rows, edges, runs)) break;
            ++r.dots;
            extras = extras.united(dot);
            x = last;
            right = last + int(1.2 * v);
        }
    }
    auto toStaff = [&](Rect b) {
        b.offset(-frame.left, -frame.top + delta);
        return b;
    };
    r.staffBox = snapBlockRestBox(toStaff(box), r.code, frame.bottom - frame.top);
    if (!extras.isEmpty()) r.extrasBox = toStaff(extras);
    return r;
}

int emitRests(common::RestList& rests, const page::StaveSystemList& staves, const page::PageRuns& runs,
              RestWriter& writer, const std::function<const common::StaveMetrics*(int stave)>& metricsOf) {
    rests.sort();
    int written = 0, current = -1;
    bool selected = false;
    StaffFrame frame;
    // The probes' work buffers: the stave's measures are copied to point at them.
    std::optional<common::TrBuf> buffers;
    std::optional<common::StaveMetrics> metrics;
    for (const common::RestItem& item : rests.items()) {
        if (item.stave != current) {
            current = item.stave;
            selected = item.stave >= 0 && item.stave < staves.count() && writer.selectStave(item.stave, frame);
            metrics.reset();
            const common::StaveMetrics* m = metricsOf ? metricsOf(item.stave) : nullptr;
            if (selected && m && m->initialised && m->page) {
                try {
                    if (!buffers) buffers.emplace(runs.width, runs.height);
                    // The measures as the page's reading left them, on the page and stave at
                    // hand: the reading may have handed them over with another copy of both.
                    metrics = *m;
                    metrics->trBuf = &*buffers;
                    metrics->page = &runs;
                    metrics->geometry = &staves[item.stave];
                } catch (const std::bad_alloc&) {
                }
            }
        }
        if (!selected) continue;
        const RestToWrite rest = placeRest(item, staves[item.stave], frame, runs, metrics ? &*metrics : nullptr);
        if (writer.writeRest(rest) >= 0) ++written;
    }
    return written;
}

std::string dump(const RestToWrite& r) {
    auto rect = [](const Rect& b) {
        return std::to_string(b.left) + "," + std::to_string(b.top) + "-" + std::to_string(b.right) + "," +
               std::to_string(b.bottom);
    };
    std::string out = "stave " + std::to_string(r.stave) + " " + restName(r.code) + " rest at " + std::to_string(r.point.x) +
                      "," + std::to_string(r.point.y) + " dots " + std::to_string(r.dots) + " box " + rect(r.staffBox);
    if (r.fermata) out += r.fermata == 2 ? " fermata above" : " fermata below";
    if (!r.extrasBox.isEmpty()) out += " extras " + rect(r.extrasBox);
    return out + "\n";
}

}  // namespace recognition::notes
