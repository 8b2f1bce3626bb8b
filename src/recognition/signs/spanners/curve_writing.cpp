#include "recognition/signs/spanners/curve_writing.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "model/layout/entry_points.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "recognition/common/select_page_staff.h"
#include "recognition/page/run_primitives.h"
#include "recognition/signs/spanners/spanner_candidates.h"
#include "store/column_records.h"
#include "store/record_groups.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/short_rect.h"
#include "store/spanners.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace recognition::signs::spanners {

namespace {

constexpr int kTieRecordLength = store::CurveRec::kLength;
// Tie marks of a note (byte 11): a tie starting here (+ its direction), one ending here.
constexpr std::uint8_t kTieStartDown = 0x40;
constexpr std::uint8_t kTieEndDown = 0x04;
// A note "from which a tie starts" has a tie byte of 16 or more.
constexpr int kTieStartByte = 16;

struct StaffStem {
    int offset = 0;
    int columnIndex = 0;
    int voice = 0;
    int left = 0, right = 0, mid = 0;  // page x
    int fermata = 0;                   // bits 0x01 below, 0x02 above
};

struct StaffNote {
    int offset = 0;
    int stem = 0;  // index into the stems
    int step = 0;
    int tieBits = 0;
    int accidental = 0;
};

// The columns, stems and notes of the row's current staff in stream order.
struct StaffView {
    store::ShortRect rect;
    int columns = 0;
    std::vector<StaffStem> stems;
    std::vector<StaffNote> notes;
};

StaffView readStaff(store::ScoreContext& ctx, int row) {
    StaffView v;
    const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
    if (!b) return v;
    v.rect = b.rect().get();
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        const std::uint8_t* r = b.record(off);
        const store::TagWord tag = store::loadTag(r);
        if (store::streams::isColumnTag(tag)) {
            ++v.columns;
        } else if (tag == store::tagWord("stem")) {
            const store::StemRec s(b.record(off));
            StaffStem st;
            st.offset = off;
            st.columnIndex = v.columns - 1;
            st.voice = s.voice();
            st.left = v.rect.left + s.box().left;
            st.right = v.rect.left + s.box().right;
            st.mid = v.rect.left + (s.box().left + s.box().right) / 2;
            st.fermata = s.fermata();
            v.stems.push_back(st);
        } else if (tag == store::tagWord("not~") && !v.stems.empty()) {
            const store::NoteRec n(b.record(off));
            v.notes.push_back({off, int(v.stems.size()) - 1, n.step(), n.tieBits(), n.accidentalCode()});
        }
    }
    return v;
}

// The staff of the next system on the page at the same place in its system; -1 when none.
int sameStaffInNextSystem(store::ScoreContext& ctx, int row, int stave) {
    if (store::CursorLevel(ctx, row) < store::kLevelPage) return -1;
    store::DeselectSystem(ctx, row);
    int before = 0;
    int result = -1;
    for (int sys = 0; store::SelectSystem(ctx, row, sys); ++sys) {
        const int staves = store::StaffCount(ctx, row);
        store::DeselectSystem(ctx, row);
        if (staves <= 0) break;
        if (stave < before + staves) {
            const int local = stave - before;
            if (store::SelectSystem(ctx, row, sys + 1) && local < store::StaffCount(ctx, row))
                result = before + staves + local;
            store::DeselectSystem(ctx, row);
            break;
        }
        before += staves;
    }
    return result;
}

// The curve record's geometry in staff coordinates: ends and two control points bulging `side`.
void fillCurveRecord(std::uint8_t* record, std::uint16_t link, bool crossing, int voice, Point from, Point to,
                     int side, int staffHeight) {
    store::CurveRec r(record);
    const int len = std::max(1, to.x - from.x);
    const int bulge = side * std::clamp(len / 8, staffHeight / 10, staffHeight / 4);
    const Point p1{from.x + len / 4, from.y + bulge}, p2{to.x - len / 4, to.y + bulge};
    const auto i16 = [](int v) { return std::int16_t(std::clamp(v, -32768, 32767)); };
    r.setPoint(0, i16(from.x), i16(from.y));
    r.setPoint(1, i16(p1.x), i16(p1.y));
    r.setPoint(2, i16(p2.x), i16(p2.y));
    r.setPoint(3, i16(to.x), i16(to.y));
    r.setLinkId(link);
    r.setStyleByte(crossing ? 1 : 0);
    r.setVoice(std::int16_t(voice));
    const int top = std::min({from.y, to.y, p1.y, p2.y}), bottom = std::max({from.y, to.y, p1.y, p2.y});
    r.setBox({i16(from.x), i16(top), i16(to.x), i16(bottom)});
}

