/*
 * Turns the placement measured on page images into blocks of a score: the first page builds a new
 * score, later pages are appended, and both paths end in writeSystems, which lays down systems,
 * staves and bar lines. Nearly all steps act on the block under the shared edit cursor, so the
 * level it stands on when a step begins matters, and loops release it upward before they select
 * the next block. Layouts name staff sizes by index into the score's size table, which therefore
 * has to be filled before the systems are written. The remaining functions work on pages already
 * in the score: they fit them to paper, map and name the part's staves, or count what was written.
 */
#include "recognition/score/page_score.h"

#include <algorithm>
#include <cmath>

#include "model/new_score.h"
#include "platform/file_names.h"
#include "platform/text_encoding.h"
#include "model/staff_tables.h"
#include "recognition/page/score_staves.h"
#include "recognition/page/system_barlines.h"
#include "recognition/score/page_source.h"
#include "store/bar_lines.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/score_tree.h"
#include "store/sign_records.h"
#include "store/stream_steps.h"
#include "store/structure_edits.h"
#include "store/voice_tables.h"

namespace recognition::score {
namespace {

constexpr int kStaffLines = 5;
// Entries of the built-in instrument templates.
constexpr int kPianoRightEntry = 0, kPianoLeftEntry = 1, kGuitarEntry = 9, kFluteEntry = 21;

// The span between the outer lines' y values, so it leaves out the bottom line's own row;
// rectangles made from it add 1 for their exclusive end.
int staffHeight(const StaffPlacement& s) { return s.bottom - s.top; }

// Each staff's layout distance, from its bottom line to the top line of the staff below it: the
// next of its system, or the first of the next system. The page's last staff gets the largest
// distance of the page or twice the largest staff height, whichever is more, so the music that
// follows it keeps at least the room the page shows.
std::vector<std::vector<int>> staffDistances(const PagePlacement& placement) {
    // A distance is known only once the next staff is reached, so it is written back through
    // previousDistance. Staves at 100-180, 300-380 and 600-680 give 120 and 220; the last gets
    // 220, the larger of that and twice the height, 160.
    std::vector<std::vector<int>> out;
    const StaffPlacement* previous = nullptr;
    int* previousDistance = nullptr;
    int largest = 0;
    // The rows get their full size before the second loop, because previousDistance points into
    // them and growing a row later could leave it dangling.
    for (const SystemPlacement& sys : placement.systems) out.emplace_back(sys.staves.size(), 0);
    for (std::size_t k = 0; k < placement.systems.size(); ++k)
        for (std::size_t t = 0; t < placement.systems[k].staves.size(); ++t) {
            const StaffPlacement& s = placement.systems[k].staves[t];
            if (previous) {
                *previousDistance = std::max(0, s.top - previous->bottom);
                largest = std::max(largest, *previousDistance);
            }
            // Taken for every staff, so a page with a single staff still ends with room below it.
            largest = std::max(largest, 2 * staffHeight(s));
            previous = &s;
            previousDistance = &out[k][t];
        }
    // Stays null when no system has a staff; there is then no distance to fill.
    if (previousDistance) *previousDistance = largest;
    return out;
}

// The page's margins (words 8 to 11) frame its staves: the top at the highest stave, the sides at
// the leftmost and rightmost stave ends, the bottom open, so a later reflow starts where the image
// put the music.
void setMarginsFromStaves(store::PageFormatRef format, const PagePlacement& placement) {
    // The minima start at the largest value a signed 16-bit format word can hold, and 0 in `right`
    // marks that no staff was seen.
    int top = 0x7FFF, left = 0x7FFF, right = 0;
    for (const SystemPlacement& sys : placement.systems)
        for (const StaffPlacement& s : sys.staves) {
            top = std::min(top, s.top);
            left = std::min(left, s.left);
            right = std::max(right, s.right);
        }
    // Without staves the format keeps the margins it had, rather than taking the start values.
    if (right == 0) return;
    format.setWord(8, std::int16_t(std::max(0, top)));
    format.setWord(9, 0);
    format.setWord(10, std::int16_t(std::max(0, left)));
    // Measured from the width capped as the page-width word is, so margin and width agree: a page
    // 2480 wide whose staves end at 2300 gets 180. A stave running past the edge gives 0.
    format.setWord(11, std::int16_t(std::max(0, std::min(placement.widthPx, 0x7FFF) - right)));
}

// The plain line every system opens with: a reader counts no bar line there.
bool opensStaff(store::StaffBlockRef b, int off) {
    // Position alone is not enough: a repeat or other style in the opening place still counts as a
    // bar line.
    if (!store::OpensStaff(b, off)) return false;
    const int style = store::BarLineRec(b.record(off)).style();
    return style == page::kBarCodePlain || style == page::kBarCodeSingle;
}

// The heights stand in table order, so a position found in this list can be stored directly as a
// size index.
std::vector<int> staffSizeHeights(store::ScoreContext& ctx) {
    const model::StaffSizeTable table(ctx.staffSizes());
    std::vector<int> heights;
    for (int i = 0; i < table.size(); ++i) heights.push_back(table.height(i));
    return heights;
}

// Entries are appended, which keeps the indexes already stored in earlier systems' layouts valid.
// When the table takes no more, the remaining heights are dropped and their staves fall to the
// nearest size that is there.
void addStaffSizes(store::ScoreContext& ctx, const std::vector<int>& heights) {
    const model::StaffSizeTable table(ctx.staffSizes());
    for (int h : heights) {
        const int i = table.AddEntry();
        if (i < 0) break;
        // Five lines enclose four spaces, so the last value is a quarter of the height, rounded to
        // nearest: 80 gives 20, 82 gives 21.
        table.setEntry(i, kStaffLines, std::int16_t(h), std::int16_t((h + 2) / 4));
    }
}

// One height per staff in page order, repeats included; pageStaffSizes reduces them to the sizes
// the table needs.
std::vector<int> placementHeights(const PagePlacement& placement) {
    std::vector<int> heights;
    for (const SystemPlacement& sys : placement.systems)
        for (const StaffPlacement& s : sys.staves) heights.push_back(staffHeight(s));
    return heights;
}

}  // namespace

// Declared ahead of its two callers. It expects the cursor on the page that receives the systems
// and the size table already filled.
int writeSystems(model::ScoreEngine& engine, const PagePlacement& placement);

// Returns 1 when the page was written, 0 without a context, without systems or when a step fails.
// The part's layout is taken from the first system alone; writeSystems later gives each system its
// own values.
int buildScoreFromPage(model::ScoreEngine& engine, const PagePlacement& placement) {
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx || placement.systems.empty()) return 0;
    store::SetWorkingResolution(placement.dpi);

