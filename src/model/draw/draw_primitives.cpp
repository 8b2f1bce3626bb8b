/*
 * Collects what the record drawing code shares: finding a record in its row, deciding its
 * visibility and colour, and drawing frames, handles, lyric lines and the ledger line preview. A
 * colour starts from the voice or the plain symbol colour, may be replaced for hidden records, and
 * then passes through finishColour, where later rules override earlier ones. The preview paints by
 * inversion and remembers its last point, so its calls depend on each other. Small table and byte
 * helpers close the code.
 */
#include "model/draw/draw_primitives.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "model/draw/draw_settings.h"
#include "model/score_model.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/score_levels.h"

namespace model::draw {
namespace {

using store::tagWord;

// The voice field of the voiced kinds; false for a kind without voice.
bool recordVoice(const std::uint8_t* r, store::TagWord tag, int& voice) {
    // On a false return `voice` is left as the caller set it.
    if (tag == tagWord("tril")) voice = store::viewOf<store::TrillRec>(r).voice();
    else if (tag == tagWord("dyna")) voice = store::viewOf<store::HairpinRec>(r).voice();
    else if (tag == tagWord("tieb") || tag == tagWord("slur")) voice = store::viewOf<store::CurveRec>(r).voice();
    else if (tag == tagWord("all8")) voice = store::viewOf<store::OttavaRec>(r).voiceSelector();
    else if (tag == tagWord("cres")) voice = store::viewOf<store::CrescendoRec>(r).voiceSelector();
    else return false;
    return true;
}

// Steps 3 to 8 of the colour rule, shared by records and stems.
Colour finishColour(ScoreModel& model, int row, Colour colour, store::TagWord tag, bool selected, const StaffMetrics& m) {
    // The order of these lines is the priority, as each one overwrites the result before it. A
    // selected record on a greyed staff shows as selected, and the uniform colour beats everything
    // else.
    if (IsShapeEditableTag(tag)) colour = colour::kReshapable;
    if ((ViewOptions() & view_option::kGreyOtherStaves) && !m.isCursorStaff) colour = colour::kGreyed;
    if (selected || IsRowSystemSelected(model, row)) colour = colour::kSelected;
    if (ControllersOverStaves()) colour = BehindControllersColour();
    if (row == store::kWalkRow) colour = SymbolColour();
    if (model.m_bUniformColour) colour = BehindControllersColour();
    return colour;
}

}  // namespace

std::uint8_t* RowRecord(ScoreModel& model, int row, int offset) {
    const store::StaffBlockRef block = model.GetRowStaffBlock(row);
    // An offset equal to sendOffset() is still accepted, so the record that starts there can be
    // reached too.
    if (!block.data() || offset < 0 || offset > block.sendOffset()) return nullptr;
    return block.record(offset);
}

bool IsRowSystemSelected(ScoreModel& model, int row) {
    const store::SystemBlockRef system = model.GetRowSystemBlock(row);
    return system.data() && (system.flags() & 0x80) != 0;
}

// Mode 1 colours by voice and mode 2 by part; in other modes `plain` comes back unchanged. Voice
// -1 stands for no voice, and part -1 asks for the part to be looked up from the staff layout.
Colour GetVoiceColor(ScoreModel& model, int row, int voice, Colour plain, int part) {
    switch (ColourMode()) {
        case 1: return voice == -1 ? NoVoiceColour() : VoiceColour(voice);
        case 2: {
            if (voice == -1) return NoVoiceColour();
            if (part == -1) {
                // Part 0 remains when the row has no layout or its staff index lies outside it.
                part = 0;
                const StaffLayoutTable layout = model.GetRowStaffLayout(row);
                const int staff = model.GetRowStaffIndex(row);
                // The double remainder brings a voice into 0 to 3 even when negative, since %
                // keeps the sign in C++: 6 gives 2, and -3 gives 1.
                if (layout.data() && staff >= 0 && staff < layout.size())
                    part = layout.entry(staff).voicePart(((voice % 4) + 4) % 4);
            }
            const PartTable parts = model.GetPartTable();
            if (part < 0 || part >= parts.count()) return plain;
            return parts.entry(part).colour() & 0xFFFFFF;
        }
        default: return plain;
    }
}

Colour GetRecordDrawColor(ScoreModel& model, int row, const std::uint8_t* record, const StaffMetrics& m) {
    const store::TagWord tag = store::loadTag(record);
    Colour colour = SymbolColour();
    const store::RecordView r = store::viewOf<store::RecordView>(record);
    int voice = 0;
    const bool voiced = recordVoice(record, tag, voice);
    if (voiced) colour = GetVoiceColor(model, row, voice, colour, -1);
    if (ShowHidden() && r.isHidden()) {
        // The hidden shade goes by voice in every mode but 0, even where visible records are
        // coloured by part.
        if (voiced && ColourMode() != 0)
            colour = voice == -1 ? NoVoiceColour() : HiddenVoiceColour(voice);
        else
            colour = HiddenColour();
    }
    return finishColour(model, row, colour, tag, r.isSelected(), m);
}

// Follows the path of GetRecordDrawColor, except that a stem always counts as voiced and passes a
// fixed tag to finishColour.
Colour GetStemDrawColor(ScoreModel& model, int row, const std::uint8_t* stem, const StaffMetrics& m) {
    const store::StemRec s = store::viewOf<store::StemRec>(stem);
    const int voice = s.colourVoice();
    Colour colour = GetVoiceColor(model, row, voice, SymbolColour(), -1);
    if (ShowHidden() && s.isHidden()) colour = ColourMode() != 0 ? HiddenVoiceColour(voice) : HiddenColour();
    return finishColour(model, row, colour, tagWord("stem"), s.isSelected(), m);
}

// Hidden records are left out in print even when selected; on screen, being selected is enough to
// show them.
bool IsRecordVisible(const std::uint8_t* record, const Painter& p) {
    const store::RecordView r = store::viewOf<store::RecordView>(record);
    if (!r.isHidden()) return true;
    if (p.isPrinting()) return false;
    return r.isSelected() || ShowHidden();
}

void DrawRecordFrame(Painter& p, const platform::Rect& rect, int anchorDx) {
    if (!(ViewOptions() & view_option::kRecordFrames)) return;
    p.invertRect(rect, colour::kFrameBrush);
    const Brush oldBrush = p.selectBrush({0, true});
    p.rectangle(rect);
    p.selectBrush(oldBrush);
    if (anchorDx != 0) {
        const Pen oldPen = p.selectPen({colour::kAnchorLine, 0, false, PenStyle::Dot});
        p.moveTo(rect.left + anchorDx, rect.top);
        p.lineTo(rect.left + anchorDx, rect.bottom);
        p.selectPen(oldPen);
    }
}

// Both handles are 6 units square, the left one centred in height on the top edge and the right
// one on the bottom edge, to suit a curve running from the top left to the bottom right.
void DrawCurveHandles(Painter& p, const platform::Rect& rect) {
    platform::Rect r = rect;
    r.offset(0, -3);
    p.rectangle({r.left, r.top, r.left + 6, r.top + 6});
    p.rectangle({r.right - 5, r.bottom, r.right + 1, r.bottom + 6});
}

void DrawHandle(Painter& p, int x, int y) { p.rectangle({x - 3, y - 3, x + 3, y + 3}); }

namespace {
// Height of the black box of "." in the selected text font: the pen width of lyric lines.
int dotHeight(const Painter& p) {
    const QFontMetricsF fm(p.font().text);
    return std::max(1, int(std::lround(fm.tightBoundingRect(QStringLiteral(".")).height())));
}
}  // namespace

void DrawTextExtenderLine(Painter& p, int x1, int x2, int y) {
    if (p.font().isMusic()) return;
    const QFontMetricsF fm(p.font().text);
    // `y` is given for the painter's current text alignment and is moved to the baseline here:
    // with an ascent of 12, top-aligned text at 100 gets its line at 112.
    switch (p.textAlign() & text_align::kVerticalMask) {
        case text_align::kBottom: y -= int(fm.descent()); break;
        case text_align::kBaseline: break;
        default: y += int(fm.ascent()); break;
    }
    const Pen old = p.selectPen({p.textColour(), dotHeight(p), false});
    p.moveTo(x1, y);
    p.lineTo(x2, y);
    p.selectPen(old);
}

void DrawTextHyphens(Painter& p, int x1, int x2, int y, bool centred) {
    if (p.font().isMusic()) return;
    const QFontMetricsF fm(p.font().text);
    const int ascent = int(fm.ascent()), descent = int(fm.descent());
    const int half = (ascent + descent) / 2;
    int yMid = y + half;
    switch (p.textAlign() & text_align::kVerticalMask) {
        case text_align::kBottom: yMid = y - half; break;
        case text_align::kBaseline: yMid = y - half + ascent; break;
        default: break;
    }
    const int dash = p.textExtent(QStringLiteral("-")).width();
    const int gap = p.textExtent(QStringLiteral("  ")).width();
    const int period = dash + 2 * gap;
    if (period <= 0) return;
    const int lead = centred ? 0 : gap;
    // With x1 = 0, x2 = 110, a dash of 6 and a gap of 7 the period is 20 and 5 hyphens fit.
    // Uncentred, they start from 17 and the last dash ends exactly at 110; centred, the spare 10
    // is split and they start from 5. A space too short gives a count of 0 or less, and nothing is
    // drawn.
    const int count = (lead + x2 - x1) / period;
    int start = x2 + lead - count * period;
    if (centred) start = x1 + (start - x1) / 2;
    const Pen old = p.selectPen({p.textColour(), dotHeight(p), false});
    for (int i = 0; i < count; ++i) {
        p.moveTo(start + gap, yMid);
        p.lineTo(start + gap + dash, yMid);
        start += period;
    }
    p.selectPen(old);
}

// Inverts the ledger lines between the staff and the point. A second call with the same arguments
// restores the pixels, which is how the preview is erased.
void LedgerLinePreview::invertAt(Painter& p, platform::Point pt, const StaffMetrics& m, int originX, int originY) const {
    const int s = m.zoomedLineSpacing, h = m.zoomedHeight;
    if (s <= 0) return;
    if (!(m.zoomedLeft < pt.x && pt.x < m.zoomedLeft + m.zoomedWidth)) return;
    // The reach ends one line space plus one staff height beyond the staff, above and below.
    if (!(m.zoomedTop - s - h < pt.y && pt.y < m.zoomedTop + h + s + h)) return;
    platform::Rect band{pt.x - s, m.zoomedTop, pt.x + s, m.zoomedTop + m.zoomedLineThickness};
    auto invert = [&](const platform::Rect& b) { p.invertRect(OffsetRectCopy(b, originX, originY), 0xFFFFFF); };
    if (pt.y < m.zoomedTop) {
        band.offset(0, -s);
        // Lines are added up to one space past the point: with the staff top at 100, spacing 10
        // and the point at 75, those at 90, 80 and 70 are inverted.
        while (pt.y - s < band.top) {
            invert(band);
            band.offset(0, -s);
        }
    } else {
        // A point inside the staff comes here too, but the loop only starts once it is less than a
        // space from the first ledger line below.
        band.offset(0, m.lineCount * s);
        while (band.top < pt.y + s) {
            invert(band);
            band.offset(0, s);
        }
    }
}

int LedgerLinePreview::Invert(Painter* p, platform::Point point, const platform::ZoomRatio* zoom, const StaffMetrics* m,
                              int originX, int originY) {
    // A null argument ends the preview: the remembered point is dropped with nothing painted, so
    // lines still on screen stay until they are redrawn.
    if (!p || !m || !zoom) {
        Clear();
        return 0;
    }
    if (m->specialStaff) return 1;
    m_new = zoom->ScalePoint(point.x, point.y);
    m_hasNew = true;
    // The old point is inverted again before the new one. This erases it only if metrics and
    // origin are the same as when it was drawn, so the preview has to be ended before they change.
    if (m_hasLast) invertAt(*p, m_last, *m, originX, originY);
    invertAt(*p, m_new, *m, originX, originY);
    m_last = m_new;
    m_hasLast = true;
    return 1;
}

int InvertLedgerLinePreview(Painter* p, platform::Point point, const platform::ZoomRatio* zoom, const StaffMetrics* m,
                            int originX, int originY) {
    // One preview serves all callers, so its remembered point carries over from one painter or
    // staff to the next.
    static LedgerLinePreview preview;
    return preview.Invert(p, point, zoom, m, originX, originY);
}

// The list ends at its first 0, so a key of 0 is not found.
int FindShortInList(std::int16_t key, const std::int16_t* list) {
    if (!list) return -1;
    for (int i = 0; list[i] != 0; ++i)
        if (list[i] == key) return i;
    return -1;
}

// The first list holds the keys and the lists after it, up to a null pointer, hold one column
// each. An unknown key takes entry 0, so the result does not tell it from the first key. `out`
// needs room for one value per column.
int LookupShortTableColumn(std::int16_t key, const std::int16_t* const* lists, int* out) {
    if (!lists || !lists[0]) return 0;
    int index = FindShortInList(key, lists[0]);
    if (index < 0) index = 0;
    for (int k = 1; lists[k]; ++k) out[k - 1] = lists[k][index];
    return index;
}

// Expresses a - b in eighths of a, rounded to the nearest and centred on 128. For a = 80 the unit
// is 10: b = 50 gives 131 and b = 105 gives 125. The unit is at least 1, which keeps a small `a`
// from dividing by zero.
std::uint8_t PackRelativeOffset(int a, int b) {
    const int c = std::max(1, (a + 4) / 8);
    const int d = a - b;
    if (d > 0) return std::uint8_t(128 + (d + c / 2) / c);
    if (d < 0) return std::uint8_t(128 + (d - c / 2) / c);
    return 128;
}

// Exchanges two neighbouring blocks in place: lengths 2 and 4 turn "ABcdef" into "cdefAB". The
// buffer must hold both lengths together.
int RotateBytes(std::uint8_t* buffer, int firstLength, int secondLength) {
    if (!buffer || firstLength <= 0 || secondLength <= 0) return 0;
    const int n = firstLength + secondLength;
    // Element i moves to (i + secondLength) mod n; each cycle of that permutation is followed once.
    const int cycles = std::gcd(n, secondLength);
    for (int start = 0; start < cycles; ++start) {
        std::uint8_t carried = buffer[start];
        int i = start;
        for (;;) {
            int next = (i + secondLength) % n;
            // The swap puts the carried byte in its place and picks up the one it displaces; the
            // cycle closes when the start position has received its byte.
            std::swap(carried, buffer[next]);
            i = next;
            if (i == start) break;
        }
    }
    return 1;
}

// Bits 4 to 7 are ignored, so 0x0402 and 0x0412 both pass.
int IsFourFourTime(int timeSignature) { return ((timeSignature >> 8) & 0xFF) == 4 && (timeSignature & 0xF) == 2; }


}  // namespace model::draw