// A zeroed tie record right after the note group at `note` of the row's staff; its offset or -1.
int insertTieRecord(store::ScoreContext& ctx, int row, int note, bool begin) {
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
    if (!b || !store::streams::tagAt(b, note, store::tagWord("not~"))) return -1;
    const int length = store::NoteGroupLength(b.record(note), b.sendRecord());
    if (length <= 0) return -1;
    const int at = note + length;
    if (store::SetRecordOffset(ctx, row, at) != at) return -1;
    const int type = begin ? store::kTypeTie : store::kTypeTieCont;
    return store::InsertRecordAtCursor(ctx, row, kTieRecordLength, type) ? at : -1;
}

Point toStaff(const store::ShortRect& staff, Point p) { return {p.x - staff.left, p.y - staff.top}; }

}  // namespace

int staffStepAt(const page::StaveGeometry& stave, int x, int y, int* height) {
    const page::LinesAtX lines = page::getStaveLinesAtX(stave, x);
    const int t = lines.y[0], b = lines.y[4];
    const int h = b - t;
    if (height) *height = h;
    const int u = std::max(1, (h + 4) / 8);
    const int c = h - (y - t);
    if (c > 0) return 128 + (c + u / 2) / u;
    if (c < 0) return 128 + (c - u / 2) / u;
    return 128;
}

int lineNear(const std::array<int, page::kStaveLines>& lines, int y0, int y1, int d) {
    if (!(lines[0] - d < y1 && lines[4] + d >= y0)) return -1;
    for (int i = 0; i < page::kStaveLines; ++i)
        if (lines[std::size_t(i)] + d >= y0 && lines[std::size_t(i)] - d < y1) return i;
    return -1;
}