    // The layout below stores indexes into this list, and the same list becomes the score's size
    // table after BuildNewScore, so its order must not change in between.
    const std::vector<int> sizes = page::pageStaffSizes(placementHeights(placement), {});

    model::NewScoreSettings settings;
    settings.partName = "Part 1";
    settings.systemCount = 0;  // the systems follow the image below
    const SystemPlacement& first = placement.systems.front();
    settings.stavesPerSystem = int(first.staves.size());
    model::PageSetupDefaults page;
    page.resolution = std::int16_t(placement.dpi);
    page.width = std::int16_t(std::min(placement.widthPx, 0x7FFF));
    page.height = std::int16_t(std::min(placement.heightPx, 0x7FFF));
    model::MakeDefaultPageFormat(store::PageFormatRef(settings.pageFormat.data()), page);
    // Set after the defaults, which would otherwise replace the margins taken from the staves.
    setMarginsFromStaves(store::PageFormatRef(settings.pageFormat.data()), placement);
    // The default layout is cut or extended at its lower end until it has one entry per staff of
    // the first system; the loops below rely on that when they use one index for both.
    model::StaffLayoutTable layout = settings.layout.table();
    model::LoadDefaultStaffLayout(layout, 0, 0);
    while (layout.size() > settings.stavesPerSystem) layout.RemoveStaff(layout.size() - 1);
    while (layout.size() < settings.stavesPerSystem) {
        const int i = layout.AppendStaff(layout.size(), true);
        layout.entry(i).setPartStaffRef(std::uint8_t(i));
    }
    // The instruments of a recognised part by its staff count: one staff the guitar, two the
    // piano's right and left hand, three the flute over the piano; more keep the template's.
    static constexpr int kInstruments[3][3] = {{kGuitarEntry}, {kPianoRightEntry, kPianoLeftEntry},
                                               {kFluteEntry, kPianoRightEntry, kPianoLeftEntry}};
    // The row is the staff count less one, so three staves read row 2 and get entries 21, 0 and 1
    // from the top. All four voices of a staff share its instrument.
    if (layout.size() >= 1 && layout.size() <= 3)
        for (int i = 0; i < layout.size(); ++i)
            for (int v = 0; v < 4; ++v) layout.entry(i).setVoicePart(v, std::uint8_t(kInstruments[layout.size() - 1][i]));
    // The whole page is measured, since the first system's last distance reaches to the system
    // below it; front() exists because a page without systems was turned away above.
    const std::vector<int> firstDistances = staffDistances(placement).front();
    for (int i = 0; i < layout.size(); ++i) {
        const StaffPlacement& s = first.staves[std::size_t(i)];
        // A negative result, no size found, falls back to the first entry.
        layout.entry(i).setSizeIndex(std::uint8_t(std::max(0, page::nearestStaffSize(staffHeight(s), sizes))));
        layout.entry(i).setGrouping(std::uint16_t(s.grouping));
        layout.entry(i).setDistance(std::uint16_t(std::min(firstDistances[std::size_t(i)], 0xFFFF)));
    }
    if (!engine.BuildNewScore(settings)) return 0;

