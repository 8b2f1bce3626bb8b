// The walk over one staff's records, bar lines with their time slices, and the writer helpers.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "model/score_model.h"
#include "niff/niff_exporter.h"
#include "store/column_records.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/staff_records.h"

namespace niff {

namespace {

using store::tagWord;

}  // namespace

// ---- writer helpers ----

CNiffChunk* CNiffExporter::chunk(CNiffChunk* (CNiffForm::*create)(CNiffListChunk*)) {
    // The caller names the factory method of the form, and the new chunk goes into the list of the
    // staff being written, so m_staffList must be set before any writer runs. Callers test the
    // result for null.
    return (m_form.get()->*create)(m_staffList);
}

// Coordinates are stored as 16-bit words, so a negative one goes out in two's complement: -5
// becomes 0xFFFB. Larger values lose their upper bits.
bool CNiffExporter::tagXY(CNiffChunk* c, std::uint8_t id, int x, int y) {
    CNiffTag* t = m_form->addTag(c, id, 4);
    if (!t) return false;
    t->setWord(0, std::uint16_t(x));
    t->setWord(2, std::uint16_t(y));
    return true;
}

bool CNiffExporter::tagShort(CNiffChunk* c, std::uint8_t id, int value) {
    CNiffTag* t = m_form->addTag(c, id, 2);
    if (!t) return false;
    t->setWord(0, std::uint16_t(value));
    return true;
}

bool CNiffExporter::tagBytes3(CNiffChunk* c, std::uint8_t id, int a, int b, int d) {
    CNiffTag* t = m_form->addTag(c, id, 3);
    if (!t) return false;
    t->setByte(0, std::uint8_t(a));
    t->setByte(1, std::uint8_t(b));
    t->setByte(2, std::uint8_t(d));
    return true;
}

bool CNiffExporter::tagFourcc(CNiffChunk* c, std::uint32_t kind) {
    CNiffTag* t = m_form->addTag(c, 3, 4);
    if (!t) return false;
    t->setLong(0, kind);
    return true;
}

bool CNiffExporter::tagEmpty(CNiffChunk* c, std::uint8_t id) { return m_form->addTag(c, id, 0) != nullptr; }

// The fraction is written as it comes; reducing it is left to the caller.
bool CNiffExporter::tagRational(CNiffChunk* c, std::uint8_t id, const Fraction& f) {
    CNiffTag* t = m_form->addTag(c, id, 4);
    if (!t) return false;
    t->setWord(0, std::uint16_t(f.numerator));
    t->setWord(2, std::uint16_t(f.denominator));
    return true;
}

bool CNiffExporter::hiddenTag(CNiffChunk* c, const store::RecordView& record) {
    // A visible record needs no tag and gives true, so the writers can end their chain of && with
    // this call.
    return !record.isHidden() || tagEmpty(c, 19);
}

bool CNiffExporter::addString(const std::string& text, std::int32_t* offset) {
    if (!m_strings) return false;
    if (!addNiffString(*m_strings, m_variant, text, offset)) {
        // A message that is already there is kept, so the first cause of a failure is the one
        // reported.
        if (lastError.empty())
            lastError = m_variant == NiffVariant::Niff6b
                            ? "out of memory for the string table"
                            : "the texts of the score pass the 64 KB that a 6a or FFIN string table can address";
        return false;
    }
    return true;
}

// This is the one place that knows the width of an offset, four bytes in 6b and two otherwise. The
// -1 used for "no text" becomes all one bits in either width.
void CNiffExporter::setStringOffset(CNiffChunk* c, std::size_t pos, std::int32_t offset) {
    if (is6b()) c->setLong(pos, std::uint32_t(offset));
    else c->setWord(pos, std::uint16_t(offset));
}

// ---- the staff ----

bool CNiffExporter::LoadWalk(int row, Walk& w) {
    // All record offsets are collected in one pass, so the writers can look ahead by index instead
    // of stepping through the block again. The result is false only when the row has no staff
    // block, which EmitScoreObject takes as nothing to write.
    const store::StaffBlockRef block = m_score->GetRowStaffBlock(row);
    if (!block) return false;
    w.base = block.records();
    w.textMark = {};
    w.offsets.clear();
    int offset = 0;
    while (store::StepRecordInBlock(block, offset)) w.offsets.push_back(offset);
    w.height = block.staffHeight();
    w.staffOriginX = 0;
    w.staffOriginY = w.height;
    w.sliceOriginX = 0;
    // Starting from the staff height, the vertical origin is the lower edge of the staff: a record
    // at that height gets y 0, and anything above it a negative y.
    w.sliceOriginY = w.height;
    w.index = 0;
    // The walk starts with the first clef found anywhere in the staff, or 1 if there is none;
    // EmitRecord then changes it at each clef record.
    w.clef = 1;
    for (int offset : w.offsets)
        if (store::loadTag(w.at(offset)) == tagWord("clef")) {
            w.clef = store::ClefRec(w.at(offset)).clefCode();
            break;
        }
    return true;
}

// Notes can be placed in the staff above or below, and such a note needs that staff's clefs. They
// are fetched only when a note of this staff is placed there.
void CNiffExporter::LoadNeighbourClefs(int row, Walk& w) {
    bool above = false, below = false;
    for (int offset : w.offsets) {
        const store::NoteRec note(w.at(offset));
        if (note.tag() != tagWord("not~")) continue;
        const int placement = note.placement() & (store::NoteRec::kInStaffAbove | store::NoteRec::kInStaffBelow);
        // A note with both placement bits counts as above: the first test accepts that bit in any
        // company, the second wants the other bit alone.
        above = above || (placement & store::NoteRec::kInStaffAbove);
        below = below || placement == store::NoteRec::kInStaffBelow;
    }
    const int own = m_staffPosition;
    for (int side = 0; side < 2; ++side) {
        w.neighbourClefs[side].clear();
        const int staff = own + (side == 0 ? -1 : 1);
        if (!(side == 0 ? above : below) || staff < 0 || m_score->SelectRowStaff(row, staff) != store::kLevelStaff)
            continue;
        platform::Rect rect;
        const store::StaffBlockRef block = m_score->GetRowStaffBlock(row);
        if (!block || !m_score->GetStaffRect(row, &rect)) continue;
        int offset = 0;
        while (store::StepRecordInBlock(block, offset)) {
            const store::ClefRec clef(block.record(offset));
            // The clef's box is relative to its own staff, so the left edge of that staff is added
            // to make positions in different staffs comparable.
            if (clef.tag() == tagWord("clef")) w.neighbourClefs[side].push_back({rect.left + clef.box().left, clef.clefCode()});
        }
    }
    // The loop moves the row's selected staff, so the original one is selected again once both
    // sides are done. Otherwise later calls that take only the row would work on the neighbour.
    m_score->SelectRowStaff(row, own);
}

int CNiffExporter::NextColumnX(const Walk& w) const {
    for (std::size_t i = w.index + 1; i < w.offsets.size(); ++i) {
        const store::ColumnRec column(w.at(w.offsets[i]));
        if (column.tag() == tagWord("vrte")) return column.box().left;
    }
    // Stands for "no further column", as any ordinary number could be a real position.
    return INT_MIN;
}

int CNiffExporter::NextNotedStem(const Walk& w, std::size_t from) const {
    for (std::size_t i = from + 1; i < w.offsets.size(); ++i) {
        const store::StemRec stem(w.at(w.offsets[i]));
        // The result is the record's offset and not its index in the walk, and rests are passed
        // over. Offset 0 is possible, so callers test for >= 0.
        if (stem.tag() == tagWord("stem") && !stem.isRest()) return w.offsets[i];
    }
    return -1;
}

bool CNiffExporter::EmitScoreObject(int row) {
    Walk w;
    if (!LoadWalk(row, w)) return true;
    w.staffIndex = m_staffPosition;
    LoadNeighbourClefs(row, w);
    // Spanner begins held for a later note, and the line words held for a later column, name
    // records of this staff only: what is left at its end has no note to attach to.
    struct ClearPending {
        CNiffExporter* e;
        // A destructor clears the lists on every way out, failing returns included, so no offset
        // of this staff is ever applied to the records of the next.
        ~ClearPending() {
            for (auto* list : {&e->m_pendingSlurs, &e->m_pendingTrills, &e->m_pendingAccel, &e->m_pendingRit,
                               &e->m_pendingSfz})
                list->clear();
        }
    } clearPending{this};
    // A bar line at the very start has no measure before it to close, so it is written here with
    // first set, and the loop begins behind it.
    if (!w.offsets.empty() && store::loadTag(w.at(w.offsets[0])) == tagWord("barl")) {
        if (!WriteBarline(row, w, w.offsets[0], true)) return false;
        w.index = 1;
    }
    while (w.index < w.offsets.size()) {
        const store::RecordView r(w.at(w.offsets[w.index]));
        const bool clef = r.tag() == tagWord("clef");
        // Read before the record is emitted and the index moves on, because WriteKeyCancel needs
        // it afterwards.
        const int clefRight = r.box().right;
        if (!EmitRecord(row, w)) return false;
        ++w.index;
        if (clef) {
            const bool keyFollows = w.index < w.offsets.size() && store::loadTag(w.at(w.offsets[w.index])) == tagWord("kysg");
            if (!keyFollows && !WriteKeyCancel(w, clefRight)) return false;
        }
    }
    // The form keeps an error state of its own, which is asked once more at the end of the staff.
    return !m_form->error();
}

bool CNiffExporter::EmitRecord(int row, Walk& w) {
    const int offset = w.offsets[w.index];
    std::uint8_t* r = w.at(offset);
    const store::TagWord tag = store::loadTag(r);
    switch (store::RecordTypeIndexOfTag(tag)) {
        case store::kTypeColumn:
            w.stemIndex = 0;
            // The order matters: line words held for this column may only go out once it has been
            // begun.
            return BeginColumn(row, w, offset) && WritePendingLines(w);
        case store::kTypeGraceColumn: return WriteGraceSlice(w, offset);
        case store::kTypeStem: {
            // Counted up before the stem is written, so the first stem of a column sees 1, while
            // the first note of a stem sees 0.
            ++w.stemIndex;
            w.noteIndex = 0;
            if (!WriteStem(w, offset)) return false;
            // A rest does not become the current stem and releases nothing: held slurs and trills
            // wait for a stem with notes.
            if (store::StemRec(r).isRest()) return true;
            w.currentStem = offset;
            return WritePendingSlurs(w) && WritePendingTrills(w);
        }
        case store::kTypeNote: {
            const bool ok = WriteNote(w, offset);
            ++w.noteIndex;
            return ok;
        }
        case store::kTypeBeam:
        case store::kTypeBeamCont: return WriteBeam(w, offset);
        case store::kTypeTuplet:
        case store::kTypeTupletCont: return WriteTuplet(w, offset);
        case store::kTypeTie:
        case store::kTypeTieCont: return WriteTie(w, offset);
        case store::kTypeSlur:
        case store::kTypeSlurCont: return WriteSlur(w, offset);
        // Nothing is written yet; only the place of the record is noted in the walk.
        case store::kTypeArpeggio: w.currentArpeggio = offset; return true;
        case store::kTypeFingering: return WriteFingering(w, offset);
        case store::kTypeBowing: return WriteBowing(w, offset);
        case store::kTypeBreathMark: return WriteBreathMark(w, offset);
        case store::kTypeBarLine:
            if (!WriteBarline(row, w, offset, false)) return false;
            // A grace group does not reach across a bar line.
            w.grace = GraceGroup();
            return true;
        case store::kTypeClef:
            w.clef = store::ClefRec(r).clefCode();
            return WriteClef(w, offset);
        case store::kTypeKeySig: return WriteKeySignature(w, offset);
        case store::kTypeTimeSig: return WriteTimeSignature(w, offset);
        case store::kTypeTempoMark: return WriteTempoMark(row, w, offset);
        case store::kTypeTempoWord: return WriteTempoWord(w, offset);
        case store::kTypeAccelerando:
        case store::kTypeRitardando:
        case store::kTypeTextLine: return WriteLineWord(w, offset, true);
        case store::kTypeDynamic: return WriteDynamic(w, offset);
        case store::kTypeCrescendo: return WriteCrescendoLine(w, offset);
        case store::kTypeHairpin:
        case store::kTypeHairpinCont: return WriteHairpin(w, offset);
        case store::kTypePedalMark: return WritePedalMark(w, offset);
        case store::kTypePedalLine:
        case store::kTypePedalLineEnd: return WritePedalLine(w, offset);
        case store::kTypeOttava:
        case store::kTypeOttavaEnd: return WriteOttava(w, offset);
        case store::kTypeTrill: return WriteTrill(w, offset);
        case store::kTypeTrillCont: return WriteTrillEnd(w, offset);
        case store::kTypeRepeatMark: return WriteNavigationMark(w, offset);
        case store::kTypeText: return WriteText(row, w, offset);
        // Records of other types are skipped without an error.
        default: return true;
    }
}

bool CNiffExporter::EmitBarlinesOnly(int row, const Walk& source, int height) {
    // Working on a copy leaves the origins and the index of the source walk as they were, since
    // WriteBarline moves the origins at each bar line.
    Walk w = source;
    w.staffIndex = -1;  // a filler carries no ending brackets: the staff above has them
    w.staffOriginY = w.sliceOriginY = height;
    for (std::size_t i = 0; i < w.offsets.size(); ++i) {
        if (store::loadTag(w.at(w.offsets[i])) != tagWord("barl")) continue;
        w.index = i;
        // Only a bar line that is the very first record counts as the opening one; any other also
        // closes the measure before it.
        if (!WriteBarline(row, w, w.offsets[i], i == 0)) return false;
    }
    return true;
}

// ---- bar lines and time slices ----

bool CNiffExporter::WriteTimeSlice(int type, const Fraction& start, int x, int y, int ending) {
    CNiffChunk* c = chunk(&CNiffForm::CreateTimeSlice);
    if (!c) return false;
    const Fraction f = reduced(start);
    c->setByte(0, std::uint8_t(type));
    c->setWord(1, std::uint16_t(f.numerator));
    c->setWord(3, std::uint16_t(f.denominator));
    // Ending 0 means no ending, and the tag is then left out.
    return tagXY(c, 1, x, y) && (ending == 0 || [&] {
               CNiffTag* t = m_form->AddAltEndingTag(c);
               if (!t) return false;
               t->setByte(0, std::uint8_t(ending));
               return true;
           }());
}

// The order of the chunks is fixed: the slice that closes the old measure, a repeat sign, the
// strokes, another repeat sign, the ending bracket, and last the slice that opens the new measure.
bool CNiffExporter::WriteBarline(int row, Walk& w, int offset, bool first) {
    const store::BarLineRec bar(w.at(offset));
    const int anchor = bar.anchorX();
    const int x = anchor - w.staffOriginX;
    const int m = std::abs(int(bar.measureNumber()));
    const int style = bar.style();
    const std::uint8_t e = bar.endings();
    if (!first) {
        // The clock closes the measure first, so that its position is the measure's end when the
        // slice is written.
        m_clock->CloseEvent(m);
        if (!WriteTimeSlice(2, m_clock->position, x, w.staffOriginY, 0)) return false;
    }
    // The last staff comes from the slots when complete systems are written, otherwise from the
    // layout, and without either from the largest possible layout. A layout of three entries gives
    // 2.
    int lastIndex = store::StaffLayoutRef::kMaxEntries - 1;
    bool bracketEnd = false;
    const store::StaffLayoutRef layout = store::EffectiveStaffLayout(*m_score->GetContext(), row);
    if (completeSystems && !m_slotKeys.empty()) lastIndex = int(m_slotKeys.size()) - 1;
    else if (layout) lastIndex = layout.count() - 1;
    if (layout && w.staffIndex >= 0 && w.staffIndex < layout.count())
        bracketEnd = layout.entry(w.staffIndex).grouping() & 0x4;
    // The line ends at this staff, value 1, when it is the last one or closes a bracket; otherwise
    // the value is 2. A filler with index -1 skips the bracket look-up.
    const int extendsTo = (w.staffIndex == lastIndex || bracketEnd) ? 1 : 2;

    const auto repeat = [&](int logical) {
        CNiffChunk* c = chunk(&CNiffForm::CreateRepeatSign);
        if (!c) return false;
        c->setWord(0, 10);
        c->setByte(2, std::uint8_t(logical));
        return true;
    };
    // The value 2 goes before the strokes and the value 1 after them. Styles 0x8A, 0x8B, 0x8C and
    // 0x91 are in both lists and get both signs.
    switch (style) {
        case 0x87: case 0x89: case 0x8A: case 0x8B: case 0x8C: case 0x90: case 0x91:
            if (!repeat(2)) return false;
            break;
        default: break;
    }
    std::vector<int> types;
    // One chunk is written per entry, in this order. A style that is not listed gets no strokes,
    // but its time slices are still written.
    switch (style) {
        case 0x80: case 0x81: types = {1}; break;
        case 0x82: case 0x8A: types = {2}; break;
        case 0x83: case 0x86: case 0x87: case 0x8B: types = {1, 1}; break;
        case 0x84: case 0x89: types = {1, 2}; break;
        case 0x85: case 0x88: types = {2, 1}; break;
        case 0x8C: types = {1, 2, 1}; break;
        case 0x8E: case 0x8F: case 0x90: case 0x91: types = {2, 2}; break;
        case 0x92: types = {1, 1, 1}; break;
        default: break;
    }
    for (int type : types) {
        CNiffChunk* c = chunk(&CNiffForm::CreateBarline);
        if (!c) return false;
        c->setByte(0, std::uint8_t(type));
        c->setByte(1, std::uint8_t(extendsTo));
        c->setWord(2, 1);
    }
    switch (style) {
        case 0x86: case 0x88: case 0x8A: case 0x8B: case 0x8C: case 0x8F: case 0x91:
            if (!repeat(1)) return false;
            break;
        default: break;
    }
    const int k = e & 0x0F;
    // The bracket is written for the top staff alone, while the number k goes into the opening
    // slice of every staff.
    if (w.staffIndex == 0 && e != 0) {
        std::int32_t text = -1;
        if (k != 0) {
            std::string s = std::to_string(k) + ".";
            // The low four bits give the first number and the count says how many follow on: 1
            // with a count of 3 gives "1. 2. 3.".
            for (int i = 1; i < int(bar.endingCount()); ++i) s += " " + std::to_string(k + i) + ".";
            if (!addString(s, &text)) return false;
        }
        CNiffChunk* c = is6b() ? chunk(&CNiffForm::CreateAltEnding6b) : chunk(&CNiffForm::CreateAltEnding6a);
        if (!c) return false;
        // No number gives 2, a number alone gives 1, and a number with higher bits set gives 3:
        // 0x10 gives 2, 0x02 gives 1 and 0x12 gives 3.
        c->setByte(0, std::uint8_t(k == 0 ? 2 : e < 16 ? 1 : 3));
        setStringOffset(c, 1, text);
    }
    // Must come before the opening slice, which reads the new measure's start from the clock.
    m_clock->AdvanceMeasure(m, e);
    if (!WriteTimeSlice(1, m_clock->measureStart, x, w.staffOriginY, k)) return false;
    // The origins move only now, because both slices are measured from the previous bar line: with
    // the old origin at 300 and the anchor at 500, both lie at 200. The records that follow are
    // measured from this bar line.
    w.staffOriginX = anchor;
    w.sliceOriginX = anchor;
    return true;
}

}  // namespace niff
