// Columns and their time slices, grace groups, stems, rests, note heads with their accidentals
// and dots, beams, tuplets, ties, slurs, arpeggios, glissandos and the marks placed by the slice.
#include <algorithm>
#include <cmath>

#include "model/glyph_tables.h"
#include "model/score_model.h"
#include "niff/niff_exporter.h"
#include "niff/export_fields.h"
#include "store/column_records.h"
#include "store/record_view.h"
#include "store/sign_records.h"

namespace niff {

namespace {

using store::tagWord;

using namespace export_fields;

// The nominal value of a duration code: 1/2^(c-2), a whole for codes up to 2.
Fraction nominal(int c) { return {1, 1u << std::max(0, std::min(c, 15) - 2)}; }

// The point a stem is attached at: its free end's side and height. `farHead` is the width of a
// head right of an up stem's line (0 without one), which widens the box beyond the line.
platform::Point stemAttachPoint(store::StemRec stem, int farHead = 0) {
    const int c = stem.durationCode();
    const int f = stem.stemFlags();
    int x;
    // The cases are tried in order: a down stem keeps the left edge even with a flag, and
    // `farHead` counts only in the last case, where no flag widens the choice.
    if ((f & store::StemRec::kDown) || c < 3) x = boxLeft(stem);
    else if ((f & store::StemRec::kHasFlag) && c > 4) x = centreX(stem);
    else x = boxRight(stem) - farHead;
    // A stem with neither direction bit takes the bottom here, though its x was chosen as for an
    // up stem.
    return {x, (f & store::StemRec::kUp) ? boxTop(stem) : boxBottom(stem)};
}

// Half spaces above the bottom line of a staff of height h, the nearest to y: rounded down, as a
// truncation put every rest below the staff a step too high.
int staffStep(int h, int y) {
    // Without a height there is nothing to divide by; 4 is the middle line, halfway up the eight
    // half spaces.
    if (h <= 0) return 4;
    // The added h / 16 is a quarter space, which turns the floor into rounding to the nearest
    // step. With h = 80, y = 0 gives 8 (the top line), y = 80 gives 0, and y = 96 gives -1.1,
    // floored to -2.
    return int(std::floor((h + h / 16.0 - y) / (h / 8.0)));
}

// Vertical placement of a two-bit mark field: 2 is the mark on its first side.
int markSide(int field) { return field == 2 ? 1 : 2; }
// The range 0x80 to 0xBF is the value 2 in the byte's top two bits, the same test as in markSide.
int ornamentSide(int byte) { return byte >= 0x80 && byte <= 0xBF ? 1 : 2; }

// The diatonic index (seven a octave from C-1) of the bottom line under clefs 1-9; the
// percussion clef and unknown codes have none.
int bottomLineDegree(int clef) {
    // Slot 0 is a filler that the range test turns away. The 37 of clef 1 is five octaves and two
    // steps above C-1, the E above middle C.
    constexpr int kDegrees[10] = {0, 37, 25, 33, 31, 29, 44, 30, 32, 18};
    return clef >= 1 && clef <= 9 ? kDegrees[clef] : -1;
}

}  // namespace

// A NIFF head has its step on the staff of its stem: a head drawn in the staff above or below
// takes the step at which it sounds the same pitch under this staff's clef, since a reader places
// it on this staff and hears it in this staff's clef.
int CNiffExporter::CrossStaffStep(const Walk& w, const std::uint8_t* stem, const std::uint8_t* noteRecord) const {
    const store::NoteRec note(const_cast<std::uint8_t*>(noteRecord));
    // The stored step is biased by 128, so a stored 128 is the bottom line.
    const int step = int(note.step()) - 128;
    // The side indexes neighbourClefs: 0 for the staff above, 1 for the one below. A head on its
    // own staff keeps its step.
    const int side = (note.placement() & store::NoteRec::kInStaffAbove) ? 0
                     : (note.placement() & store::NoteRec::kInStaffBelow) ? 1
                                                                         : -1;
    if (side < 0) return step;
    const auto& clefs = w.neighbourClefs[side];
    if (clefs.empty()) return step;
    const int x = m_staffRect.left + boxLeft(stem);
    // A stem left of the first clef still takes that clef. The loop keeps the last match, so it
    // relies on the clefs being in x order.
    int other = clefs.front().second;
    for (const auto& [clefX, code] : clefs)
        if (clefX <= x) other = code;
    // If either clef has no pitch for its bottom line the two staves can't be compared, and the
    // drawn step stands.
    const int from = bottomLineDegree(other), to = bottomLineDegree(w.clef);
    if (from < 0 || to < 0) return step;
    // A head on the top line (8) under clef 2 in the neighbour, written to a staff under clef 1,
    // becomes 8 + 25 - 37 = -4, four steps below the bottom line. The clamp keeps the result
    // within the signed byte that WriteNote stores.
    return std::clamp(step + from - to, -128, 127);
}

// A chord with a second has a head right of an up stem: the attach point stays on the stem
// line, not the box's right edge, else a reader places the chord a head further right, past the
// bar line when it is the measure's last. (A down stem is attached at the box's left edge, which
// readers take for the heads' left edge, as a far head there is.)
platform::Point CNiffExporter::StemAttachPoint(const Walk& w, int stemOffset) const {
    const store::StemRec stem(w.at(stemOffset));
    // Only a stem with the up bit set and the down bit clear is searched for a far head; otherwise
    // the mask is 0 and the scan is skipped.
    const int far = (stem.stemFlags() & (store::StemRec::kDown | store::StemRec::kUp)) == store::StemRec::kUp
                        ? store::NoteRec::kHeadRight
                        : 0;
    // The binary search needs the walk's offsets in ascending order. It finds the stem itself, and
    // the loop starts one record after it.
    auto it = std::lower_bound(w.offsets.begin(), w.offsets.end(), stemOffset);
    bool farHead = false;
    if (far && it != w.offsets.end())
        for (++it; it != w.offsets.end(); ++it) {
            const store::RecordView r(w.at(*it));
            const int type = store::RecordTypeIndexOfTag(r.tag());
            // Heads count until the next stem, column, grace column or bar line, because those
            // after it belong to another stem.
            if (type == store::kTypeNote) farHead = farHead || (store::NoteRec(r.data()).placement() & far);
            else if (type == store::kTypeStem || type == store::kTypeColumn || type == store::kTypeGraceColumn ||
                     type == store::kTypeBarLine)
                break;
        }
    // The glyph width is in hundredths of the staff height, and the 50 rounds: width 30 on a staff
    // 80 high gives 2450 / 100 = 24.
    const int head = farHead ? (model::GetGlyphTableWidth(model::glyph::kFilledHead) * w.height + 50) / 100 : 0;
    return stemAttachPoint(stem, head);
}

// Starts a main column. After grace notes no new slice is written: WriteGraceSlice has already
// opened one at this column's x, and the main notes share it.
bool CNiffExporter::BeginColumn(int row, Walk& w, int offset) {
    const std::uint8_t* col = w.at(offset);
    if (!w.grace.open) {
        // The running event is closed before the clock's position is read for the new slice.
        m_clock->CloseEvent(0);
        if (!WriteTimeSlice(2, m_clock->position, boxLeft(col) - w.staffOriginX, w.staffOriginY, 0)) return false;
        w.sliceOriginX = boxLeft(col);
    }
    if (!WriteColumnLyrics(row, w, offset)) return false;
    // The marks have to be set before the column's heads are written, since WriteNote reads them
    // to find where an arpeggio starts and ends.
    MarkArpeggioStems(w, w.index);
    // Reset last, because the test above needs the old state. From here on the column's stems
    // count as main notes.
    w.grace = GraceGroup();
    return true;
}

// Walks the stems of one column, up to the next column or grace column, and marks the first and
// last of those under an arpeggio.
void CNiffExporter::MarkArpeggioStems(Walk& w, std::size_t columnIndex) {
    const int stems = store::ColumnRec(w.at(w.offsets[columnIndex])).stemCount();
    if (stems == 0) return;
    store::ArpeggioRec arpeggio;
    store::StemRec lastUnder;
    bool anyUnder = false;
    int count = 0;
    for (std::size_t i = columnIndex + 1; i < w.offsets.size(); ++i) {
        std::uint8_t* r = w.at(w.offsets[i]);
        const store::TagWord tag = store::loadTag(r);
        if (tag == tagWord("vrte") || tag == tagWord("grcn")) break;
        if (tag == tagWord("arpg")) arpeggio = store::ArpeggioRec(r);
        if (tag != tagWord("stem")) continue;
        ++count;
        const store::StemRec stem(r);
        if (stem.underArpeggio()) {
            if (!anyUnder) stem.setArpeggioMarks(std::uint8_t(stem.arpeggioMarks() | store::StemRec::kFirstUnderArpeggio));
            // The column's last stem can close the arpeggio itself, as no later stem will come to
            // show where it ended.
            if (count == stems) stem.setArpeggioMarks(std::uint8_t(stem.arpeggioMarks() | store::StemRec::kLastUnderArpeggio));
            anyUnder = true;
            lastUnder = stem;
        } else if (lastUnder && arpeggio && arpeggio.firstStaff() == arpeggio.lastStaff()) {
            // On a single staff, a stem outside the arpeggio closes it at the last one under it.
            // With three stems of which two are under, the third puts the mark on the second.
            lastUnder.setArpeggioMarks(std::uint8_t(lastUnder.arpeggioMarks() | store::StemRec::kLastUnderArpeggio));
        }
    }
}

// Looks ahead from the first grace column to the main column's first stem, or to a bar line, and
// sets up the state shared by the whole group: its slice position, the scale of its durations and
// the running offset.
void CNiffExporter::ScanGraceGroup(Walk& w, std::size_t from) {
    GraceGroup& g = w.grace;
    g = GraceGroup();
    Fraction sum{0, 1};
    Fraction main{0, 1};
    bool mainFound = false;
    bool columnFound = false;
    for (std::size_t i = from; i < w.offsets.size(); ++i) {
        std::uint8_t* r = w.at(w.offsets[i]);
        const store::TagWord tag = store::loadTag(r);
        if (tag == tagWord("barl")) break;
        // Only grace columns before the main column belong to this group.
        if (!columnFound && tag == tagWord("grcn")) ++g.open;
        else if (!columnFound && tag == tagWord("vrte")) {
            columnFound = true;
            g.mainX = boxLeft(r);
        } else if (tag == tagWord("stem")) {
            if (!columnFound) {
                // Sums the written values of the grace stems; dots are not counted.
                sum = fractionSum(sum, nominal(store::StemRec(r).durationCode()));
            } else {
                // The first stem of the main column stands for the whole column, and the scan ends
                // with it.
                main = NoteDurationFraction(r, m_clock->measureLength);
                mainFound = true;
                break;
            }
        }
    }
    if (mainFound && sum.numerator != 0) {
        // The grace notes take a quarter of their written values, together at most half the
        // main note.
        Fraction ratio = reduced({2 * main.numerator * sum.denominator, main.denominator * sum.numerator});
        // The ratio is twice the main value over the grace sum, capped at 1. A main sixteenth
        // after four grace eighths gives 2/16 over 1/2 = 1/4, hence a scale of 1/16; together they
        // take 1/32, half the main note. One grace eighth before a half note meets the cap and
        // takes 1/32, a quarter of its value.
        if (fractionLess({1, 1}, ratio)) ratio = {1, 1};
        g.scale = reduced({ratio.numerator, ratio.denominator * 4});
        g.ownPlace = false;
    } else {
        g.scale = {1, 4};
        // With no main column ahead mainX was never set, so the slice takes the grace column's own
        // x.
        g.ownPlace = !columnFound;
    }
    g.offset = {0, 1};
    // `open` also serves as the flag of an open group. Left at 0, it would make the next grace
    // column start another slice.
    if (g.open == 0) g.open = 1;
}

// Only the first grace column of a group gets here past the test; later ones reuse its slice and
// are set apart by the offsets WriteStem writes.
bool CNiffExporter::WriteGraceSlice(Walk& w, int offset) {
    if (w.grace.open) return true;
    ScanGraceGroup(w, w.index);
    m_clock->CloseEvent(0);
    // Placing the slice at the main column lets BeginColumn reuse it, so both measure from the
    // same origin.
    const int x = w.grace.ownPlace ? boxLeft(w.at(offset)) : w.grace.mainX;
    if (!WriteTimeSlice(2, m_clock->position, x - w.staffOriginX, w.staffOriginY, 0)) return false;
    w.sliceOriginX = x;
    return true;
}

bool CNiffExporter::WriteStem(Walk& w, int offset) {
    const store::StemRec stem(w.at(offset));
    const int c = stem.durationCode();
    const int f = stem.stemFlags();
    // Grace stems stay out of the clock and take no measure time. A main stem is added first,
    // because WriteRest and WriteNote read the clock's stemDuration.
    if (!w.grace.open) m_clock->AddStem(stem.data());
    if (stem.isRest()) return WriteRest(w, stem);
    CNiffChunk* s = chunk(&CNiffForm::CreateStem);
    if (!s) return false;
    // Positions are written relative to the current slice, so a slice must have set its origin
    // before any stem.
    const platform::Point a = StemAttachPoint(w, offset);
    if (!tagXY(s, 1, a.x - w.sliceOriginX, a.y - w.sliceOriginY) ||
        !tagShort(s, 17, c > 2 ? boxBottom(stem) - boxTop(stem) : 0) || !tagBytes3(s, 22, 0, (f & store::StemRec::kUp) ? 1 : 2, 0))
        return false;
    // The flags carry the duration to a reader: an unbeamed stem shorter than a quarter has them
    // even where the score leaves the flag undrawn (recognised stems carry no flag bit).
    if (((f & store::StemRec::kHasFlag) || !(f & store::StemRec::kBeamed)) && c > 4) {
        CNiffTag* t = m_form->AddFlagCountTag(s);
        if (!t) return false;
        // Code 5, an eighth, gives one flag and code 6 gives two.
        t->setByte(0, std::uint8_t(c - 4));
    }
    // The voice is the low six bits; the upper two are masked off.
    if (!tagShort(s, 47, stem.voiceByte() & 0x3F) || !hiddenTag(s, stem)) return false;
    CNiffChunk* last = s;
    if (!WriteStemMarks(last, stem)) return false;
    if (stem.tremolo()) {
        CNiffChunk* t = chunk(&CNiffForm::CreateTremolo);
        if (!t) return false;
        t->setByte(0, std::uint8_t(stem.tremolo()));
        t->setByte(1, 0);
    }
    if (w.grace.open) {
        // The offset is written before it is advanced, so the first grace note gets 0.
        if (!tagEmpty(s, 37) || !tagEmpty(s, 38) || !tagRational(s, 14, reduced(w.grace.offset))) return false;
        // Each stem moves the next by its scaled value: at a scale of 1/4, two eighths get the
        // offsets 0 and 1/32.
        w.grace.offset = fractionSum(w.grace.offset, reduced(nominal(c).Product(w.grace.scale)));
    }
    return true;
}

// Writes one chunk for each mark set on the stem, and `last` ends at the latest mark chunk. An
// empty field writes nothing and counts as success, so the chain at the end stops only at a failed
// write.
bool CNiffExporter::WriteStemMarks(CNiffChunk*& last, store::StemRec stem) {
    const auto mark = [&](bool articulation, int shape, int side) {
        CNiffChunk* c = articulation ? chunk(&CNiffForm::CreateArticulation) : chunk(&CNiffForm::CreateOrnament);
        if (!c) return false;
        c->setWord(0, std::uint16_t(shape));
        last = c;
        return tagBytes3(c, 22, 0, side, 0);
    };
    const auto ornament = [&](int byte, int shape) {
        if (byte == 0) return true;
        const int side = ornamentSide(byte);
        if (!mark(false, shape, side)) return false;
        // These three bits say whether the ornament carries an accidental. If several are set,
        // 0x02 wins over 0x04, and 0x04 over 0x08.
        if (!(byte & 0x0E)) return true;
        CNiffChunk* a = chunk(&CNiffForm::CreateAccidental);
        if (!a) return false;
        a->setByte(0, (byte & 0x02) ? 4 : (byte & 0x04) ? 2 : 3);
        // The accidental names the ornament as what it belongs to, so it has to follow the
        // ornament's chunk directly.
        return tagEmpty(a, 38) && tagFourcc(a, fourcc("ornm")) && tagBytes3(a, 22, 0, side, 0);
    };
    const auto two = [&](int field, int shape) { return field == 0 || mark(true, shape, markSide(field)); };
    // The order of the calls is the order of the chunks in the output.
    return two(stem.fermata(), 8) && two(stem.accent(), 2) && two(stem.softAccent(), 1) && two(stem.staccato(), 4) &&
           two(stem.tenuto(), 3) && ornament(stem.turn(), 5) && ornament(stem.mordent(), 1) &&
           ornament(stem.invertedMordent(), 2);
}

// Reached only from WriteStem, after the stem has been given to the clock unless a grace group is
// open.
bool CNiffExporter::WriteRest(Walk& w, store::StemRec stem) {
    CNiffChunk* r = chunk(&CNiffForm::CreateRest);
    if (!r) return false;
    const int c = stem.durationCode();
    const bool multi = stem.isMultiMeasureRest();
    if (multi) {
        r->setByte(0, 12);
        // A multi-measure rest is put on the middle line wherever its box lies.
        r->setByte(1, 4);
    } else {
        // A whole rest hangs from its line and a half rest sits on it, so the touching edge, top
        // or bottom, gives the step. Other rests are placed by their centre.
        const int y = c == 2 ? boxTop(stem) : c == 3 ? boxBottom(stem) : centreY(stem);
        r->setByte(0, std::uint8_t(c));
        r->setByte(1, std::uint8_t(staffStep(w.height, y)));
    }
    const Fraction d = reduced(m_clock->stemDuration);
    r->setWord(2, std::uint16_t(d.numerator));
    r->setWord(4, std::uint16_t(d.denominator));
    if (!tagXY(r, 1, centreX(stem) - w.sliceOriginX, centreY(stem) - w.sliceOriginY)) return false;
    if (multi && !tagShort(r, 35, stem.multiMeasureCount())) return false;
    if (!tagShort(r, 47, stem.voiceByte() & 0x3F) || !hiddenTag(r, stem)) return false;
    // One chunk per dot, with no position of its own.
    for (int i = 0; i < stem.dots(); ++i)
        if (!chunk(&CNiffForm::CreateAugDot)) return false;
    // WriteStem returns before WriteStemMarks for a rest, so the fermata is written here; no other
    // mark of a rest is exported.
    const int fermata = stem.fermata();
    if (fermata) {
        CNiffChunk* a = chunk(&CNiffForm::CreateArticulation);
        if (!a) return false;
        a->setWord(0, 8);
        if (!tagBytes3(a, 22, 0, markSide(fermata), 0)) return false;
    }
    return true;
}

bool CNiffExporter::WriteNote(Walk& w, int offset) {
    // A head with no stem before it has no duration to take, so it is passed over without failing
    // the export.
    if (w.currentStem < 0) return true;
    const store::StemRec stem(w.at(w.currentStem));
    const store::NoteRec note(w.at(offset));
    const int c = stem.durationCode();
    CNiffChunk* n = chunk(&CNiffForm::CreateNoteHead);
    if (!n) return false;
    // Codes from 4 up share one head shape; the stem's flags or beams tell them apart.
    n->setByte(0, std::uint8_t(c == 1 ? 1 : c == 2 ? 2 : c == 3 ? 3 : 4));
    n->setByte(1, std::uint8_t(CrossStaffStep(w, stem.data(), note.data())));
    // A grace head takes its scaled written value, a main head the duration the clock holds for
    // its stem.
    const Fraction d = reduced(w.grace.open ? nominal(c).Product(w.grace.scale) : m_clock->stemDuration);
    n->setWord(2, std::uint16_t(d.numerator));
    n->setWord(4, std::uint16_t(d.denominator));
    if (!tagBytes3(n, 22, 1 + (note.placement() >> 7), 0, 0)) return false;
    // Remembers the chunk last attached to this head, so that a glissando or arpeggio after it can
    // name the one it follows.
    w.lastNoteChunk = 0;
    const int acc = note.accidental();
    if (acc >= 4) {
        CNiffChunk* a = chunk(&CNiffForm::CreateAccidental);
        if (!a) return false;
        // The upper four bits choose the accidental, and a value not listed falls to 3. Bytes
        // below 4 wrote none.
        const int high = acc & 0xF0;
        a->setByte(0, high == 0x20 ? 2 : high == 0x30 ? 1 : high == 0x80 ? 4 : high == 0xC0 ? 5 : 3);
        w.lastNoteChunk = fourcc("acdl");
        if (acc & store::NoteRec::kParenthesised) {
            CNiffChunk* p = chunk(&CNiffForm::CreateParenthesis);
            if (!p) return false;
            p->setByte(0, 7);
            w.lastNoteChunk = fourcc("pren");
        }
    }
    for (int i = 0; i < stem.dots(); ++i) {
        if (!chunk(&CNiffForm::CreateAugDot)) return false;
        w.lastNoteChunk = fourcc("augd");
    }
    // Start and end meet through map key 0 alone: a new start replaces one still open, and an end
    // without a start writes the id -1.
    if (stem.glissando() == store::StemRec::kGlissandoStarts || stem.glissando() == store::StemRec::kGlissandoEnds) {
        std::int16_t id = -1;
        if (stem.glissando() == store::StemRec::kGlissandoStarts) {
            id = newId();
            m_glissandos[0] = id;
        } else if (auto it = m_glissandos.find(0); it != m_glissandos.end()) {
            id = it->second;
            m_glissandos.erase(it);
        }
        CNiffChunk* g = chunk(&CNiffForm::CreateGlissando);
        if (!g || !tagShort(g, 18, id)) return false;
        if (w.lastNoteChunk && !tagFourcc(g, w.lastNoteChunk)) return false;
        w.lastNoteChunk = fourcc("glis");
    }
    if (w.currentArpeggio >= 0 && stem.underArpeggio()) {
        const store::ArpeggioRec arp(w.at(w.currentArpeggio));
        const bool single = arp.firstStaff() == arp.lastStaff();
        // An arpeggio starts at the first head of its first marked stem and ends at the last head
        // of its last one; heads between them write nothing.
        bool start = w.noteIndex == 0 && stem.firstUnderArpeggio();
        bool end = w.noteIndex == stem.noteCount() - 1 && stem.lastUnderArpeggio();
        // Every staff of a spread arpeggio has marked stems of its own, so only its first staff
        // may start it and only its last may end it.
        if (!single) {
            start = start && w.staffIndex == arp.firstStaff();
            end = end && w.staffIndex == arp.lastStaff();
        }
        if (start || end) {
            const std::uint16_t link = arp.linkId();
            std::int16_t id = -1;
            if (start) {
                id = newId();
                // The id waits under the record's link until the end head, perhaps on another
                // staff, takes it and clears the entry.
                m_arpeggios[link] = id;
            } else if (auto it = m_arpeggios.find(link); it != m_arpeggios.end()) {
                id = it->second;
                m_arpeggios.erase(it);
            }
            CNiffChunk* a = chunk(&CNiffForm::CreateArpeggio);
            if (!a) return false;
            a->setByte(0, 1);
            if (!tagShort(a, 18, id)) return false;
            if (w.lastNoteChunk && !tagFourcc(a, w.lastNoteChunk)) return false;
        }
    }
    // WriteTie measures from this head, so ties have to come after it in the walk.
    w.currentNote = offset;
    return true;
}

bool CNiffExporter::WriteBeam(Walk& w, int offset) {
    std::uint8_t* r = w.at(offset);
    const int b = w.currentStem >= 0 ? store::StemRec(w.at(w.currentStem)).beamLevels() : 0;
    CNiffChunk* c = chunk(&CNiffForm::CreateBeam);
    if (!c) return false;
    // The level byte holds two counts of four bits each: 0x21 is written as 2 and 1.
    c->setByte(0, std::uint8_t(b >> 4));
    c->setByte(1, std::uint8_t(b & 0x0F));
    if (store::loadTag(r) == tagWord("bea~")) {
        const store::BeamContRec cont(r);
        const std::uint16_t link = cont.linkId();
        auto it = m_beams.find(link);
        const std::int16_t id = it == m_beams.end() ? -1 : it->second;
        // A continuation whose beginning was not seen gets no id tag at all, whereas a tuplet
        // writes -1.
        if (id >= 0 && !tagShort(c, 18, id)) return false;
        // The stem index counts from 0, so in a beam of four stems index 3 is the last and frees
        // the link.
        if (cont.stemCount() == cont.stemIndex() + 1 && it != m_beams.end()) m_beams.erase(it);
        return true;
    }
    const store::BeamRec beam(r);
    // A beam on a single stem has nothing to join and needs no id.
    if (beam.stemCount() == 1) return true;
    const std::int16_t id = newId();
    m_beams[beam.linkId()] = id;
    // The stem count is left out when the record gives 0.
    return tagShort(c, 18, id) && (beam.stemCount() == 0 || tagShort(c, 28, beam.stemCount()));
}

bool CNiffExporter::WriteTuplet(Walk& w, int offset) {
    std::uint8_t* r = w.at(offset);
    CNiffChunk* c = chunk(&CNiffForm::CreateTuplet);
    if (!c) return false;
    // A continuation repeats only the id; the numbers and the side were written at the tuplet's
    // first stem.
    if (store::loadTag(r) == tagWord("tup~")) {
        const store::TupletContRec cont(r);
        const std::uint16_t link = cont.linkId();
        auto it = m_tuplets.find(link);
        if (!tagShort(c, 18, it == m_tuplets.end() ? -1 : it->second)) return false;
        if (cont.stemCount() == cont.stemIndex() + 1 && it != m_tuplets.end()) m_tuplets.erase(it);
        // Continuations scale the clock too, as each stem was added to it at its unscaled value.
        m_clock->ScaleLastDuration(cont.inTimeOf(), cont.shownNumber());
        return true;
    }
    const store::TupletRec tuplet(r);
    const int actual = tuplet.shownNumber(), normal = tuplet.inTimeOf();
    CNiffTag* t = m_form->AddTupletTag(c);
    if (!t) return false;
    t->setWord(0, std::uint16_t(actual));
    t->setWord(2, 1);
    t->setWord(4, std::uint16_t(normal));
    t->setWord(6, 1);
    if (!tagBytes3(c, 22, 0, tuplet.isBelow() ? 2 : 1, 0) || !hiddenTag(c, tuplet)) return false;
    if (tuplet.stemCount() != 1) {
        const std::int16_t id = newId();
        m_tuplets[tuplet.linkId()] = id;
        if (!tagShort(c, 18, id) || !tagShort(c, 28, tuplet.stemCount())) return false;
    }
    // The clock takes the numbers the other way round from the tag: three in the time of two
    // passes 2 and 3, which makes an eighth 1/12.
    m_clock->ScaleLastDuration(std::uint32_t(normal), std::uint32_t(actual));
    return true;
}

bool CNiffExporter::WriteTie(Walk& w, int offset) {
    const store::CurveRec r(w.at(offset));
    // The note head the tie's points are given against.
    int refX = 0, refY = w.height;
    // With no head before it, the tie is given against x 0 and the bottom line.
    if (w.currentStem >= 0 && w.currentNote >= 0) {
        const std::uint8_t* stem = w.at(w.currentStem);
        std::uint8_t* note = w.at(w.currentNote);
        const int side = (store::NoteRec(note).placement() & store::NoteRec::kHeadRight) ? boxRight(stem) : boxLeft(stem);
        // Halfway between the stem's attach point and the head's outer edge lies about the middle
        // of the head.
        refX = (StemAttachPoint(w, w.currentStem).x + side) / 2;
        // Turns a step back into a height: on a staff 80 high, step 4 gives 80 - 40 = 40.
        refY = w.height - CrossStaffStep(w, stem, note) * w.height / 8;
    }
    const auto px = [&](int i) { return int(r.pointX(i)); };
    const auto py = [&](int i) { return int(r.pointY(i)); };
    const std::uint16_t link = r.linkId();
    const bool crosses = r.crossesSystem();
    // Within a system a tie is two chunks, one from each record. Across systems it is four with
    // one id: the first record writes both ends of the first arc, the second record those of the
    // second.
    if (r.tag() == tagWord("tieb")) {
        const std::int16_t id = newId();
        m_ties[link] = id;
        CNiffChunk* c = chunk(&CNiffForm::CreateTie);
        if (!c || !tagXY(c, 1, px(0) - refX, py(0) - refY) || !tagShort(c, 18, id) ||
            !tagShort(c, 28, crosses ? 4 : 2))
            return false;
        CNiffTag* dir = m_form->AddTieDirectionTag(c);
        if (!dir) return false;
        // y grows downwards, so a control point below the start means a tie that curves down.
        dir->setByte(0, py(0) < py(1) ? 2 : 1);
        if (!hiddenTag(c, r) || !tagXY(c, 6, px(1) - px(0), py(1) - py(0))) return false;
        if (crosses) {
            CNiffChunk* e = chunk(&CNiffForm::CreateTie);
            if (!e || !tagXY(e, 1, px(3) - refX, py(3) - refY) || !tagShort(e, 18, id) || !tagEmpty(e, 25) ||
                !tagXY(e, 5, px(2) - px(3), py(2) - py(3)))
                return false;
        }
        return true;
    }
    auto it = m_ties.find(link);
    const std::int16_t id = it == m_ties.end() ? -1 : it->second;
    // The entry goes once its id is read, which leaves the link free for a later tie.
    if (it != m_ties.end()) m_ties.erase(it);
    if (crosses) {
        CNiffChunk* s = chunk(&CNiffForm::CreateTie);
        if (!s || !tagXY(s, 1, px(0) - refX, py(0) - refY) || !tagShort(s, 18, id) || !tagEmpty(s, 26) ||
            !tagXY(s, 6, px(1) - px(0), py(1) - py(0)))
            return false;
    }
    CNiffChunk* e = chunk(&CNiffForm::CreateTie);
    // Points 0 and 3 are the ends and 1 and 2 their control points, each written relative to its
    // own end.
    return e && tagXY(e, 1, px(3) - refX, py(3) - refY) && tagShort(e, 18, id) &&
           tagXY(e, 5, px(2) - px(3), py(2) - py(3));
}

bool CNiffExporter::WriteSlur(Walk& w, int offset) {
    const store::SlurRec r(w.at(offset));
    if (r.tag() == tagWord("slur")) {
        // A slur's start is only queued here, because its position is given against a stem;
        // WritePendingSlurs writes it once that stem is current.
        m_pendingSlurs.push_back(offset);
        return true;
    }
    if (w.currentStem < 0) return true;
    const platform::Point a = StemAttachPoint(w, w.currentStem);
    const std::uint16_t link = r.linkId();
    auto it = m_slurs.find(link);
    // An end whose start was not written gets the id -1.
    const std::int16_t id = it == m_slurs.end() ? -1 : it->second;
    if (it != m_slurs.end()) m_slurs.erase(it);
    CNiffChunk* c = chunk(&CNiffForm::CreateSlur);
    const int ex = r.pointX(3), ey = r.pointY(3);
    return c && tagXY(c, 1, ex - a.x, ey - a.y) && tagShort(c, 18, id) &&
           tagXY(c, 5, r.pointX(2) - ex, r.pointY(2) - ey);
}

// Needs a current stem whenever slurs are queued, since all of them are measured from its attach
// point.
bool CNiffExporter::WritePendingSlurs(Walk& w) {
    if (m_pendingSlurs.empty()) return true;
    const platform::Point a = StemAttachPoint(w, w.currentStem);
    while (!m_pendingSlurs.empty()) {
        const store::SlurRec r(w.at(m_pendingSlurs.front()));
        // Taken off before it is written, so slurs go out in the order they were queued and none
        // is written twice.
        m_pendingSlurs.pop_front();
        const std::int16_t id = newId();
        // The id is kept under the link for WriteSlur to find at the slur's end.
        m_slurs[r.linkId()] = id;
        const int sx = r.pointX(0), sy = r.pointY(0), cx = r.pointX(1), cy = r.pointY(1);
        CNiffChunk* c = chunk(&CNiffForm::CreateSlur);
        if (!c || !tagXY(c, 1, sx - a.x, sy - a.y) || !tagShort(c, 18, id) || !tagShort(c, 28, 2)) return false;
        CNiffTag* dir = m_form->AddTieDirectionTag(c);
        if (!dir) return false;
        dir->setByte(0, sy < cy ? 2 : 1);
        if (!tagXY(c, 6, cx - sx, cy - sy) || !hiddenTag(c, r)) return false;
    }
    return true;
}

bool CNiffExporter::WriteFingering(Walk& w, int offset) {
    const store::FingeringRec r(w.at(offset));
    CNiffChunk* c = chunk(&CNiffForm::CreateFingering);
    if (!c) return false;
    c->setByte(0, r.code());
    // Placed by the lower left corner of its box relative to the slice; a bowing mark uses its
    // centre instead.
    return tagFourcc(c, fourcc("tmsl")) &&
           tagXY(c, 1, boxLeft(r) - w.sliceOriginX, boxBottom(r) - w.sliceOriginY) && hiddenTag(c, r);
}

bool CNiffExporter::WriteBowing(Walk& w, int offset) {
    const store::BowingRec r(w.at(offset));
    CNiffChunk* c = chunk(&CNiffForm::CreateArticulation);
    if (!c) return false;
    c->setWord(0, r.code() == 0 ? 6 : 5);
    // Tied to the time slice rather than to a head, so no current stem or note is needed.
    return tagFourcc(c, fourcc("tmsl")) &&
           tagXY(c, 1, centreX(r) - w.sliceOriginX, centreY(r) - w.sliceOriginY) && hiddenTag(c, r);
}

// A breath mark goes out as a rest chunk with a value of its own; the clock is not touched, so
// later positions do not move.
bool CNiffExporter::WriteBreathMark(Walk& w, int offset) {
    const std::uint8_t* r = w.at(offset);
    CNiffChunk* c = chunk(&CNiffForm::CreateRest);
    if (!c) return false;
    c->setByte(0, 14);
    c->setByte(1, std::uint8_t(staffStep(w.height, centreY(r))));
    c->setWord(2, 0);
    // The duration is 0/1: no time, yet still a valid fraction.
    c->setWord(4, 1);
    return tagXY(c, 1, centreX(r) - w.sliceOriginX, centreY(r) - w.sliceOriginY) && hiddenTag(c, r);
}

}  // namespace niff