    // The new score's own sizes are cleared first, so that the entries added start at index 0 and
    // match the indexes put in the layout.
    model::StaffSizeTable(ctx->staffSizes()).setCount(0);
    addStaffSizes(*ctx, sizes);
    return writeSystems(engine, placement);
}

// Needs a score that already has a page in its first part, and returns 0 if there is none. The new
// page's systems are matched against all sizes of the score, old and added.
int appendPageToScore(model::ScoreEngine& engine, const PagePlacement& placement) {
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx || placement.systems.empty()) return 0;
    const int pages = engine.SelectRowPart(store::kEditRow, 0) ? [&] {
        // Counts by selecting until a selection fails. That leaves no dependable page under the
        // cursor, which is why the last page is selected again before the insertion.
        int n = 0;
        while (engine.SelectRowPage(store::kEditRow, n) == store::kLevelPage) ++n;
        return n;
    }() : 0;
    if (pages == 0) return 0;
    engine.SelectRowPage(store::kEditRow, pages - 1);
    if (store::InsertPage(*ctx, 1) != 1) return 0;
    // A page printed at another staff size adds its sizes to the score's.
    addStaffSizes(*ctx, page::pageStaffSizes(placementHeights(placement), staffSizeHeights(*ctx)));
    // The page is as large as its image, whatever size the pages before it were fitted to.
    if (const store::PageFormatRef format = store::LevelPageFormat(*ctx, store::kEditRow);
        format && store::CursorLevel(*ctx, store::kEditRow) == store::kLevelPage && format.resolution() == placement.dpi) {
        // These words count dots at the format's own resolution, so pixels may be written to them
        // only because the condition above found that resolution equal to the image's. At another
        // resolution the page keeps the format it was given.
        format.setWord(0, 1);
        format.setWord(6, std::int16_t(std::min(placement.widthPx, 0x7FFF)));
        format.setWord(7, std::int16_t(std::min(placement.heightPx, 0x7FFF)));
        setMarginsFromStaves(format, placement);
    }
    return writeSystems(engine, placement);
}