TieChoice chooseTieNotes(store::ScoreContext& ctx, int row, const CurveToWrite& c, const page::StaveGeometry& stave,
                         int dpi) {
    TieChoice choice;
    const StaffView v = readStaff(ctx, row);
    if (v.stems.empty()) return choice;
    const int P = std::max(1, dpi / 64);
    int h = 0;
    const int s = staffStepAt(stave, c.left.x, c.left.y, &h);
    const int e = (h + 2) / 4 + (h + 16) / 32;
    const bool onLine =
        lineNear(page::getStaveLinesAtX(stave, c.left.x).y, c.left.y, c.left.y + 1, 3 * P / 4) >= 0 ||
        lineNear(page::getStaveLinesAtX(stave, c.right.x).y, c.right.y, c.right.y + 1, 3 * P / 4) >= 0;
    const int reach = onLine ? e + 16 * P : e + 8 * P;
    const int windowLeft = c.left.x - reach, windowRight = c.left.x + (onLine ? 4 * P : P) + e / 2;

    // Start note: the nearest in step in the window, the last of equals. A curve from the staff's
    // last column runs on to the next system: the column is that of the note chosen, not of the
    // first one tried (a nearer note in the last column would otherwise make the curve a slur).
    int best = 4, start = -1, startColumn = -1;
    int fallback = -1;
    for (std::size_t k = 0; k < v.stems.size(); ++k) {
        const StaffStem& st = v.stems[k];
        const bool inWindow = st.mid >= windowLeft && st.mid <= windowRight;
        if (!inWindow && !(std::abs(st.mid - c.left.x) <= reach || st.left < c.left.x)) continue;
        int fbBest = best, fb = -1;
        for (std::size_t n = 0; n < v.notes.size(); ++n) {
            const StaffNote& note = v.notes[n];
            if (note.stem != int(k) || note.tieBits >= kTieStartByte) continue;
            const int d = std::abs(note.step - s);
            if (inWindow && d <= best) {
                best = d;
                start = int(n);
                startColumn = st.columnIndex;
            } else if (!inWindow && d < fbBest) {
                fbBest = d;
                fb = int(n);
            }
        }
        if (!inWindow) fallback = fb;
    }
    const bool fromFallback = start < 0 && fallback >= 0;
    if (start < 0) start = fallback;

    // End note: the note of the start's step, without accidental, under the stem nearest the right end.
    int end = -1, endDistance = 0, nearRight = -1;
    bool triedNextOfVoice = false;
    for (std::size_t k = 0; k < v.stems.size(); ++k) {
        const StaffStem& st = v.stems[k];
        bool near = std::abs(st.mid - c.right.x) <= reach;
        if (start >= 0 && end < 0 && !triedNextOfVoice && int(k) > v.notes[std::size_t(start)].stem &&
            st.voice == v.stems[std::size_t(v.notes[std::size_t(start)].stem)].voice) {
            triedNextOfVoice = true;
            if (st.right > c.right.x) near = true;
        }
        if (!near) continue;
        for (std::size_t n = 0; n < v.notes.size(); ++n) {
            const StaffNote& note = v.notes[n];
            if (note.stem != int(k)) continue;
            if (start < 0) {
                if (std::abs(note.step - s) <= best && nearRight < 0) nearRight = int(n);
                continue;
            }
            if (note.step != v.notes[std::size_t(start)].step || note.accidental != 0) continue;
            const int d = std::abs(st.mid - c.right.x);
            if (end < 0 || d < endDistance) {
                end = int(n);
                endDistance = d;
            }
        }
    }

    if (start < 0) {
        if (nearRight >= 0 && v.stems[std::size_t(v.notes[std::size_t(nearRight)].stem)].columnIndex == 0) {
            if ((v.notes[std::size_t(nearRight)].tieBits & 0x0F) == 0) choice.kind = CurveKind::Slur;
            return choice;
        }
        choice.kind = CurveKind::Slur;
        return choice;
    }
    if (c.box.bottom - c.box.top > h / 2) {
        choice.kind = CurveKind::Slur;
        return choice;
    }
    choice.startNote = v.notes[std::size_t(start)].offset;
    choice.step = v.notes[std::size_t(start)].step;
    if (end >= 0) {
        // A tie joins a note to the next one of its voice: a curve over a note between the two is
        // a slur, however equal its ends.
        const int from = v.notes[std::size_t(start)].stem, to = v.notes[std::size_t(end)].stem;
        const int voice = v.stems[std::size_t(from)].voice;
        for (const StaffNote& n : v.notes)
            if (n.stem > from && n.stem < to && v.stems[std::size_t(n.stem)].voice == voice &&
                v.stems[std::size_t(n.stem)].columnIndex != v.stems[std::size_t(from)].columnIndex) {
                choice.kind = CurveKind::Slur;
                choice.startNote = -1;
                return choice;
            }
        // The arc of a fermata stands over its note alone: a curve centred over a note with a
        // fermata on its side is that arc, neither tie nor slur.
        const StaffStem& last = v.stems[std::size_t(to)];
        const int middle = (c.left.x + c.right.x) / 2;
        if ((c.cup ? (last.fermata & 3) : (last.fermata & 2)) && middle >= last.left && middle <= last.right) {
            choice.kind = CurveKind::Nothing;
            choice.startNote = -1;
            return choice;
        }
        if (v.notes[std::size_t(end)].offset > choice.startNote) {
            choice.kind = CurveKind::Tie;
            choice.endNote = v.notes[std::size_t(end)].offset;
        }
        return choice;
    }
    if (!fromFallback && startColumn >= 0 && v.columns > startColumn + 1) {
        choice.kind = CurveKind::Slur;
        choice.startNote = -1;
        return choice;
    }
    // With no end note under it, a tie runs on past the staff's end to the next note of its step:
    // a later note of the start's voice under the curve makes the curve a slur over that note.
    const StaffStem& from = v.stems[std::size_t(v.notes[std::size_t(start)].stem)];
    for (const StaffNote& n : v.notes) {
        const StaffStem& st = v.stems[std::size_t(n.stem)];
        if (n.stem > v.notes[std::size_t(start)].stem && st.voice == from.voice && st.columnIndex != from.columnIndex &&
            st.mid < c.right.x) {
            choice.kind = CurveKind::Slur;
            choice.startNote = -1;
            return choice;
        }
    }
    choice.kind = CurveKind::Tie;
    choice.endNote = -1;
    return choice;
}

