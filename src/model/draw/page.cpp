/*
 * Draws a page from the outside in. DrawPage puts header, tempo mark and page number around its
 * systems, and DrawSystem draws staff lines, brackets, symbols and controller windows in that
 * order, so later layers cover earlier ones. These routines share one cursor row and move it as
 * they go, so the staff or system has to be selected again after a call. Layout values are in page
 * dots until the zoom scales them. DrawControllerStaff uses the same staff and symbol routines to
 * draw a single staff inside a given rectangle.
 */
#include "model/draw/page.h"

#include <QString>
#include <algorithm>

#include "framework/shell.h"
#include "model/cursor_guards.h"
#include "model/draw/draw_hooks.h"
#include "model/draw/draw_primitives.h"
#include "model/draw/draw_settings.h"
#include "model/draw/measure.h"
#include "model/glyph_tables.h"
#include "model/score_fonts.h"
#include "model/score_model.h"
#include "model/record_cursor.h"
#include "model/tempo_mark_cursor.h"
#include "platform/app_settings.h"
#include "platform/strings.h"
#include "store/score_levels.h"

namespace model::draw {
namespace {

// Header flags of the first page of a score part.
constexpr int kTitleShown = 0x01, kComposerShown = 0x02, kPartNamed = 0x04, kSeveralParts = 0x08, kHasTempo = 0x10;
// The paper every page is drawn on.
constexpr Colour kPaperColour = 0xFFFFFF;
// A page number goes only where the last system ends this far above the number's line.
constexpr int kPageNumberLine = 160;   // dots above the page bottom
constexpr int kPageNumberClearance = 80;
constexpr int kHeaderLineStep = 200;   // dots from the title line to the composer line
constexpr int kComposerClearance = 20;  // dots kept between the composer's line and the first system
constexpr int kMinTempoMarkTop = 151;  // dots: a staff higher up leaves no room for the mark

// A page without a format, or with a resolution of zero or less, counts as 300 dpi, so text
// scaling always gets a positive value.
int pageDpi(ScoreModel& model, int row) {
    const store::PageFormatRef f = model.GetRowPageFormat(row);
    return f.data() && f.resolution() > 0 ? f.resolution() : 300;
}

void frameRect(Painter& p, const platform::Rect& r) {
    const Pen oldPen = p.selectPen({0x808080, 0, false});
    const Brush oldBrush = p.selectBrush({0, true});
    p.rectangle(r);
    p.selectBrush(oldBrush);
    p.selectPen(oldPen);
}

// Writes one header text in a text style's font.
// The height of a header text in its style's font (device units).
int headerTextHeight(ScoreModel& model, int row, Painter& p, const platform::ZoomRatio& zoom, int style,
                     const QString& text) {
    PainterFont font;
    // Must be scaled exactly as in headerText, or the height used to place the composer's line
    // won't match the text that is drawn.
    font.text = ScaleTextFont(model.m_TextStyles.StyleOrDefault(style), pageDpi(model, row), &zoom);
    const PainterFont oldFont = p.selectFont(font);
    const int height = p.textExtent(text).height();
    p.selectFont(oldFont);
    return height;
}

// `align` decides which point of the text x stands for: DrawPage passes the centre for the title
// and the right margin for the composer. Font, alignment and colour are put back afterwards.
void headerText(ScoreModel& model, int row, Painter& p, const platform::ZoomRatio& zoom, int style, int align, int x,
                int y, const QString& text) {
    const TextStyle s = model.m_TextStyles.StyleOrDefault(style);
    PainterFont font;
    font.text = ScaleTextFont(s, pageDpi(model, row), &zoom);
    const PainterFont oldFont = p.selectFont(font);
    const int oldAlign = p.setTextAlign(align);
    const Colour oldColour = p.setTextColour(s.colour());
    p.textOut(x, y, text);
    p.setTextColour(oldColour);
    p.setTextAlign(oldAlign);
    p.selectFont(oldFont);
}

// Compares all four indices with the row's current position, so the row must already stand on the
// staff in question.
bool errorMarkedStaff(ScoreModel& model, int row) {
    const ErrorCheckPosition& e = model.m_ErrorPos;
    return e.show && e.scorePart == model.GetRowPartIndex(row) && e.page == model.GetRowPageIndex(row) &&
           e.system == model.GetRowSystemIndex(row) && e.staff == model.GetRowStaffIndex(row);
}

}  // namespace

// Works on the staff the row stands on. With `moveTo` the lines start at (x, y) instead of their
// place on the page, keeping their width, thickness and spacing. Returns 0 when the staff has no
// room rectangle or is out of view.
int DrawStaffLines(ScoreModel& model, int row, Painter& p, const platform::ZoomRatio& zoom, int sizeIndex,
                   bool withControllerBand, bool moveTo, int x, int y) {
    platform::Rect staffRect, room;
    if (!model.GetStaffVerticalRoom(row, staffRect, room)) return 0;
    platform::Rect zoomedRoom = room;
    zoom.ScaleRect(zoomedRoom);
    // A moved staff isn't tested, because its place on the page says nothing about where it will
    // be drawn.
    if (!moveTo && !p.rectVisible(zoomedRoom)) return 0;

    const StaffMetrics m = ComputeStaffMetrics(model, row, &zoom);
    // Each later test overrides the earlier ones, so a selected system is still black on the walk
    // row, and the uniform colour beats everything.
    Colour colour = SymbolColour();
    if ((ViewOptions() & view_option::kGreyOtherStaves) && !m.isCursorStaff) colour = colour::kGreyed;
    if (IsRowSystemSelected(model, row)) colour = colour::kSelected;
    if (ControllersOverStaves()) colour = BehindControllersColour();
    if (row == store::kWalkRow) colour = colour::kBlack;
    if (model.m_bUniformColour) colour = BehindControllersColour();

    const StaffSizeTable sizes = model.GetStaffSizeTable();
    // Five lines when the size index is outside the table or its entry has no lines.
    const int n = sizeIndex >= 0 && sizeIndex < sizes.size() && sizes.lines(sizeIndex) > 0 ? sizes.lines(sizeIndex) : 5;
    platform::Rect line{m.zoomedLeft, m.zoomedTop, m.zoomedLeft + m.zoomedWidth, m.zoomedTop + m.zoomedLineThickness};

    // Painted before the lines so that they stay visible on top. Without bit 0x1 in the controller
    // kinds, only the first staff of a system gets a band.
    if (withControllerBand && row != store::kWalkRow && ControllerDisplayMode() == 1 &&
        ((ControllerKinds() & 0x1) || model.GetRowStaffIndex(row) == 0) && model.m_Pane) {
        // The height from the first line to the last: five lines with spacing 10 and thickness 1
        // give 40.
        const int areaHeight = (n - 1) * m.zoomedLineSpacing + m.zoomedLineThickness - 1;
        const platform::EnfViewSettings& view = platform::programSettings().enfView;
        const int band = GetControllerBandHeight(areaHeight, view.u8(104), view.u8(105));
        const platform::Rect area{m.zoomedLeft, m.zoomedTop - band, m.zoomedLeft + m.zoomedWidth,
                                  m.zoomedTop + areaHeight + band};
        model.m_Pane->RenderBackground(area, model.GetControllerKey(row), p);
    }
    // Only width and height are taken from the page, so the metrics still decide the length and
    // thickness of the lines.
    if (moveTo) line = {x, y, x + line.width(), y + line.height()};
    if (errorMarkedStaff(model, row)) drawHooks().DrawErrorMarks(model, row, p, m, n);

    const Pen oldPen = p.selectPen({colour, 0, false});
    const Brush oldBrush = p.selectBrush({colour, false});
    for (int i = 0; i < n; ++i) {
        p.fillRect(line, colour);
        line.offset(0, m.zoomedLineSpacing);
    }
    p.selectBrush(oldBrush);
    p.selectPen(oldPen);
    return 1;
}

// Goes through the staves from top to bottom. A begin flag stores the upper end and the matching
// end flag on the same or a later staff draws the shape, so at most one brace and one grand brace
// can be open at a time. The row is left on the last staff selected.
int DrawSystemBrackets(ScoreModel& model, int row, Painter& p, const platform::ZoomRatio& zoom) {
    const Colour colour = SymbolColour();
    const Pen oldPen = p.selectPen({colour, 0, false});
    const Brush oldBrush = p.selectBrush({colour, false});
    const StaffLayoutTable layout = model.GetRowStaffLayout(row);
    const int staves = model.GetRowStaffCount(row);
    // Kept outside the loop because the staff that ends a group needs the place of the one that
    // began it.
    int braceLeft = 0, braceTop = 0;
    platform::Rect grand;
    for (int i = 0; i < staves; ++i) {
        if (model.SelectRowStaff(row, i) != store::kLevelStaff) break;
        if (!layout.data() || i >= layout.size()) break;
        const StaffMetrics m = ComputeStaffMetrics(model, row, &zoom);
        const int s = m.zoomedLineSpacing, t = std::max(1, m.zoomedLineThickness);
        const int flags = layout.entry(i).grouping() & 0x777;
        if (flags & grouping::kBraceBegin) {
            braceLeft = m.zoomedLeft - s;
            braceTop = m.zoomedTop;
        }
        if (flags & grouping::kBraceEnd) {
            ScoreFontSelector font(p, kMusicFontKind, s, colour, BackgroundMode::Transparent);
            StaffMetrics origin = m;
            // The coordinates below already contain the staff's place on the page, so the glyph
            // painter must not add it a second time.
            origin.zoomedLeft = origin.zoomedTop = 0;
            const GlyphPainter gp(origin);
            const int e = gp.GetMeasuredHeight(&p, glyph::kBraceHookUp);
            // The hooks stick out by half their height beyond the outer staves. With braceTop =
            // 100 and e = 20 the bar's end is at 110 and the upper hook covers 90 to 110.
            const int top = braceTop + e / 2;
            const int bottom = m.zoomedTop + 4 * s + t - e / 2;
            gp.DrawGlyph(p, braceLeft, top - e, glyph::kBraceHookUp, nullptr);
            gp.DrawGlyph(p, braceLeft, bottom, glyph::kBraceHookDown, nullptr);
            // Reaches one line thickness into both hooks so that rounding leaves no gap between
            // bar and hook.
            p.fillRect({braceLeft, top - t, braceLeft + 2 * t, bottom + t}, colour);
        }
        if (flags & grouping::kGrandBegin) {
            // Inside a brace the grand brace moves one more spacing to the left, because the
            // brace's bar already stands one spacing from the staff.
            grand.left = m.zoomedLeft - ((flags & grouping::kBraceMember) ? 3 * s : 2 * s);
            grand.right = grand.left + t + 2 * s;
            grand.top = m.zoomedTop;
        }
        if (flags & grouping::kGrandEnd) {
            grand.bottom = m.zoomedTop + t + 4 * s;
            DrawBraceGlyph(p, grand);
        }
    }
    p.selectBrush(oldBrush);
    p.selectPen(oldPen);
    return 1;
}

namespace {

// The box of the score's tempo mark above the row's staff; false when the score shows none there.
bool tempoMarkBox(ScoreModel& model, int row, const platform::ZoomRatio& zoom, int dx, int dy, platform::Rect* box) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx || ctx->tempo < 1) return false;
    platform::Rect staff;
    if (!model.GetStaffRect(row, &staff) || staff.top < kMinTempoMarkTop) return false;
    // All sizes are multiples of 25 scaled dots. At full size a staff at left 100, top 200 gives a
    // box from 112 to 262 across and from 25 to 106 down.
    const int u = zoom.Scale(25);
    box->left = dx + zoom.Scale(staff.left) + u / 2;
    box->right = box->left + 6 * u;
    box->top = zoom.Scale(staff.top) + dy - 7 * u;
    box->bottom = box->top + 13 * u / 4;
    return true;
}

}  // namespace

