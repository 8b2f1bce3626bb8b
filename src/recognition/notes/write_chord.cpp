#include "recognition/notes/write_chord.h"

#include <algorithm>
#include <vector>

#include "platform/app_settings.h"
#include "recognition/notes/beam_record.h"
#include "store/column_records.h"
#include "store/note_entry.h"
#include "store/record_groups.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/spanners.h"
#include "store/stream_steps.h"

namespace recognition::notes {

namespace {

// Bytes 104-107 of the score-document settings: the default amounts of a new stem's
// staccato, tenuto, fermata and accent.
constexpr std::size_t kStemAmountsOffset = 104;
// Byte 29 of a 'stem': the chord's beam crosses to the other stem end.
constexpr std::uint8_t kBeamCrossesSides = 0x08;
constexpr int kLastDurationCode = 9;

short clampShort(int v) { return short(std::clamp(v, -32768, 32767)); }

store::ShortRect shortRect(const Rect& r) {
    return {clampShort(r.left), clampShort(r.top), clampShort(r.right), clampShort(r.bottom)};
}

std::uint8_t* currentRecord(store::ScoreContext& ctx, int row, int offset, store::TagWord tag) {
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
    if (!b || offset <= 0 || offset >= b.sendOffset()) return nullptr;
    std::uint8_t* p = b.record(offset);
    return store::loadTag(p) == tag ? p : nullptr;
}

// The stem and column records at the row's current position get the chord's box, anchor,
// crossing flag, marks and default amounts.
void fillStemRec(store::ScoreContext& ctx, int row, const StemRecord& chord, const Rect& box, int anchor, bool crossing) {
    const store::StaffRecordSlot* slot = store::CurrentStaffSlot(ctx, row);
    if (!slot) return;
    std::uint8_t* stem = currentRecord(ctx, row, slot->stem, store::tagWord("stem"));
    std::uint8_t* column = currentRecord(ctx, row, slot->column, store::tagWord("vrte"));
    if (!stem || !column) return;
    store::StemRec s(stem);
    s.setBox(shortRect(box));
    s.setAnchorDx(clampShort(anchor));
    if (crossing) s.setByte29(std::uint8_t(s.byte29() | kBeamCrossesSides));
    const StemMarkBytes marks = stemMarkBytes(chord.markFlags);
    s.setFermataBowing(std::uint8_t(s.fermataBowing() | marks.fermataBowing));
    s.setArticulations(std::uint8_t(s.articulations() | marks.articulations));
    const platform::EnfDocumentSettings& settings = platform::programSettings().enfDocument;
    for (std::size_t k = 0; k < 4; ++k) stem[32 + k] = settings.u8(kStemAmountsOffset + k);
    store::ColumnRec(column).setBox(s.box());
}

void fillNoteRec(store::ScoreContext& ctx, int row, int mark, int stemCentreX, const NoteHeadRecord& head) {
    const store::StaffRecordSlot* slot = store::CurrentStaffSlot(ctx, row);
    if (!slot) return;
    std::uint8_t* note = currentRecord(ctx, row, slot->note, store::tagWord("not~"));
    if (!note) return;
    store::NoteRec n(note);
    if (mark > 0) n.setPlacement(std::uint8_t(n.placement() | store::NoteRec::kInStaffBelow));
    else if (mark < 0) n.setPlacement(std::uint8_t(n.placement() | store::NoteRec::kInStaffAbove));
    n.setStep(std::uint8_t(head.step));
    if (head.refinedKind != -1) {
        n.setAccidental(std::uint8_t(head.refinedKind));
        n.setAccidentalOffset(std::int16_t((stemCentreX - head.refinedBox.left) % 256));
    }
}

// The 'beam' record the store put behind the row's current stem, when there is one.
void fillBeamRec(store::ScoreContext& ctx, int row, int beamValue, const BeamRecord& beam, const StaveMetrics& m,
                 const Point& origin, int offset) {
    const store::StaffRecordSlot* slot = store::CurrentStaffSlot(ctx, row);
    if (!slot) return;
    std::uint8_t* beamRec = currentRecord(ctx, row, slot->stem + store::StemRec::kLength, store::tagWord("beam"));
    if (!beamRec) return;
    store::BeamRec b(beamRec);
    // A stem that joined a beam group keeps the group's link id.
    if (b.stemCount() <= 1) b.setLinkId(std::uint16_t(beamValue));
    const BeamLine& l = beam.line;
    b.setLevelSlope(std::uint8_t(b.levelSlope() | (l.y1 < l.y0 ? 0xA0 : 0x90)));
    const Rect box{l.x0, std::min(l.y0, l.y1), l.x1, std::max(l.y0, l.y1) + l.thickness};
    b.setBox(shortRect(m.toStaffRect(box, &origin, offset)));
}

// A stem of a beam group: the stem, its beam record and the measure it stands in.
struct GroupStem {
    int stem = 0, record = 0, type = 0, measure = 0;
};

std::vector<GroupStem> groupStems(store::StaffBlockRef b, int link) {
    std::vector<GroupStem> out;
    int measure = 0;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        const int t = store::RecordTypeIndex(b.record(off));
        if (t == store::kTypeStaffEnd) break;
        if (t == store::kTypeBarLine) ++measure;
        if (t != store::kTypeStem) continue;
        int type = -1;
        const int rec = store::StemBeamRecord(b, off, type);
        if (rec < 0) continue;
        const int id = type == store::kTypeBeam ? store::BeamRec(b.record(rec)).linkId()
                                                : store::BeamContRec(b.record(rec)).linkId();
        if (id == link) out.push_back({off, rec, type, measure});
    }
    return out;
}

}  // namespace