bool insertRecognisedTie(store::ScoreContext& ctx, int row, int stave, int startNote, int endNote, int direction,
                         Point from, Point to) {
    if (!common::selectPageStaff(ctx, row, stave)) return false;
    const StaffView v = readStaff(ctx, row);
    auto noteAt = [](const StaffView& view, int offset) -> const StaffNote* {
        for (const StaffNote& n : view.notes)
            if (n.offset == offset) return &n;
        return nullptr;
    };
    const StaffNote* first = noteAt(v, startNote);
    if (!first || first->tieBits >= kTieStartByte) return false;
    const int voice = v.stems[std::size_t(first->stem)].voice;
    const int step = first->step;
    int endStave = stave;
    StaffView w;
    const StaffNote* last = nullptr;
    if (endNote >= 0) {
        last = noteAt(v, endNote);
    } else {
        for (const StaffNote& n : v.notes)
            if (n.offset > startNote && n.step == step && v.stems[std::size_t(n.stem)].voice == voice && !(n.tieBits & 0x0F)) {
                last = &n;
                break;
            }
    }
    if (!last && endNote < 0) {
        // On into the same staff of the next system: its first note of the step and voice.
        endStave = sameStaffInNextSystem(ctx, row, stave);
        if (endStave < 0 || !common::selectPageStaff(ctx, row, endStave)) return false;
        w = readStaff(ctx, row);
        for (const StaffNote& n : w.notes)
            if (n.step == step && w.stems[std::size_t(n.stem)].voice == voice && !(n.tieBits & 0x0F)) {
                last = &n;
                break;
            }
    }
    if (!last || (last->tieBits & 0x0F)) return false;
    const bool crossing = endStave != stave;
    const int endOffset = last->offset;
    const int side = direction < 0 ? -1 : 1;
    const std::uint16_t link = store::NextLinkId();

    // The end first: in the same staff it lies after the start, whose offset stays valid.
    if (!common::selectPageStaff(ctx, row, endStave)) return false;
    const int endRecord = insertTieRecord(ctx, row, endOffset, false);
    if (endRecord < 0) return false;
    {
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
        const store::ShortRect r = b.rect().get();
        const Point end = toStaff(r, to);
        const Point begin = crossing ? Point{std::max(0, end.x - (r.bottom - r.top)), end.y} : toStaff(r, from);
        fillCurveRecord(b.record(endRecord), link, crossing, voice, begin, end, side, r.bottom - r.top);
        store::NoteRec n(b.record(endOffset));
        n.setTieBits(std::uint8_t(n.tieBits() | store::NoteRec::kTieEnds | (direction > 0 ? kTieEndDown : 0)));
    }
    if (crossing && !common::selectPageStaff(ctx, row, stave)) return false;
    const int beginRecord = insertTieRecord(ctx, row, startNote, true);
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
    if (beginRecord < 0) {
        // Leave no half tie behind.
        if (!crossing) {
            store::RemoveRecordAt(b, endRecord);
            store::NoteRec n(b.record(endOffset));
            n.setTieBits(std::uint8_t(n.tieBits() & 0xF0));
        }
        return false;
    }
    const store::ShortRect r = b.rect().get();
    const Point begin = toStaff(r, from);
    const Point end = crossing ? Point{r.right - r.left, begin.y} : toStaff(r, to);
    fillCurveRecord(b.record(beginRecord), link, crossing, voice, begin, end, side, r.bottom - r.top);
    store::NoteRec n(b.record(startNote));
    n.setTieBits(std::uint8_t(n.tieBits() | store::NoteRec::kTieStarts | (direction > 0 ? kTieStartDown : 0)));
    return true;
}

namespace {

void clearSelection(store::ScoreContext& ctx, int row) {
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
    if (!b) return;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) b.record(off)[5] &= std::uint8_t(~1u);
}