int DrawScoreTempoMark(ScoreModel& model, int row, Painter& p, const platform::ZoomRatio& zoom, int dx, int dy) {
    platform::Rect r;
    if (!tempoMarkBox(model, row, zoom, dx, dy, &r)) return 0;
    // Not null here, since tempoMarkBox has already returned false without a context.
    store::ScoreContext* ctx = model.GetContext();
    CTempoMarkCursor mark;
    if (!mark.CreateDetached() || !mark.GetData()) return 0;
    // A beat unit that isn't set counts as 4.
    mark.SetQuarterTempo(ctx->tempo, ctx->tempoBeatUnit > 0 ? ctx->tempoBeatUnit : 4);
    return mark.Draw(p, r, SymbolColour(), BackgroundMode::Opaque, kPaperColour);
}

int DrawSystem(ScoreModel& model, int row, Painter& p, const platform::ZoomRatio& zoom, bool fillCurrentSystem) {
    platform::Rect rect;
    if (!model.GetSystemRect(row, &rect)) rect = {};
    zoom.ScaleRect(rect);
    // Marks the system the edit row stands in, whichever row is drawing. It comes first so that
    // the staves are drawn over it.
    if (fillCurrentSystem && model.GetRowPartIndex(row) == model.GetRowPartIndex(store::kEditRow) &&
        model.GetRowPageIndex(row) == model.GetRowPageIndex(store::kEditRow) &&
        model.GetRowSystemIndex(row) == model.GetRowSystemIndex(store::kEditRow))
        p.fillRect(rect, CurrentSystemColour());

    const StaffLayoutTable layout = model.GetRowStaffLayout(row);
    const int staves = model.GetRowStaffCount(row);
    // The lines of all staves come before any symbols, because notes and stems may reach into a
    // neighbouring staff and would otherwise be crossed by its lines.
    for (int i = 0; i < staves; ++i) {
        if (model.SelectRowStaff(row, i) != store::kLevelStaff) break;
        const int size = layout.data() && i < layout.size() ? layout.entry(i).sizeIndex() : 0;
        DrawStaffLines(model, row, p, zoom, size, true, false, 0, 0);
    }
    DrawSystemBrackets(model, row, p, zoom);
    for (int i = 0; i < staves; ++i) {
        // The loop above and DrawSystemBrackets have moved the row, so the staff is selected
        // afresh.
        if (model.SelectRowStaff(row, i) != store::kLevelStaff) break;
        const StaffMetrics m = ComputeStaffMetrics(model, row, &zoom);
        // One staff height is allowed at the sides and three above and below, since ledger notes,
        // slurs and text stand far outside the lines.
        if (!p.rectVisible({m.zoomedLeft - m.zoomedHeight, m.zoomedTop - 3 * m.zoomedHeight,
                            m.zoomedLeft + m.zoomedWidth + m.zoomedHeight, m.zoomedTop + 4 * m.zoomedHeight}))
            continue;
        DrawMeasureSymbols(model, row, p, m);
    }
    if (row != store::kWalkRow && ControllersOverStaves() && model.m_Pane) {
        for (int i = 0; i < staves; ++i) {
            if (model.SelectRowStaff(row, i) != store::kLevelStaff) break;
            platform::Rect staffRect, room;
            if (!model.GetStaffVerticalRoom(row, staffRect, room)) continue;
            const bool tempo = (ControllerKinds() & 0x2) != 0;
            // Tempo belongs to the whole system, so its window is placed once, on the first staff.
            if (tempo && i != 0) continue;
            // The staff's line area, widened above and below by the controller's height step.
            platform::Rect area = staffRect;
            zoom.ScaleRect(area);
            const int band = ViewSettingsBandStep(tempo);
            // The step counts eighths of the staff height, rounded: a step of 3 on a height of 41
            // widens the area by 15 on both sides.
            const int widen = (band * area.height() + 4) / 8;
            area.top -= widen;
            area.bottom += widen;
            model.m_Pane->PlaceWindow(area, model.GetPackedCursorPosition(row), row, p, ControllerDisplayMode() == 3,
                                      zoom);
        }
    }
    if (ViewOptions() & view_option::kRecordFrames) frameRect(p, rect);
    return 1;
}

