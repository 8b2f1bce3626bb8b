// The engine's operations on staff layouts: the part's table, grouping carried to the systems,
// staff sizes, and the staff labels left of a system.
#include <QFontMetrics>
#include <algorithm>

#include "model/cursor_guards.h"
#include "model/music_font.h"
#include "model/score_engine.h"
#include "model/score_fonts.h"
#include "platform/app_settings.h"
#include "platform/text_encoding.h"
#include "store/voice_tables.h"

namespace model {
namespace {

using store::kLevelScorePart;

// Bits of the score part's flag byte: no page header and no staff labels.
constexpr std::uint8_t kNoLabels = 0x08;
// Bits 2-3 of the score-view option word: the staff-label mode.
constexpr int kLabelModeShift = 2;
constexpr int kLabelNumbers = 1;
constexpr int kLabelNames = 2;
constexpr int kLabelAbbreviations = 3;
// Room between labels and staves and around them, in dots.
constexpr int kLabelPadding = 12;

// The text is decoded before it is cut, so n counts characters of the resulting string. A shorter
// text comes back whole.
QString cut(const std::string& cp1252, int n) { return platform::cp1252ToQString(cp1252).left(n); }

}  // namespace

// The table returned refers to the part's own bytes, and SetPartStaffLayout and
// NormalizePartGrouping write through it. With no score or no part the result is an empty table
// that tests false, so check it before reading entries.
StaffLayoutTable ScoreEngine::GetPartStaffLayout(int row) {
    store::ScoreContext* c = current();
    store::ScorePartBlockRef part = c ? store::CurrentScorePartBlock(*c, row) : store::ScorePartBlockRef();
    return part ? StaffLayoutTable(part.staffLayout()) : StaffLayoutTable();
}

int ScoreEngine::SetPartStaffLayout(store::StaffLayoutRef table, int row) {
    StaffLayoutTable target = GetPartStaffLayout(row);
    if (!target || !table) return 0;
    // A caller may pass the part's own table after editing it in place. The copy is then skipped,
    // but the loop below still runs, so the staff parts follow the edited entries.
    if (target.data() != table.data()) std::memmove(target.data(), table.data(), store::StaffLayoutRef::kSize);
    // Each staff is given the part of its first voice. current() can't be null here, because
    // target would have been empty without a score.
    for (int i = 0; i < target.size(); ++i) store::SetStaffPart(*current(), row, i, target.entry(i).voicePart(0));
    return 1;
}

// Works in two passes over the edit row's part. The first clears an end flag unless the next staff
// begins a group or there is no next staff; the second marks neighbouring staves that form a begin
// and end pair. Flags begin, end, begin, end keep both ends and mark pairs 0-1 and 2-3. Flags
// begin, end, none lose the end on staff 1, so no pair is marked.
void ScoreEngine::NormalizePartGrouping() {
    const StaffLayoutTable t = GetPartStaffLayout(store::kEditRow);
    const int n = t ? t.size() : 0;
    if (n < 2) return;
    auto g = [&](int i) { return t.entry(i).grouping(); };
    for (int i = 1; i < n; ++i)
        if (!(g(i) & grouping::kBarBegin) && (g(i - 1) & grouping::kBarEnd))
            t.entry(i - 1).setGrouping(std::uint16_t(g(i - 1) & ~grouping::kBarEnd));
    // This must follow the first pass, because it relies on the end flags that survived. A staff
    // carrying both begin and end is left out, so only groups of exactly two staves get the extra
    // bits.
    for (int j = 1; j < n; ++j) {
        if ((g(j) & grouping::kBarEnd) && (g(j - 1) & grouping::kBarBegin) && !(g(j) & grouping::kBarBegin) &&
            !(g(j - 1) & grouping::kBarEnd)) {
            t.entry(j).setGrouping(std::uint16_t(g(j) | 0x500));
            t.entry(j - 1).setGrouping(std::uint16_t(g(j - 1) | 0x300));
        }
    }
    // The systems have layouts of their own, so the changed flags are carried to them as well.
    ApplyPartGroupingToSystems(store::kEditRow);
}

int ScoreEngine::ApplyPartGroupingToSystems(int row) {
    const StaffLayoutTable part = GetPartStaffLayout(row);
    if (!part) return 0;
    CursorPositionGuard guard(this, row, false);
    // Releasing the row to the part level drops its page and system, so the kSelectNext walk
    // covers the part from its first page. The guard is taken before this, while the old position
    // is still set.
    ReleaseCursorToLevel(row, kLevelScorePart);
    while (SelectRowPage(row, store::kSelectNext)) {
        while (SelectRowSystem(row, store::kSelectNext)) {
            const StaffLayoutTable system = GetRowStaffLayout(row);
            // A system's layout can be the part's own table. Applying the grouping to it would use
            // the same bytes as source and target, so it is passed over.
            if (system && system.data() != part.data()) ApplyPartGroupingToSystemTable(part, system);
        }
    }
    return 1;
}

// Staves with five lines and zero spacing take sizeIndex directly. The others keep their line
// count and spacing and get an entry of height h, found or added in the score's size table. The
// caller must therefore pass a sizeIndex that already stands for a five-line size of the wanted
// height. For three staves, distances 200 and 300 give 200, 200, 300.
void ScoreEngine::SetStaffSizesInLayout(StaffLayoutTable layout, int sizeIndex, int h, int distance, int lastDistance) {
    const StaffSizeTable sizes = GetStaffSizeTable();
    if (!layout || !sizes) return;
    const int n = layout.size();
    for (int i = 0; i < n; ++i) {
        store::StaffLayoutEntryRef e = layout.entry(i);
        // The clamp keeps the table reads below in range when an entry holds too large an index.
        // It affects only the lookup, not the stored index.
        const int s = std::min<int>(e.sizeIndex(), store::StaffSizeTableRef::kMaxEntries - 1);
        if (sizes.lines(s) == 5 && sizes.spacing(s) == 0) {
            e.setSizeIndex(std::uint8_t(sizeIndex));
        } else {
            const int found = sizes.FindOrAdd(sizes.lines(s), h, sizes.spacing(s));
            // A negative result means no entry could be had, and the staff keeps the size it has.
            if (found >= 0) e.setSizeIndex(std::uint8_t(found));
        }
        e.setDistance(std::uint16_t(i == n - 1 ? lastDistance : distance));
    }
}

void ScoreEngine::ApplyStandardStaffSize() {
    const StaffSizeTable sizes = GetStaffSizeTable();
    if (!sizes) return;
    // The size entry is secured before any layout is touched. If the table has no place for it,
    // the score stays as it was.
    const int index = sizes.FindOrAdd(5, 90, 0);
    if (index < 0) return;
    CursorPositionGuard guard(this, store::kEditRow, true);
    // SelectRowPart returning 0 ends the loop, so the number of parts needn't be known. Each
    // part's own layout is set before the walk over its pages moves the cursor down.
    for (int part = 0; SelectRowPart(store::kEditRow, part); ++part) {
        SetStaffSizesInLayout(GetPartStaffLayout(store::kEditRow), index, 90, 200, 300);
        while (SelectRowPage(store::kEditRow, store::kSelectNext)) {
            while (SelectRowSystem(store::kEditRow, store::kSelectNext)) {
                const StaffLayoutTable own = GetRowSystemBlock(store::kEditRow).staffLayout();
                // The layout is read from the system block itself, and only a system whose set
                // mark is nonzero has its sizes changed.
                if (own.setMark() != 0) SetStaffSizesInLayout(own, index, 90, 200, 300);
            }
        }
    }
}

// --- staff labels ---

namespace {

// Bundles what a label lookup needs, so that widestLabel can run without the engine or a cursor.
// count is the number of staves in the part's layout, not in one system's.
struct LabelSource {
    store::PartTableRef parts;
    store::ScorePartStaffAreaRef area;
    int count = 0;
};

// The widest label: names cut to `cut` characters, or abbreviations.
int widestLabel(const LabelSource& s, const QFont& font, bool names, int cutAt) {
    const QFontMetrics fm(font);
    // Starting from 0 makes a part without staves measure 0. The cut applies to abbreviations as
    // well as to names.
    int widest = 0;
    for (int i = 0; i < s.count; ++i) {
        const std::string text = names ? GetPartStaffName(i, s.parts, s.area) : GetPartStaffAbbreviation(i, s.parts, s.area);
        widest = std::max(widest, fm.horizontalAdvance(cut(text, cutAt)));
    }
    return widest;
}

}  // namespace

// The first system of the first page is measured with names of up to 16 characters, later systems
// with abbreviations of up to 3. The width covers all staves of the part, even those the system
// leaves out, so it doesn't depend on which staves are shown. The font must already be scaled by
// the caller.
int ScoreEngine::MeasureStaffNames(int row, const QFont& font, Painter*) {
    store::ScoreContext* c = current();
    store::ScorePartBlockRef part = c ? store::CurrentScorePartBlock(*c, row) : store::ScorePartBlockRef();
    if (!part) return 0;
    const LabelSource source{c->partTable(), part.staffArea(), StaffLayoutTable(part.staffLayout()).size()};
    const bool first = GetRowPageIndex(row) == 0 && GetRowSystemIndex(row) == 0;
    return first ? widestLabel(source, font, true, 16) : widestLabel(source, font, false, 3);
}

// Returns the room, in dots, that the labels need beyond the page's left margin, or 0 if they fit.
// On the first system the page margin isn't subtracted, so the result there is the full label
// width plus the gap.
int ScoreEngine::MeasureStaffNameMargin(int row, Painter* painter) {
    store::ScoreContext* c = current();
    store::ScorePartBlockRef editPart = c ? store::CurrentScorePartBlock(*c, store::kEditRow) : store::ScorePartBlockRef();
    // The flag is read from the edit row's part, even when another row is being measured.
    if (!c || (editPart && (editPart.flags() & kNoLabels))) return 0;
    store::ScorePartBlockRef part = store::CurrentScorePartBlock(*c, row);
    if (!part) return 0;
    const bool first = GetRowPageIndex(row) == 0 && GetRowSystemIndex(row) == 0;
    const StaffLayoutTable layout = GetRowStaffLayout(row);
    const StaffSizeTable sizes = GetStaffSizeTable();
    int lastHeight = 0;
    if (layout && layout.size() > 0) {
        const int s = layout.entry(layout.size() - 1).sizeIndex();
        lastHeight = s < store::StaffSizeTableRef::kMaxEntries ? sizes.height(s) : 0;
    }
    // A last staff of height 90 gives 90 / 4 + 12 = 34 dots.
    const int gap = lastHeight / 4 + kLabelPadding;
    const store::PageFormatRef format = GetRowPageFormat(row);
    QFont font = ScaleTextFont(m_TextStyles.StyleOrDefault(kInstrumentNameStyle), format ? format.resolution() : 300, nullptr);
    // Later systems use three quarters of the size. The lower bound of 1 is needed because Qt
    // requires a pixel size greater than 0.
    if (!first) font.setPixelSize(std::max(1, font.pixelSize() * 3 / 4));
    if (first) return MeasureStaffNames(row, font, painter) + gap;

    const LabelSource source{c->partTable(), part.staffArea(), StaffLayoutTable(part.staffLayout()).size()};
    int width = widestLabel(source, font, false, 3);
    const int margin = format ? format.leftMargin() : 0;
    if (margin < gap + width + kLabelPadding) width = widestLabel(source, font, false, 2);
    // With gap 34, width 40 and margin 100, the room is 34 + 40 + 12 - 100 = -14, so 0 is
    // returned. With margin 50 the labels are first cut to 2 characters; if they then measure 28,
    // the room is 34 + 28 + 12 - 50 = 24. A margin of 1 to 11 dots serves as the padding itself
    // and cancels out, leaving gap + width.
    const int room = gap + width + (margin >= 1 && margin <= 11 ? margin : kLabelPadding) - margin;
    return room < 1 ? 0 : room;
}

int ScoreEngine::DrawStaffNames(int row, Painter& painter, const platform::ZoomRatio* zoom) {
    int mode = (platform::programSettings().enfView.u16(0) >> kLabelModeShift) & 3;
    if (mode == 0) return 1;
    const bool first = GetRowPageIndex(row) == 0 && GetRowSystemIndex(row) == 0;
    // The first system shows names in every mode but 0. Later systems draw nothing in names mode,
    // so there the labels appear once, at the start of the part.
    if (first) mode = kLabelNames;
    else if (mode == kLabelNames) return 1;

    store::ScoreContext* c = current();
    store::ScorePartBlockRef part = c ? store::CurrentScorePartBlock(*c, row) : store::ScorePartBlockRef();
    const StaffLayoutTable layout = GetRowStaffLayout(row);
    if (!part || !layout) return 1;
    const store::PageFormatRef format = GetRowPageFormat(row);
    const TextStyle style = m_TextStyles.StyleOrDefault(kInstrumentNameStyle);
    PainterFont font;
    font.text = ScaleTextFont(style, format ? format.resolution() : 300, zoom);
    if (!first) font.text.setPixelSize(std::max(1, font.text.pixelSize() * 3 / 4));
    auto scale = [zoom](int v) { return zoom ? zoom->Scale(v) : v; };

    const int zoomedMargin = scale(format ? format.leftMargin() : 0);
    // A margin narrower than the padding becomes the inset itself, so that the labels start no
    // further right than the margin.
    const int inset = zoomedMargin > 0 && zoomedMargin < scale(kLabelPadding) ? zoomedMargin : scale(kLabelPadding);
    const int staffBefore = GetRowStaffIndex(row);
    if (mode == kLabelNames && SelectRowStaff(row, 0)) {
        platform::Rect first0;
        GetStaffRect(row, &first0);
        if (zoom) zoom->ScaleRect(first0);
        // The font and the rectangle are both zoomed here, so the widths can be compared. Names
        // that would reach the first staff's left edge give way to abbreviations for the whole
        // system.
        if (inset + MeasureStaffNames(row, font.text, &painter) >= first0.left) mode = kLabelAbbreviations;
    }
    const bool hasMargin = MeasureStaffNameMargin(row, &painter) > 0;

    const PainterFont oldFont = painter.selectFont(font);
    const int oldAlign = painter.setTextAlign(text_align::kBaseline | text_align::kLeft);
    const Colour oldColour = painter.setTextColour(style.colour());
    const BackgroundMode oldMode = painter.setBackgroundMode(BackgroundMode::Transparent);
    for (int i = 0; i < layout.size(); ++i) {
        if (!SelectRowStaff(row, i)) continue;
        platform::Rect r;
        GetStaffRect(row, &r);
        if (zoom) zoom->ScaleRect(r);
        // A system's staff can stand at another position in the part, so the label is looked up by
        // its part staff reference and not by i. In numbers mode, reference 2 is drawn as "3.".
        const int ref = layout.entry(i).partStaffRef();
        QString text;
        if (mode == kLabelNumbers) text = QStringLiteral("%1.").arg(ref + 1);
        else if (mode == kLabelNames) text = cut(GetPartStaffName(ref, c->partTable(), part.staffArea()), 16);
        else text = cut(GetPartStaffAbbreviation(ref, c->partTable(), part.staffArea()), 6);
        // The baseline lies a quarter of the staff height above its bottom: bottom 100 and height
        // 40 give 90.
        const int baseline = r.bottom - r.height() / 4;
        // When extra room is reserved, labels line up at the inset. Otherwise each is centred
        // between the inset and the margin: margin 100, inset 12 and text width 40 give 12 + 48 /
        // 2 = 36.
        const int x = hasMargin ? inset : inset + (zoomedMargin - painter.textExtent(text).width() - inset) / 2;
        painter.textOut(x, baseline, text);
    }
    // The loop has no early return, so the painter's state is always put back here, in reverse
    // order of the changes.
    painter.setBackgroundMode(oldMode);
    painter.setTextColour(oldColour);
    painter.setTextAlign(oldAlign);
    painter.selectFont(oldFont);
    if (staffBefore >= 0) SelectRowStaff(row, staffBefore);
    return 1;
}

// The "{" of a grand-staff group, in the serif text face stretched to the rectangle, its black box
// starting at the rectangle's top-left corner.
int DrawBraceGlyph(Painter& painter, const platform::Rect& rect) {
    InstallTextFontSubstitutes();
    if (rect.width() <= 0 || rect.height() <= 0) return 0;
    QFont font(QStringLiteral("Times New Roman"));
    // The font size is ten ninths of the height, rounded to nearest: height 90 gives 904 / 9 =
    // 100. The 64-bit product can't overflow for tall rectangles.
    font.setPixelSize(std::max(1, int((std::int64_t(rect.height()) * 10 + 4) / 9)));
    const QString brace = QStringLiteral("{");
    const int natural = QFontMetrics(font).tightBoundingRect(brace).width();
    if (natural <= 0) return 0;
    // Stretch is a percentage, which Qt accepts from 1 to 4000. A glyph 20 wide in a rectangle 30
    // wide gets 150.
    font.setStretch(std::clamp(int(std::int64_t(100) * rect.width() / natural), 1, 4000));
    // The box is measured again because stretching changes it. Its left and top are relative to
    // the baseline origin, so subtracting them below puts the ink at the rectangle's corner: top
    // 10 and box top -70 give baseline 80.
    const QRect box = QFontMetrics(font).tightBoundingRect(brace);
    PainterFont pf;
    pf.text = font;
    const PainterFont oldFont = painter.selectFont(pf);
    const int oldAlign = painter.setTextAlign(text_align::kBaseline | text_align::kLeft);
    const Colour oldColour = painter.setTextColour(platform::programSettings().enfView.u32(16));
    const BackgroundMode oldMode = painter.setBackgroundMode(BackgroundMode::Transparent);
    painter.textOut(rect.left - box.left(), rect.top - box.top(), brace);
    painter.setBackgroundMode(oldMode);
    painter.setTextColour(oldColour);
    painter.setTextAlign(oldAlign);
    painter.selectFont(oldFont);
    return 1;
}

}  // namespace model