// The slur over the curve, snapped to the columns it spans; 1 when written.
int writeSlur(store::ScoreContext& ctx, int row, const CurveToWrite& c, std::span<const Rect> signs) {
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
    if (!b) return 0;
    const store::ShortRect staff = b.rect().get();
    const int hs = staff.bottom - staff.top;
    const auto i16 = [](int v) { return std::int16_t(std::clamp(v, -32768, 32767)); };
    // The columns under the curve (and a little before it) are selected for the insertion.
    store::ShortRect probe{i16(c.box.left - hs / 2 - staff.left), i16(c.box.top - staff.top),
                           i16(c.box.right + hs / 4 - staff.left), i16(c.box.bottom - staff.top)};
    const int curveWidth = c.box.right - c.box.left;
    for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off)) {
        std::uint8_t* r = b.record(off);
        if (store::RecordTypeIndex(r) < 0) {
            clearSelection(ctx, row);
            return 0;
        }
        if (store::loadTag(r) != store::tagWord("vrte")) continue;
        const store::ShortRect cb = store::RecordView(r).box();
        if (!store::ShortRectsOverlapX(cb, probe)) continue;
        const int next = store::streams::nextRecord(b, off);
        if (next >= 0 && store::streams::tagAt(b, next, store::tagWord("stem"))) {
            const int fermata = store::StemRec(b.record(next)).fermata();
            const bool arc = c.cup ? (fermata & 3) != 0 : (fermata & 2) != 0;
            if (arc && cb.right - cb.left >= curveWidth) {
                clearSelection(ctx, row);
                return 0;
            }
        }
        probe.left = i16(probe.left - hs / 2);
        store::RecordView(r).setSelected(true);
    }
    store::ShortRect grown{i16(c.box.left - hs / 2), i16(c.box.top - hs / 4), i16(c.box.right + hs / 4),
                           i16(c.box.bottom + hs / 4)};
    // A curve as wide as a sign it meets is a stroke of that sign.
    const Rect reach{grown.left, grown.top, grown.right, grown.bottom};
    const bool partOfASign = std::any_of(signs.begin(), signs.end(), [&](const Rect& s) {
        return !s.intersected(reach).isEmpty() && std::abs(s.width() - reach.width()) <= hs;
    });
    int pair = -1;
    if (!partOfASign && grown.left > staff.left && curveWidth > (hs + 4) / 8)
        pair = store::InsertLineSymbol(ctx, grown, store::kTypeSlur, 0, false, false, false);
    clearSelection(ctx, row);
    if (pair < 0) return 0;
    b = store::CurrentStaffBlock(ctx, row);
    const int first = pair & 0xFFFF, second = int(std::uint32_t(pair) >> 16);
    const store::ShortRect box{i16(c.box.left - staff.left), i16(c.box.top - staff.top), i16(c.box.right - staff.left),
                               i16(c.box.bottom - staff.top)};
    if (curveWidth < hs / 4) {
        store::DeleteLineSymbol(ctx, grown, store::kTypeSlur, 0);
        return 0;
    }
    const Point from = toStaff(staff, c.left), to = toStaff(staff, c.right);
    for (int off : {first, second}) {
        std::uint8_t* r = b.record(off);
        const store::CurveRec slur(r);
        fillCurveRecord(r, slur.linkId(), false, -1, from, to, c.cup ? 1 : -1, hs);
        slur.setBox(box);
        slur.setAnchorDx(0);
        slur.setPlaybackByte(store::kDefaultLineShapeByte);
    }
    if (model::ScoreModel* m = model::FindScoreModel(&ctx)) {
        const store::ShortRect ends{i16(from.x), i16(from.y), i16(to.x), i16(to.y)};
        if (m->LayoutSlurCurve(first, second, box, c.cup ? 1 : -1, &ends, nullptr) < 0) {
            store::DeleteLineSymbol(ctx, grown, store::kTypeSlur, 0);
            return 0;
        }
    }
    return 1;
}

}  // namespace

int writeCurve(store::ScoreContext& ctx, int row, const CurveToWrite& c, const page::StaveSystemList& staves, int dpi,
               bool slursAllowed, int& code, TieChoice* decided, std::span<const Rect> signs) {
    if (c.stave < 0 || c.stave >= staves.count() || !common::selectPageStaff(ctx, row, c.stave)) return 0;
    const TieChoice choice = chooseTieNotes(ctx, row, c, staves[c.stave], dpi);
    if (decided) *decided = choice;
    if (choice.kind == CurveKind::Tie) {
        code = kTieCode;
        if (insertRecognisedTie(ctx, row, c.stave, choice.startNote, choice.endNote, c.cup ? 1 : -1, c.left, c.right))
            return 1;
        if (!common::selectPageStaff(ctx, row, c.stave)) return 0;
    } else {
        code = kSlurCode;
        if (choice.kind != CurveKind::Slur) return 0;
    }
    if (!slursAllowed) return 0;
    return writeSlur(ctx, row, c, signs);
}