int writeBeamGroup(store::ScoreContext& ctx, int row, int link) {
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
    if (!b) return 0;
    std::vector<GroupStem> stems = groupStems(b, link);
    if (stems.size() < 2) return 0;
    // The line the beam list wrote into each "beam": box and slope of the whole beam.
    std::uint8_t line[store::BeamRec::kLength] = {};
    bool hasLine = false;
    for (const GroupStem& s : stems)
        if (s.type == store::kTypeBeam && !hasLine) {
            std::copy_n(b.record(s.record), store::BeamRec::kLength, line);
            hasLine = true;
        }
    // Runs of one measure each; the first keeps the link, a later one takes a new id.
    std::vector<int> runStart{0};
    for (std::size_t k = 1; k < stems.size(); ++k)
        if (stems[k].measure != stems[k - 1].measure) runStart.push_back(int(k));
    runStart.push_back(int(stems.size()));
    auto proper = [&](int from, int to) {
        for (int k = from; k < to; ++k) {
            std::uint8_t* r = b.record(stems[std::size_t(k)].record);
            if (k == from ? stems[std::size_t(k)].type != store::kTypeBeam || store::BeamRec(r).stemCount() != to - from
                          : stems[std::size_t(k)].type != store::kTypeBeamCont ||
                                store::BeamContRec(r).stemCount() != to - from ||
                                store::BeamContRec(r).stemIndex() != k - from)
                return false;
        }
        return true;
    };
    if (runStart.size() == 2 && proper(0, int(stems.size()))) return 0;
    std::vector<int> ids;
    for (std::size_t n = 0; n + 1 < runStart.size(); ++n) ids.push_back(n == 0 ? link : store::NextLinkId());
    int changed = 0;
    // From the last stem back, so the offsets of the stems before stay where they are.
    for (std::size_t n = runStart.size() - 1; n-- > 0;) {
        const int from = runStart[n], to = runStart[n + 1], count = to - from;
        for (int k = to - 1; k >= from; --k) {
            const GroupStem& s = stems[std::size_t(k)];
            const int wanted = k == from ? store::kTypeBeam : store::kTypeBeamCont;
            b = store::CurrentStaffBlock(ctx, row);
            int rec = s.record;
            if (s.type != wanted) {
                if (!store::RemoveStemAttachment(ctx, row, s.stem, rec)) continue;
                rec = store::InsertStemAttachment(ctx, row, s.stem, wanted, ids[n], count, k - from, 0);
                if (rec < 0) continue;
                b = store::CurrentStaffBlock(ctx, row);
                if (wanted == store::kTypeBeam && hasLine) std::copy_n(line + 8, store::BeamRec::kLength - 8, b.record(rec) + 8);
            }
            std::uint8_t* r = b.record(rec);
            if (wanted == store::kTypeBeam) {
                store::BeamRec beam(r);
                beam.setLinkId(std::uint16_t(ids[n]));
                beam.setStemCount(std::uint8_t(count));
            } else {
                store::BeamContRec cont(r);
                cont.setLinkId(std::uint16_t(ids[n]));
                cont.setStemCount(std::uint8_t(count));
                cont.setStemIndex(std::uint8_t(k - from));
            }
            // A group cut at a bar line: its last stem leaves the measure, the next run's first
            // stem enters it (the marks the split and join across bar lines read).
            store::StemRec stem(b.record(s.stem));
            if (k == to - 1 && to < int(stems.size())) stem.setBeamCut(std::uint8_t(stem.beamCut() | 0x0F));
            if (k == from && from > 0) stem.setBeamCut(std::uint8_t(stem.beamCut() | 0xF0));
            ++changed;
        }
    }
    return changed;
}