// Draws the page the row stands on, or the edit row's page when the row has none. With the
// tempo-mark-only state set, just the mark and the first system's staff names are drawn over the
// existing page. The return value is 1 on all paths.
int DrawPage(ScoreModel& model, int row, Painter& p, const platform::ZoomRatio& zoom, bool fillCurrentSystem) {
    if (model.GetRowPageIndex(row) < 0) {
        if (model.SelectRowPart(row, model.GetRowPartIndex(store::kEditRow)) != store::kLevelScorePart ||
            model.SelectRowPage(row, model.GetRowPageIndex(store::kEditRow)) != store::kLevelPage)
            return 1;
    }
    // Taken after the row has been given its page, so the position it holds is a valid one on that
    // page.
    CursorPositionGuard guard(&model, row, false);
    const BackgroundMode oldMode = p.setBackgroundMode(BackgroundMode::Transparent);
    const store::PageFormatRef format = model.GetRowPageFormat(row);
    if (!format.data()) return 1;
    const int pageWidth = format.pageWidth(), pageHeight = format.pageHeight();
    // The middle between the margins and not of the sheet: margins of 200 and 100 on a width of
    // 2500 give 1300.
    const int centreX = zoom.Scale((format.leftMargin() + pageWidth - format.rightMargin()) / 2);
    const int rightX = zoom.Scale(pageWidth - format.rightMargin());
    const int leftX = zoom.Scale(format.leftMargin());
    store::ScoreContext* ctx = model.GetContext();
    const int part = model.GetRowPartIndex(row), page = model.GetRowPageIndex(row);
    // Asked once when only the score's tempo changed: the mark (and the staff names beside it) are
    // drawn over the page as it stands, the rest of the page left as it is.
    const bool tempoMarkOnly = (framework::AppStateFlags() & framework::state::kTempoMarkOnly) != 0;

    if (page == 0 && ctx && ctx->rows[row].scorePart) {
        const store::ScorePartBlockRef block(ctx->rows[row].scorePart);
        int flags = 0;
        const std::string title = model.GetTitle(), composer = model.GetComposer();
        if (!title.empty() && (block.headerSwitches() & 0x01)) flags |= kTitleShown;
        if (!composer.empty() && (block.headerSwitches() & 0x02)) flags |= kComposerShown;
        if (model.PartHasName(row)) flags |= kPartNamed;
        if (ctx->scorePartCount > 1) flags |= kSeveralParts;
        if (ctx->tempo > 0) flags |= kHasTempo;
        // This switch of the score part turns off the whole header, tempo mark included.
        if (block.flags() & 0x08) flags = 0;
        const int headerTop = zoom.Scale(block.headerY());
        int y = headerTop;
        // With several parts the line below the title is stepped over even when there is no title
        // to write, so the composer keeps the same height in all cases.
        if (flags & (kTitleShown | kSeveralParts)) {
            const QString t = QString::fromLatin1(title.c_str());
            QString line;
            if ((flags & kTitleShown) && !(flags & kSeveralParts)) {
                line = t;
            } else if ((flags & kTitleShown) && !(flags & kPartNamed)) {
                // The text from the resources takes the title and the part's number, counted from
                // 1. It is used when a score of several parts has no name for this one.
                line = platform::loadQString(24710);
                line.replace(QStringLiteral("%s"), t).replace(QStringLiteral("%d"), QString::number(part + 1));
            } else if (flags & kTitleShown) {
                line = t + QStringLiteral(" - ") + QString::fromLatin1(model.GetPartName(row).c_str());
            }
            if (!line.isEmpty() && !tempoMarkOnly)
                headerText(model, row, p, zoom, kTitleStyle, text_align::kTop | text_align::kCenter, centreX, y, line);
            y += zoom.Scale(kHeaderLineStep);
        }
        if (flags & kComposerShown) {
            // The composer's line ends above the first system: where the step below the title would
            // put it into the system's staves, it moves up, at most onto the title's own line (the
            // title is centred, the composer stands at the right).
            const QString text = QString::fromLatin1(composer.c_str());
            platform::Rect first;
            if (model.SelectRowSystem(row, 0) == store::kLevelSystem && model.GetSystemRect(row, &first)) {
                // The lowest y at which the composer's text still ends above the system. At full
                // size, with the system at 330 and a text height of 40, this is 330 - 20 - 40 =
                // 270, so a y of 300 becomes 270.
                const int clear = zoom.Scale(first.top) - zoom.Scale(kComposerClearance) -
                                  headerTextHeight(model, row, p, zoom, kComposerStyle, text);
                // The header's top wins over the clearance: if the system stands so high that
                // `clear` lies above the title's line, the text stays on that line.
                y = std::max(std::min(y, clear), headerTop);
            }
            if (!tempoMarkOnly)
                headerText(model, row, p, zoom, kComposerStyle, text_align::kTop | text_align::kRight, rightX, y, text);
        }
        if (model.SelectRowSystem(row, 0) == store::kLevelSystem && model.SelectRowStaff(row, 0) == store::kLevelStaff) {
            // Drawn over the page as it stands, the old mark goes first: its box becomes the white
            // paper every page is drawn on.
            if (platform::Rect box; tempoMarkOnly && (flags & kHasTempo) && tempoMarkBox(model, row, zoom, 0, 0, &box))
                p.fillRect(box, kPaperColour);
            if (flags & kHasTempo) DrawScoreTempoMark(model, row, p, zoom, 0, 0);
            if (StaffNameMode() != 0) model.DrawStaffNames(row, p, &zoom);
        }
        // Returns the row from the first staff to the page before the systems are counted and
        // walked.
        model.SelectRowPage(row, page);
    }

    // Reset on the first page drawn, so the next call paints in full again.
    if (tempoMarkOnly) framework::AppStateFlags() &= ~framework::state::kTempoMarkOnly;
    // No systems means the loop is skipped and the symbols already on the page stay untouched.
    const int systems = tempoMarkOnly ? 0 : model.GetRowSystemCount(row);
    int lastBottom = 0;
    for (int s = 0; s < systems; ++s) {
        if (model.SelectRowSystem(row, s) != store::kLevelSystem) break;
        DrawSystem(model, row, p, zoom, fillCurrentSystem);
        // The first system of the first page had its names drawn with the header.
        if (StaffNameMode() != 0 && !(page == 0 && s == 0)) {
            // DrawSystem leaves the row on the last staff it visited, so the first one is selected
            // again before the names are drawn.
            model.SelectRowStaff(row, 0);
            model.DrawStaffNames(row, p, &zoom);
        }
        platform::Rect r;
        if (model.GetSystemRect(row, &r)) lastBottom = r.bottom;
    }

    // The low two bits choose the pages: 0 numbers all of them, 1 all but the first, other values
    // none. The next two bits choose the place: 4 is the left margin, 8 the right one.
    const int numbers = PageNumberWord();
    const int mode = numbers & 3;
    // Both sides are in unscaled page dots. On a page 3300 high the number appears only if the
    // last system ends above 3060.
    if (!tempoMarkOnly && lastBottom + kPageNumberClearance < pageHeight - kPageNumberLine &&
        (mode == 0 || (mode == 1 && page > 0))) {
        ScoreFontSelector font(p, 1, zoom.Scale(25), SymbolColour(), BackgroundMode::Transparent);
        font.UseInstalledFace();
        const QString text = QStringLiteral("- %1 -").arg(page + 1);
        const int oldAlign = p.setTextAlign(text_align::kTop | text_align::kLeft);
        int x = centreX;
        if ((numbers & 0xC) == 4) x = leftX;
        // The width is estimated as the number of characters times the width of an x, so "- 1 -"
        // starts five such widths left of the margin.
        if ((numbers & 0xC) == 8) x = rightX - int(text.size()) * std::max(1, p.textExtent(QStringLiteral("x")).width());
        p.textOut(x, zoom.Scale(pageHeight - kPageNumberLine), text);
        p.setTextAlign(oldAlign);
    }
    if (ViewOptions() & view_option::kRecordFrames) {
        platform::Rect margins{format.leftMargin(), format.topMargin(), pageWidth - format.rightMargin(),
                               pageHeight - format.bottomMargin()};
        zoom.ScaleRect(margins);
        frameRect(p, margins);
    }
    p.setBackgroundMode(oldMode);
    return 1;
}