// Adds the systems in placement order and returns 0 at the first system or staff that cannot be
// had; what was written before that stays in the score. A system without staves is passed over and
// is no failure.
int writeSystems(model::ScoreEngine& engine, const PagePlacement& placement) {
    using store::kEditRow;
    store::ScoreContext* ctx = engine.GetContext();
    // Has a row for empty systems too, so k stays the right index after one is skipped.
    const std::vector<std::vector<int>> distances = staffDistances(placement);
    // Read back from the score rather than computed from this page, because the indexes refer to
    // the whole table, sizes of earlier pages included.
    const std::vector<int> sizes = staffSizeHeights(*ctx);
    // The page's left margin, which the system indents count from.
    int leftMargin = 0;
    if (const store::PageFormatRef format = store::EffectivePageFormat(*ctx, kEditRow)) leftMargin = format.leftMargin();

    for (std::size_t k = 0; k < placement.systems.size(); ++k) {
        const SystemPlacement& sys = placement.systems[k];
        if (sys.staves.empty()) continue;
        if (!engine.InsertSystemBlock(1, nullptr)) return 0;
        engine.ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
        // Every staff of a system spans the system and is as high as its staff size: the staves
        // stack from the system's top by their sizes and distances, as the score lays them out.
        std::vector<int> sizeIndex, top;
        // Rectangles end one past their last row, as the store keeps them.
        platform::Rect systemRect{sys.staves.front().left, sys.staves.front().top, sys.staves.front().right,
                                  sys.staves.front().top + 1};
        for (std::size_t t = 0; t < sys.staves.size(); ++t) {
            const StaffPlacement& s = sys.staves[t];
            // The system becomes as wide as its widest reach on both sides, so staves read a few
            // pixels short still line up with the others.
            systemRect.left = std::min(systemRect.left, s.left);
            systemRect.right = std::max(systemRect.right, s.right);
            sizeIndex.push_back(std::max(0, page::nearestStaffSize(staffHeight(s), sizes)));
            top.push_back(s.top);
            // The table's height replaces the measured one: a staff measured at 81 with 80 as its
            // nearest size counts 80 here and in its own rectangle below.
            const int height = sizes.empty() ? staffHeight(s) : sizes[std::size_t(sizeIndex.back())];
            // The last staff's distance belongs to the gap below the system and is left out. Two
            // staves of 80 with 100 between them, starting at 300, end at 301 + 180 + 80 = 561.
            systemRect.bottom += height + (t + 1 < sys.staves.size() ? distances[k][t] : 0);
        }
        engine.SetSystemRect(kEditRow, systemRect);
        // A new system may already bring staves from the layout: those are reused in order, and
        // missing ones are inserted after the staff above.
        for (int t = 0; t < int(sys.staves.size()); ++t) {
            bool there = false;
            if (t < engine.GetRowStaffCount(kEditRow)) {
                there = engine.SelectRowStaff(kEditRow, t) != 0;
            } else {
                // The insertion works from the selected staff, so the one above is selected first;
                // the first staff of an empty system has none to select.
                if (t > 0) engine.SelectRowStaff(kEditRow, t - 1);
                there = engine.InsertStaffBlock(t > 0 ? 1 : 0, nullptr) != 0;
            }
            if (!there) return 0;
            const StaffPlacement& s = sys.staves[std::size_t(t)];
            const int height = sizes.empty() ? staffHeight(s) : sizes[std::size_t(sizeIndex[std::size_t(t)])];
            // The top is the one read from the image, while left and right are the system's. A
            // staff at 300 of height 80 ends at 381, one past its bottom line.
            engine.SetStaffRect(kEditRow, {systemRect.left, s.top, systemRect.right, s.top + height + 1});
        }
        // Extra staves of a system with fewer staves than the layout.
        while (engine.GetRowStaffCount(kEditRow) > int(sys.staves.size())) {
            engine.SelectRowStaff(kEditRow, engine.GetRowStaffCount(kEditRow) - 1);
            // A refused removal must end the loop, as the staff count would no longer fall.
            if (!store::RemoveStaffFromSystem(*ctx)) break;
        }
        // The system's own sizes, indents, grouping and distances as the page shows them; the
        // part's layout holds the first system's.
        engine.ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
        if (const store::StaffLayoutRef own = store::LevelStaffLayout(*ctx, kEditRow)) {
            // Counted from the page's left margin: a system starting at 250 with a margin of 200
            // is indented by 50, and one starting left of the margin by 0.
            own.setLeftIndent(std::uint16_t(std::max(0, systemRect.left - leftMargin)));
            own.setRightIndent(0);
            for (int t = 0; t < int(sys.staves.size()) && t < store::StaffLayoutRef::kMaxEntries; ++t) {
                own.entry(t).setSizeIndex(std::uint8_t(sizeIndex[std::size_t(t)]));
                own.entry(t).setGrouping(std::uint16_t(sys.staves[std::size_t(t)].grouping));
                own.entry(t).setDistance(std::uint16_t(std::min(distances[k][std::size_t(t)], 0xFFFF)));
            }
        }
        engine.SelectRowStaff(kEditRow, 0);
        const int midY = (systemRect.top + systemRect.bottom) / 2;
        // Bar lines come last, when the system has its final staves and rectangles, since they go
        // into all staves at once. The opening line is written like the others, with the style the
        // placement gave it.
        for (const BarPlacement& b : sys.barlines) store::InsertBarLineAllStaves(*ctx, {b.x, midY}, b.style);
    }
    return 1;
}