int staffStepToY(int step, int staffTop, int staffBottom) {
    return int(staffBottom - (staffBottom - staffTop) * 0.125 * (step - 128) + 0.5);
}

StemMarkBytes stemMarkBytes(unsigned f) {
    // Two bits per mark: 2 when only the first flag of its pair is set, 3 otherwise.
    auto pair = [f](unsigned first, unsigned second) -> unsigned {
        if (!(f & (first | second))) return 0;
        return (f & second) ? 3 : 2;
    };
    StemMarkBytes b;
    b.fermataBowing = std::uint8_t(pair(4, 8));
    if (f & 3) b.fermataBowing |= (f & 3) == 2 ? 0x80 : 0x40;
    b.articulations = std::uint8_t(pair(0x40, 0x80) | pair(0x10, 0x20) << 2 | pair(0x100, 0x200) << 4 |
                                   pair(0x400, 0x800) << 6);
    return b;
}

int chordDurationCode(const StemRecord& stem, int stemSide, bool beamed) {
    if (stem.wholeNote) return 2;
    const StemEnd& e = stem.ends[std::size_t(stemSide & 1)];
    // A beam makes its stems shorter than a quarter whatever their heads: a hollow head on a beamed
    // stem is another voice's held note printed on the same head (a bass note under a figure).
    if (!stem.filled && !(beamed && e.hasStrokes())) return 3;
    const int strokes = e.hasStrokes() ? std::max(e.leftCount, e.rightCount) : stem.flagCount;
    return std::min(4 + std::max(0, strokes), kLastDurationCode);
}