int tieDirectionAt(const page::PageRuns& runs, int headWidth, Point head) {
    if (head.x < 0 || head.y < 0 || head.x >= runs.width || head.y >= runs.height) return 0;
    const page::RunSpan through = page::rowRunAt(head.x, head.y, runs);
    const int c = through.black ? through.start - 1 : head.x;
    if (c < 0) return 0;
    // From the head's row away in one direction while column c stays white: the rows where the
    // white reaching left of c is shorter than a head; the first such row is the reference.
    auto side = [&](int stepY, bool widening) {
        int d1 = 0, count = 0;
        bool reference = false;
        for (int y = head.y; y >= 0 && y < runs.height; y += stepY) {
            const page::RunSpan r = page::rowRunAt(c, y, runs);
            if (r.black) break;
            const int d = c - r.start;
            if (!reference || d1 == 0) {
                if (d < headWidth) {
                    d1 = d;
                    reference = true;
                }
            } else if (widening ? (d1 < d && d < headWidth) : d < d1) {
                ++count;
            }
        }
        return count;
    };
    const int above = side(-1, true), below = side(1, false);
    // Fewer than four rows of difference: the page does not say.
    if (std::abs(below - above) < 4) return 0;
    return below > above ? 1 : -1;
}

int addChordTies(store::ScoreContext& ctx, int row, const page::PageRuns* runs, int headWidth) {
    int added = 0;
    model::ScoreModel* model = model::FindScoreModel(&ctx);
    for (int stave = 0; common::selectPageStaff(ctx, row, stave); ++stave) {
        // Each tie within the staff from one chord to another, from the last back so the offsets of
        // those still to come stay valid.
        for (bool again = true; again;) {
            again = false;
            const StaffView v = readStaff(ctx, row);
            store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
            std::vector<std::pair<int, int>> slurs;  // page x spans of the staff's slurs
            for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
                if (store::streams::tagAt(b, off, store::tagWord("slur"))) {
                    const store::ShortRect r = store::RecordView(b.record(off)).box();
                    slurs.push_back({r.left, r.right});
                }
            for (const StaffNote& n : v.notes) {
                if (n.tieBits < kTieStartByte) continue;
                // The note the tie ends at: the next note of the step and voice that a tie ends at.
                const int voice = v.stems[std::size_t(n.stem)].voice;
                const StaffNote* partner = nullptr;
                for (const StaffNote& m : v.notes)
                    if (m.offset > n.offset && m.stem != n.stem && m.step == n.step &&
                        v.stems[std::size_t(m.stem)].voice == voice && (m.tieBits & 0x0F)) {
                        partner = &m;
                        break;
                    }
                if (!partner) continue;
                const StaffStem& a = v.stems[std::size_t(n.stem)];
                const StaffStem& z = v.stems[std::size_t(partner->stem)];
                // A slur much wider than the tie over the same notes makes them a legato phrase.
                const int tieWidth = z.left - a.right;
                const bool underSlur = std::any_of(slurs.begin(), slurs.end(), [&](const std::pair<int, int>& s) {
                    return s.first <= a.left - v.rect.left && s.second >= z.right - v.rect.left &&
                           0.8 * (s.second - s.first) > tieWidth;
                });
                if (underSlur) continue;
                int highest = 0;
                for (const StaffNote& m : v.notes)
                    if (m.stem == partner->stem) highest = std::max(highest, m.step);
                for (const StaffNote& m : v.notes) {
                    if (m.stem != n.stem || m.tieBits >= kTieStartByte) continue;
                    const StaffNote* other = nullptr;
                    for (const StaffNote& o : v.notes)
                        if (o.stem == partner->stem && o.step == m.step && !(o.tieBits & 0x0F)) other = &o;
                    if (!other) continue;
                    int direction = 0;
                    if (runs && model) {
                        model::NotePositionIterator at;
                        if (at.InitAt(model, row, other->offset) && at.note == other->offset)
                            direction = tieDirectionAt(*runs, headWidth, {at.x, at.y});
                    }
                    if (direction == 0) direction = other->step == highest ? -1 : 1;
                    const int y = v.rect.bottom - (v.rect.bottom - v.rect.top) * (m.step - 128) / 8;
                    if (insertRecognisedTie(ctx, row, stave, m.offset, other->offset, direction, {a.right, y},
                                            {z.left, y})) {
                        ++added;
                        again = true;
                        break;
                    }
                }
                if (again) break;
            }
        }
    }
    return added;
}

}  // namespace recognition::signs::spanners