// Stores the source image's path and page number on the last page of the first part, so it has to
// run before a further page is appended. On any return of 0 the page block is left as it was.
int notePageImage(model::ScoreEngine& engine, const RecognitionPageRecord& record) {
    using store::kEditRow;
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx || record.path.empty() || engine.SelectRowPart(kEditRow, 0) != store::kLevelScorePart) return 0;
    const int pages = engine.GetRowPageCount(kEditRow);
    if (pages < 1 || engine.SelectRowPage(kEditRow, pages - 1) != store::kLevelPage) return 0;
    store::PageBlockRef page = store::CurrentPageBlock(*ctx, kEditRow);
    if (!page) return 0;
    std::error_code ec;
    // If the path cannot be made absolute, the path as given is stored instead.
    const std::filesystem::path absolute = std::filesystem::absolute(record.path, ec).lexically_normal();
    const std::optional<std::string> stored =
        platform::qStringToCp1252Checked(platform::fileNameFromBytes((ec ? record.path : absolute).string()));
    // A path that cp1252 cannot express, or that leaves no room for the terminating zero, is not
    // stored at all: a cut or altered path would name another file.
    if (!stored || stored->size() >= std::size_t(store::PageBlockRef::kImagePathSize)) return 0;
    page.setImagePath(stored->c_str());
    // Image numbers start at 1; a record with 0 or less is stored as 1.
    page.setImageIndex(std::int16_t(std::max(1, record.pageNumber)));
    return 1;
}

// Enlarges a page to its paper's size with the music kept in the middle; it never shrinks one. A
// negative pageIndex means the last page, and 0 is returned if the page or its format cannot be
// had.
int fitPageToPaper(model::ScoreEngine& engine, const RecognitionPageRecord& record, int pageIndex) {
    using store::kEditRow;
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx || engine.SelectRowPart(kEditRow, 0) != store::kLevelScorePart) return 0;
    const int pages = engine.GetRowPageCount(kEditRow);
    if (pageIndex < 0) pageIndex = pages - 1;
    if (pageIndex >= pages || engine.SelectRowPage(kEditRow, pageIndex) != store::kLevelPage) return 0;
    const store::PageFormatRef page = store::LevelPageFormat(*ctx, kEditRow);
    if (!page) return 0;
    const int dpi = page.resolution() > 0 ? page.resolution() : 300;
    // Growth in dots of one direction, and the half of it each margin and the music move by.
    auto grown = [&](int size, double paperInches) {
        // An unknown paper size of 0 or one smaller than the image gives no growth. At 300 dpi a
        // width of 2400 on paper 8.27 inches wide becomes 2481, a growth of 81, and the margins
        // and music move by 41.
        const double inches = std::max({0.0, double(size) / dpi, paperInches});
        return std::max(size, int(std::lround(inches * dpi))) - size;
    };
    const int growX = grown(page.pageWidth(), record.paperWidthInches);
    const int growY = grown(page.pageHeight(), record.paperHeightInches);
    const int halfX = (growX + 1) / 2, halfY = (growY + 1) / 2;
    // Format words are signed 16-bit, so a sum beyond that range is held at its limit instead of
    // wrapping round.
    auto clampWord = [](int v) { return std::int16_t(std::clamp(v, -0x8000, 0x7FFF)); };
    if (growX || growY) {
        page.setWord(6, clampWord(page.pageWidth() + growX));
        page.setWord(7, clampWord(page.pageHeight() + growY));
        page.setWord(8, clampWord(page.topMargin() + halfY));
        page.setWord(9, clampWord(page.bottomMargin() + halfY));
        page.setWord(10, clampWord(page.leftMargin() + halfX));
        page.setWord(11, clampWord(page.rightMargin() + halfX));
        // Systems and staves move by the same halves as the left and top margins, so the music
        // keeps its place relative to them. Both rectangles hold page positions, hence staves are
        // shifted as well as their system.
        for (int s = 0; engine.SelectRowSystem(kEditRow, s) == store::kLevelSystem; ++s) {
            platform::Rect r;
            if (engine.GetSystemRect(kEditRow, &r))
                engine.SetSystemRect(kEditRow, {r.left + halfX, r.top + halfY, r.right + halfX, r.bottom + halfY});
            for (int t = 0; engine.SelectRowStaff(kEditRow, t) == store::kLevelStaff; ++t) {
                if (engine.GetStaffRect(kEditRow, &r))
                    engine.SetStaffRect(kEditRow, {r.left + halfX, r.top + halfY, r.right + halfX, r.bottom + halfY});
                // The cursor goes back up to the system before the next staff is selected, and in
                // the outer loop to the page before the next system.
                engine.ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
            }
            engine.ReleaseCursorToLevel(kEditRow, store::kLevelPage);
        }
    }
    const bool paperKnown = record.paperClass > 0;
    // Word 1 is the paper class and word 2 the orientation (word 3 is the unit kind).
    if (paperKnown) {
        page.setWord(1, std::int16_t(record.paperClass));
        page.setWord(2, std::int16_t(record.orientation));
    }
    // The part has a page format of its own, reached by raising the cursor to part level.
    engine.ReleaseCursorToLevel(kEditRow, store::kLevelScorePart);
    if (const store::PageFormatRef part = store::LevelPageFormat(*ctx, kEditRow)) {
        if (growX || growY) {
            const int partDpi = part.resolution() > 0 ? part.resolution() : dpi;
            // The part's page only grows, so it holds the largest page fitted so far. Dots are
            // converted between resolutions: 2481 at 300 dpi are 4962 in a part kept at 600.
            part.setWord(6, clampWord(std::max<int>(part.pageWidth(), std::lround(double(page.pageWidth()) * partDpi / dpi))));
            part.setWord(7, clampWord(std::max<int>(part.pageHeight(), std::lround(double(page.pageHeight()) * partDpi / dpi))));
        }
        // The first page decides the part's paper; later pages set only their own. A negative
        // index that resolved to page 0 counts as the first page.
        if (paperKnown && pageIndex == 0) {
            part.setWord(1, std::int16_t(record.paperClass));
            part.setWord(2, std::int16_t(record.orientation));
        }
    }
    return 1;
}