int writeChord(StemRecord& stem, store::ScoreContext& ctx, int row, const StaveMetrics& m, int staveMark,
               const ChordBeam& beam) {
    store::StaffBlockRef staff = store::CurrentStaffBlock(ctx, row);
    if (!staff || stem.headCount <= 0) return 0;
    const int e = beam.stemSide & 1;
    const int duration = chordDurationCode(stem, e, beam.beam != nullptr);
    // An unbeamed chord shorter than a quarter carries its flag: the view draws the flag glyph
    // and keeps room for it only with that bit, as for a note entered without a beam.
    const int stemFlags = (stem.down ? store::StemRec::kDown : store::StemRec::kUp) |
                          (beam.beam ? store::StemRec::kBeamed : duration > 4 ? store::StemRec::kHasFlag : 0);

    // Heads from the top (highest step) down.
    std::vector<int> order;
    for (int k = 0; k < stem.headCount && k < kMaxHeads; ++k) order.push_back(k);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return stem.heads[std::size_t(a)].step > stem.heads[std::size_t(b)].step; });
    // A down stem starts from its top head, an up stem from its bottom head, and adds the others
    // away from it.
    if (!stem.down) std::reverse(order.begin(), order.end());
    const NoteHeadRecord& ref = stem.heads[std::size_t(order.front())];

    const store::ShortRect staffRect = staff.rect().get();
    Point point{(ref.box.left + ref.box.right) / 2, staffStepToY(ref.step, staffRect.top, staffRect.bottom)};
    // A head moved aside for another voice's sounds with it: it joins that voice's column.
    if (stem.columnX > 0 && !beam.beam) point.x = stem.columnX;
    int beamByte = 0;
    if (beam.beam) {
        const StemEnd& end = stem.ends[std::size_t(e)];
        beamByte = std::clamp(end.leftCount, 0, 15) * 16 + std::clamp(end.rightCount, 0, 15);
    }
    // A beamed chord joins the group of the beamed column to its right, so the beam is drawn whole
    // rather than as a stub per stem; the beam list writes a group from right to left.
    const int column = store::InsertNoteAtPoint(ctx, point, duration, stem.dotCount, stemFlags, 1, beamByte, -1,
                                                beamByte != 0 && beam.joinGroup ? 1 : 0);
    if (std::int16_t(column) < 0) {
        stem.written = true;
        return 0;
    }
    staff = store::CurrentStaffBlock(ctx, row);
    if (!staff) return 0;
    const store::ShortRect placed = staff.rect().get();

    const int stemCentre = (stem.stemBox.left + 1 + stem.stemBox.right) / 2;
    // The staff offset centres the page's lines at the stem on the staff.
    const Point origin{placed.left, placed.top};
    int offset = 0;
    if (m.geometry) {
        const page::LinesAtX lines = page::getStaveLinesAtX(*m.geometry, stemCentre);
        offset = (placed.top + placed.bottom - lines.y[0] - lines.y[4] + 1) / 2;
    }
    Rect R{std::min(stem.headsBox.left, stem.stemBox.left), std::min(stem.headsBox.top, stem.stemBox.top),
           std::max(stem.headsBox.right, stem.stemBox.right), std::max(stem.headsBox.bottom, stem.stemBox.bottom)};
    if (stem.flagCount > 0) R.right = std::max(R.right, stem.flagBox.right);
    const Rect staffR{R.left - origin.x, R.top + offset - origin.y, R.right - origin.x, R.bottom + offset - origin.y};

    if (beamByte != 0 && beam.beam) fillBeamRec(ctx, row, beam.beamValue, *beam.beam, m, origin, offset);
    const int anchor =
        stem.headsBox.left < stem.stemBox.left && stem.headsBox.right > stem.stemBox.right ? stemCentre - stem.headsBox.left : 0;
    const bool crossing = beamByte != 0 && beam.beamSide != beam.stemSide;
    fillStemRec(ctx, row, stem, staffR, anchor, crossing);
    fillNoteRec(ctx, row, staveMark != 0 ? staveMark : ref.stave, stemCentre, ref);
    int notes = 1;
    // The heads of a stem hang on it on the page: they go on this stem by its offset, as where
    // another voice's stem shares the column (a chord shifted aside) a point cannot tell the two
    // stems apart. A stemless chord's heads are grouped by place only, and one read again as part
    // of another voice's chord is left to the stem the point finds.
    const store::StaffRecordSlot* slot = store::CurrentStaffSlot(ctx, row);
    const int columnAt = slot ? slot->column : 0;
    const int stemAt = slot ? slot->stem : 0;

    for (std::size_t k = 1; k < order.size(); ++k) {
        const NoteHeadRecord& h = stem.heads[std::size_t(order[k])];
        point.y = staffStepToY(h.step, placed.top, placed.bottom);
        const int added = stem.wholeNote ? store::AddNoteToStemAtPoint(ctx, point, 0)
                                         : store::AddNoteToStem(ctx, columnAt, stemAt, point);
        if (std::int16_t(added) < 0) continue;
        const int mark = staveMark != 0 ? staveMark : h.stave;
        fillNoteRec(ctx, row, mark, stemCentre, h);
        if (mark != 0) fillStemRec(ctx, row, stem, staffR, anchor, crossing);
        ++notes;
    }
    stem.written = true;
    return notes;
}

}  // namespace recognition::notes