// Draws one staff, given by its packed position, centred in `rect`. It borrows the edit row, so
// the guard has to be in place before the cursor is moved.
int DrawControllerStaff(ScoreModel& model, Painter& p, const platform::Rect& rect, std::uint32_t position,
                        const platform::ZoomRatio& zoom) {
    // Filled before the position is checked, so a position without a staff leaves a plain band and
    // not old contents.
    p.fillRect(rect, BackgroundColour());
    const CursorPositionGuard keep(&model, store::kEditRow, false);
    if (model.MoveCursorToPackedPosition(store::kEditRow, position) & 0x8000 ||
        model.GetRowStaffIndex(store::kEditRow) < 0)
        return 0;
    const platform::EnfViewSettings& view = platform::programSettings().enfView;
    const int bandHeight = rect.height();
    // Uses the same two settings that give DrawStaffLines its band height, so staff and band keep
    // matching proportions.
    const int staffHeight = GetStaffHeightInBand(bandHeight, view.u8(104), view.u8(105));
    // Half of the free height, rounded up: a band of 100 and a staff of 41 leave 30 above.
    const int top = rect.top + (bandHeight - staffHeight + 1) / 2;
    const StaffLayoutTable layout = model.GetRowStaffLayout(store::kEditRow);
    const int staff = model.GetRowStaffIndex(store::kEditRow);
    const int size = layout.data() && staff < layout.size() ? layout.entry(staff).sizeIndex() : 0;
    // The controller band is switched off here, as this staff is itself drawn inside one.
    DrawStaffLines(model, store::kEditRow, p, zoom, size, false, true, rect.left, top);
    StaffMetrics m = ComputeStaffMetrics(model, store::kEditRow, &zoom);
    // The metrics describe the staff at its place on the page. Moving their origin to the point
    // given to DrawStaffLines makes the symbols land on those lines.
    m.zoomedLeft = rect.left;
    m.zoomedTop = top;
    DrawMeasureSymbols(model, store::kEditRow, p, m);
    return 1;
}

}  // namespace model::draw