// Counts what stands on a page of the first part, numbered from 0; a page that cannot be selected
// gives empty counts. Moves the edit cursor.
ScorePageCounts countScorePage(model::ScoreEngine& engine, int page) {
    using store::kEditRow;
    ScorePageCounts counts;
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx || engine.SelectRowPart(kEditRow, 0) != store::kLevelScorePart ||
        engine.SelectRowPage(kEditRow, page) != store::kLevelPage)
        return counts;
    for (int s = 0; engine.SelectRowSystem(kEditRow, s) == store::kLevelSystem; ++s) {
        ++counts.systems;
        const int staves = engine.GetRowStaffCount(kEditRow);
        counts.stavesPerSystem.push_back(staves);
        int heads = 0, rests = 0;
        for (int t = 0; t < staves; ++t) {
            if (engine.SelectRowStaff(kEditRow, t) != store::kLevelStaff) break;
            const store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, kEditRow);
            int bars = 0;
            // The walk starts at the staff's first record and ends at a negative offset. The
            // system's plain opening line is left out, so a staff holding nothing else has 0 bar
            // lines.
            for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off))
                bars += store::RecordTypeIndex(b.record(off)) == store::kTypeBarLine && !opensStaff(b, off);
            for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
                std::uint8_t* r = b.record(off);
                // Heads are counted one by one and stems only where they are rests: a chord of
                // three heads adds 3 heads and no rest.
                if (store::loadTag(r) == store::tagWord("not~")) ++heads;
                else if (store::loadTag(r) == store::tagWord("stem") && store::StemRec(r).isRest()) ++rests;
            }
            // The first staff stands for the system, as writeSystems puts each bar line through
            // all staves; staves that have none are still tallied one by one below.
            if (t == 0) counts.barlinesPerSystem.push_back(bars);
            counts.stavesWithoutBarlines += bars == 0;
        }
        counts.noteheadsPerSystem.push_back(heads);
        counts.restsPerSystem.push_back(rests);
        engine.ReleaseCursorToLevel(kEditRow, store::kLevelPage);
    }
    return counts;
}

// Lists the systems of all parts in score order with their page and staff count. Page numbers
// start at 1 and run on across parts: after a part of two pages, the next part's first page is 3.
// `pages` ends as the total and is 0 without a context.
std::vector<SystemParts> scoreSystemParts(model::ScoreEngine& engine, int& pages) {
    using store::kEditRow;
    std::vector<SystemParts> systems;
    pages = 0;
    if (!engine.GetContext()) return systems;
    for (int part = 0; engine.SelectRowPart(kEditRow, part) == store::kLevelScorePart; ++part) {
        for (int page = 0; engine.SelectRowPage(kEditRow, page) == store::kLevelPage; ++page) {
            ++pages;
            for (int s = 0; engine.SelectRowSystem(kEditRow, s) == store::kLevelSystem; ++s) {
                systems.push_back({pages, engine.GetRowStaffCount(kEditRow)});
                engine.ReleaseCursorToLevel(kEditRow, store::kLevelPage);
            }
            engine.ReleaseCursorToLevel(kEditRow, store::kLevelScorePart);
        }
    }
    return systems;
}

}  // namespace recognition::score

namespace recognition::score {

// The template entry for each staff from the top, matching the instruments buildScoreFromPage
// assigns; the two tables have to change together. -1 means no template, and a negative count
// gives an empty list.
std::vector<int> recognisedStaffPartEntries(int staves) {
    switch (staves) {
    case 1: return {9};
    case 2: return {0, 1};
    case 3: return {21, 0, 1};
    default: return std::vector<int>(std::size_t(std::max(0, staves)), -1);
    }
}

namespace {

// Replaces the target's size, distance and grouping too, so a caller that wants to keep those must
// read them before the call and set them again after it.
void copyLayoutEntry(store::StaffLayoutEntryRef to, store::StaffLayoutEntryRef from) {
    to.setStaffKind(from.staffKind());
    to.setPartStaffRef(from.partStaffRef());
    to.setStaffNumber(from.staffNumber());
    to.setSizeIndex(from.sizeIndex());
    for (int v = 0; v < 4; ++v) to.setVoicePart(v, from.voicePart(v));
    to.setDistance(from.distance());
    to.setGrouping(from.grouping());
}

}  // namespace

// Reduces the marks read from a page to those a layout keeps. A staff with no bar-line group
// becomes a group of one, so 0 turns into kLoneBarGroup while 0x0005 stays as it is; besides that
// only brace and grand-staff marks survive.
std::uint16_t recognisedStaffGrouping(std::uint16_t read) {
    constexpr std::uint16_t kBarGroup = 0x000F;  // the bar-line group's bits and the one above them
    constexpr std::uint16_t kLoneBarGroup = model::grouping::kBarMember | model::grouping::kBarBegin |
                                            model::grouping::kBarEnd;
    constexpr std::uint16_t kMarks = model::grouping::kindMask(model::grouping::kBraceMember) |
                                     model::grouping::kindMask(model::grouping::kGrandMember);
    const std::uint16_t bar = std::uint16_t(read & kBarGroup);
    return std::uint16_t((bar ? bar : kLoneBarGroup) | (read & kMarks));
}

// Works in two passes over the first part, the first for the largest staff count and the second to
// tie each system's staves to the part's, so the pages must all be there before it runs. With
// `fromTop` a smaller system takes the part's upper staves, otherwise its lower ones. The checks
// that return 0 come before any change.
int mapSystemLayouts(model::ScoreEngine& engine, bool fromTop) {
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx || engine.SelectRowPart(store::kEditRow, 0) <= 0) return 0;
    int staves = 0;
    for (int p = 0; engine.SelectRowPart(store::kEditRow, 0) > 0 && engine.SelectRowPage(store::kEditRow, p) > 0; ++p)
        for (int s = 0; engine.SelectRowSystem(store::kEditRow, s) > 0; ++s) {
            staves = std::max(staves, engine.GetRowStaffCount(store::kEditRow));
            engine.ReleaseCursorToLevel(store::kEditRow, store::kLevelPage);
        }
    engine.SelectRowPart(store::kEditRow, 0);
    const store::StaffLayoutRef part = store::LevelStaffLayout(*ctx, store::kEditRow);
    const int had = part ? part.count() : 0;
    if (had <= 0 || staves <= 0 || staves > store::StaffLayoutRef::kMaxEntries) return 0;
    // The part takes as many staves as its largest system; staves it did not have yet look like
    // its lowest one.
    for (int k = had; k < staves; ++k) copyLayoutEntry(part.entry(k), part.entry(had - 1));
    part.setCount(std::uint16_t(staves));
    part.setSetMark(1);
    // Done for all entries, since those copied from the lowest staff still carry its reference and
    // number.
    for (int k = 0; k < staves; ++k) {
        part.entry(k).setPartStaffRef(std::uint8_t(k));
        part.entry(k).setStaffNumber(std::uint8_t(k));
    }
    for (int p = 0; engine.SelectRowPart(store::kEditRow, 0) > 0 && engine.SelectRowPage(store::kEditRow, p) > 0; ++p)
        for (int s = 0; engine.SelectRowSystem(store::kEditRow, s) > 0; ++s) {
            const int n = engine.GetRowStaffCount(store::kEditRow);
            const store::StaffLayoutRef own = store::LevelStaffLayout(*ctx, store::kEditRow);
            if (own && n > 0) {
                own.setCount(std::uint16_t(n));
                for (int t = 0; t < n; ++t) {
                    // In a part of five staves a system of three maps to 0, 1, 2 from the top, or
                    // to 2, 3, 4 from the bottom.
                    const int index = fromTop ? t : staves - n + t;
                    const store::StaffLayoutEntryRef e = own.entry(t);
                    // Read before the copy below, which overwrites all three in the system's
                    // entry.
                    const std::uint16_t grouping = recognisedStaffGrouping(e.grouping());
                    const std::uint16_t distance = e.distance();
                    const std::uint8_t size = e.sizeIndex();
                    copyLayoutEntry(e, part.entry(index));
                    // The sizes and distances are the system's own, as its page shows them.
                    e.setDistance(distance);
                    e.setSizeIndex(size);
                    // The system keeps the grouping its page shows, and the part's staff takes it.
                    e.setGrouping(grouping);
                    // When several systems map to the same staff of the part, the last one visited
                    // decides its grouping.
                    part.entry(index).setGrouping(grouping);
                    // The instruments are the part's: the system keeps only the reference.
                    for (int v = 0; v < 4; ++v) e.setVoicePart(v, 0);
                }
                own.setSetMark(1);
            }
            engine.ReleaseCursorToLevel(store::kEditRow, store::kLevelPage);
        }
    engine.SelectRowPart(store::kEditRow, 0);
    return 1;
}

// Gives the first part's staves their instruments or names, chosen by the largest system, so it
// belongs after the last page. Returns 0 only when there is no context or no part to select.
int nameScorePartStaves(model::ScoreEngine& engine) {
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx || engine.SelectRowPart(store::kEditRow, 0) <= 0) return 0;
    // The page was read without its tempo: the score plays at 120 and shows no mark of it.
    ctx->tempo = -120;
    // The largest system over all pages of the part.
    int staves = 0;
    for (int p = 0; p < engine.GetRowPageCount(store::kEditRow); ++p) {
        if (engine.SelectRowPart(store::kEditRow, 0) <= 0 || engine.SelectRowPage(store::kEditRow, p) <= 0) break;
        const int systems = engine.GetRowSystemCount(store::kEditRow);
        for (int s = 0; s < systems; ++s)
            if (engine.SelectRowSystem(store::kEditRow, s) > 0) staves = std::max(staves, engine.GetRowStaffCount(store::kEditRow));
        engine.SelectRowPage(store::kEditRow, p);
    }
    engine.SelectRowPart(store::kEditRow, 0);
    // One staff is a melody's and two a keyboard's: systems added to the part later open with
    // that template's clefs.
    if (const store::ScorePartBlockRef part = store::CurrentScorePartBlock(*ctx, store::kEditRow); part && staves <= 2) {
        part.setSetting1(staves == 2 ? 1 : 0);
        part.setSetting2(1);
    }
    const std::vector<int> entries = recognisedStaffPartEntries(staves);
    for (int i = 0; i < staves; ++i) {
        const int entry = entries[std::size_t(i)];
        // A staff without a template entry, or whose entry cannot be set, falls through to a
        // numbered name: the fourth staff becomes "Part 4", shortened "Prt4".
        if (entry >= 0 && store::SetStaffPart(*ctx, store::kEditRow, i, entry)) continue;
        const std::string name = "Part " + std::to_string(i + 1);
        const std::string abbreviation = "Prt" + std::to_string(i + 1);
        store::SetStaffNames(*ctx, store::kEditRow, i, name.c_str(), abbreviation.c_str());
    }
    return 1;
}

}  // namespace recognition::score
