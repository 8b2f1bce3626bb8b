// Clefs, key and time signatures, tempo marks and words, tempo and dynamic lines, dynamics and
// hairpins, pedals, octave signs, trills, navigation marks, texts and lyrics.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "model/column_cursor.h"
#include "model/score_model.h"
#include "model/score_text.h"
#include "model/tempo_mark_cursor.h"
#include "model/text_cursor.h"
#include "niff/niff_exporter.h"
#include "niff/export_fields.h"
#include "store/line_records.h"
#include "store/record_view.h"
#include "store/sign_records.h"

namespace niff {

namespace {

using store::tagWord;

using namespace export_fields;

// The first three fields go out as bytes 0 to 2 of the clef chunk in this order; the factor is
// never written and only helps WriteClef find the vertical position.
struct ClefCode {
    int shape, step, octave;
    double factor;  // of the box height: where the clef's reference line lies below its top
};
// Codes without a case of their own, code 1 among them, take the default row, so an unknown clef
// is still written instead of stopping the export. Codes 6 and 7 differ from that row only in the
// octave, as 8 and 9 differ from 2.
ClefCode clefCode(int code) {
    switch (code) {
        case 2: return {2, 6, 0, 0.313};
        case 3: return {3, 2, 0, 0.5};
        case 4: return {3, 4, 0, 0.5};
        case 5: return {3, 6, 0, 0.5};
        case 6: return {1, 2, 1, 0.616};
        case 7: return {1, 2, 2, 0.616};
        case 8: return {2, 6, 1, 0.313};
        case 9: return {2, 6, 2, 0.313};
        case 10: return {4, 4, 0, 0.5};
        default: return {1, 2, 0, 0.616};
    }
}

// Slot 0 is a filler, so the code indexes the table directly, and anything outside 1 to 15 gives
// 0. Codes 1 and 2 give 17 and 19, the values WriteCrescendoLine writes for its two kinds; codes 3
// to 10 come out one lower.
int dynamicCode(int code) {
    static constexpr int kCodes[16] = {0, 17, 19, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 1, 10, 20};
    return code >= 1 && code <= 15 ? kCodes[code] : 0;
}

// Graphical "rept" codes of the navigation marks; Dal Segno (12) takes the plain segno's
// neighbour code of the Dal Segno family, 16 without its "al Fine".
int navigationCode(int code) {
    static constexpr int kCodes[13] = {0, 20, 21, 12, 13, 17, 1, 16, 2, 19, 7, 0, 14};
    // Code 11 has a 0 in the table and so ends like a code out of range; WriteNavigationMark
    // writes the sign with that 0 all the same.
    return code >= 1 && code <= 12 ? kCodes[code] : 0;
}

// Codes outside 1 to 8 give an empty string and never null, because WriteTempoWord builds a
// std::string from the result and tests it for emptiness.
const char* tempoWord(int code) {
    static constexpr const char* kWords[9] = {"",        "Lento",   "Largo",  "Adagio",     "Andante",
                                              "Allegro", "Allegretto", "Presto", "Prestissimo"};
    return code >= 1 && code <= 8 ? kWords[code] : "";
}

}  // namespace

bool CNiffExporter::WriteClef(Walk& w, int offset) {
    const store::ClefRec r(w.at(offset));
    const ClefCode k = clefCode(r.clefCode());
    CNiffChunk* c = chunk(&CNiffForm::CreateClef);
    if (!c) return false;
    c->setByte(0, std::uint8_t(k.shape));
    c->setByte(1, std::uint8_t(k.step));
    c->setByte(2, std::uint8_t(k.octave));
    // The factor measures down from the top of the box, and the product is cut to a whole number:
    // a box from 100 to 200 with 0.616 gives 100 + 61 = 161. The slice origin comes off
    // afterwards.
    const int y = boxTop(r) + int(k.factor * (boxBottom(r) - boxTop(r)));
    if (!tagXY(c, 1, (boxLeft(r) + boxRight(r)) / 2 - w.sliceOriginX, y - w.sliceOriginY)) return false;
    // Tag 38 has no content, so its presence alone marks a clef change.
    if (r.isClefChange() && !tagEmpty(c, 38)) return false;
    return hiddenTag(c, r);
}

bool CNiffExporter::WriteKeySignature(Walk& w, int offset) {
    const store::KeySigRec r(w.at(offset));
    // The cap keeps the code at 14 or below: no accidentals give 0, three sharps give 3 and three
    // flats give 7 + 3 = 10.
    const int count = std::min<int>(r.count(), 7);
    // Kind 16 draws sharps, every other kind flats.
    const int code = count == 0 ? 0 : r.kind() == store::KeySigRec::kSharps ? count : 7 + count;
    // Remembered per staff for WriteKeyCancel, which runs after a clef with no key signature
    // behind it. An explicit signature with no accidentals resets the flag.
    m_keyInForce[std::size_t(m_staffRef)] = count != 0;
    CNiffChunk* c = chunk(&CNiffForm::CreateKeySignature);
    if (!c) return false;
    c->setByte(0, std::uint8_t(code));
    // Only the left edge comes from the record. Vertically the sign is put at y 0 of the staff,
    // which becomes -sliceOriginY once the origin is taken off.
    return tagXY(c, 1, boxLeft(r) - w.sliceOriginX, -w.sliceOriginY) && hiddenTag(c, r);
}

// EmitScoreObject calls this after a clef record that is not directly followed by a key signature.
// There is no key record to take a box or a hidden flag from, so the clef's right edge serves as
// the position.
bool CNiffExporter::WriteKeyCancel(Walk& w, int clefRight) {
    // A clef without its own key signature leaves the key in force: a reader takes "keys" 0
    // for a change to no accidentals, so it is written only where that is what holds.
    if (m_keyInForce[std::size_t(m_staffRef)]) return true;
    CNiffChunk* c = chunk(&CNiffForm::CreateKeySignature);
    if (!c) return false;
    c->setByte(0, 0);
    return tagXY(c, 1, clefRight - w.sliceOriginX, -w.sliceOriginY);
}

bool CNiffExporter::WriteTimeSignature(Walk& w, int offset) {
    const store::TimeSigRec r(w.at(offset));
    const int n = r.numerator(), d = r.denominator();
    // The clock that WriteBarline takes its slice positions from gets the metre here, before
    // anything can fail and also for a hidden signature. Leaving this out would keep the clock on
    // the previous metre.
    m_clock->SetTimeSignature(n, d);
    CNiffChunk* c = chunk(&CNiffForm::CreateTimeSignature);
    if (!c) return false;
    // A numerator of 0 stands for a sign instead of figures. Its first byte is a signed code, -1
    // for a denominator of 4 and -2 for any other, stored as 255 and 254; 3/4 simply writes 3 and
    // 4.
    if (n == 0) {
        c->setByte(0, std::uint8_t(d == 4 ? -1 : -2));
        c->setByte(1, 0xFF);
    } else {
        c->setByte(0, std::uint8_t(n));
        c->setByte(1, std::uint8_t(d));
    }
    return tagXY(c, 1, (boxLeft(r) + boxRight(r)) / 2 - w.sliceOriginX, -w.sliceOriginY) && hiddenTag(c, r);
}

namespace {

}  // namespace

bool CNiffExporter::WriteTempoMark(int row, Walk& w, int offset) {
    model::CTempoMarkCursor mark(m_score, row, offset);
    const std::uint8_t* r = mark.GetDataIf(mark.GetTag(), mark.GetSize());
    // A record whose data cannot be fetched is passed over, and the export goes on.
    if (!r) return true;
    const auto [num, den] = mark.GetBeatUnitFraction();
    CNiffChunk* c = is6b() ? chunk(&CNiffForm::CreateTempo6b) : chunk(&CNiffForm::CreateTempo6a);
    if (!c) return false;
    // Offset -1 says that there is no text, since this mark is given by its beat unit and its
    // speed alone.
    setStringOffset(c, 0, -1);
    // The string offset at the front of the chunk takes four bytes in 6b and two otherwise, so the
    // three words start at 4 or at 2. A wrong start would overwrite the offset or shift all three
    // values.
    const std::size_t at = is6b() ? 4 : 2;
    c->setWord(at, std::uint16_t(num));
    c->setWord(at + 2, std::uint16_t(den));
    c->setWord(at + 4, store::TempoMarkRec(const_cast<std::uint8_t*>(r)).beatsPerMinute());
    // Placed from the time slice it hangs on, as every symbol of a staff is.
    return tagXY(c, 1, boxLeft(r) - w.sliceOriginX, boxBottom(r) - w.sliceOriginY) && hiddenTag(c, r);
}

bool CNiffExporter::WriteTempoWord(Walk& w, int offset) {
    const store::TempoWordRec r(w.at(offset));
    std::int32_t text = -1;
    const std::string word = tempoWord(r.code());
    // The word has to be in the string table first, as the chunk stores only its offset. A code
    // without a word skips the table and still gets a chunk, with offset -1.
    if (!word.empty() && !addString(word, &text)) return false;
    CNiffChunk* c = is6b() ? chunk(&CNiffForm::CreateTempo6b) : chunk(&CNiffForm::CreateTempo6a);
    if (!c) return false;
    setStringOffset(c, 0, text);
    return tagXY(c, 1, boxLeft(r) - w.sliceOriginX, boxBottom(r) - w.sliceOriginY) && hiddenTag(c, r);
}

// "acct", "ritt" and "sfzd": held back while the next column lies nearer than the last slice.
bool CNiffExporter::WriteLineWord(Walk& w, int offset, bool deferrable) {
    const store::ValueLineStartRec r(w.at(offset));
    const store::TagWord tag = r.tag();
    // A record of any other length is skipped and counts as success.
    if (r.length() != store::ValueLineStartRec::kLength) return true;
    // EmitRecord passes true for a word met in the walk, WritePendingLines false for one taken
    // from a list, so a word is held back at most once.
    if (deferrable) {
        const int next = NextColumnX(w);
        // With the slice at 100, the word at 180 and the next column at 220, the distances are 40
        // and 80, so the word waits; at equal distances it is written now. INT_MIN means that no
        // column follows and must be ruled out first, because the subtraction could overflow.
        if (next != INT_MIN && std::abs(next - boxLeft(r)) < std::abs(boxLeft(r) - w.sliceOriginX)) {
            (tag == tagWord("acct") ? m_pendingAccel : tag == tagWord("ritt") ? m_pendingRit : m_pendingSfz)
                .push_back(offset);
            return true;
        }
    }
    // The kind's low byte tells the words apart.
    const int kind = r.kind() & 0xFF;
    CNiffChunk* c;
    if (tag == tagWord("sfzd")) {
        c = chunk(&CNiffForm::CreateDynamic);
        if (!c) return false;
        // These are the same two values that dynamicCode gives for codes 11 and 12.
        c->setByte(0, kind == 1 ? 12 : 13);
    } else {
        std::int32_t text = -1;
        // The kind matters only for "acct", where 4 gives "accel." and every other value "decel.";
        // a "ritt" record gives "rit." whatever its kind.
        const char* word = tag == tagWord("ritt") ? "rit." : kind == 4 ? "accel." : "decel.";
        c = is6b() ? chunk(&CNiffForm::CreateTempo6b) : chunk(&CNiffForm::CreateTempo6a);
        if (!c || !addString(word, &text)) return false;
        setStringOffset(c, 0, text);
    }
    return tagXY(c, 1, boxLeft(r) - w.sliceOriginX, boxBottom(r) - w.sliceOriginY) && hiddenTag(c, r);
}

// EmitRecord calls this right after BeginColumn, so held words follow the start of the new column.
// The lists are emptied one after the other, which keeps record order within a list but not
// between different lists.
bool CNiffExporter::WritePendingLines(Walk& w) {
    for (auto* list : {&m_pendingAccel, &m_pendingRit, &m_pendingSfz}) {
        while (!list->empty()) {
            const int offset = list->front();
            list->pop_front();
            // The false is what ends the loop: a word that could be held again would go back onto
            // the list being emptied.
            if (!WriteLineWord(w, offset, false)) return false;
        }
    }
    return true;
}

bool CNiffExporter::WriteDynamic(Walk& w, int offset) {
    const store::DynamicRec r(w.at(offset));
    CNiffChunk* c = chunk(&CNiffForm::CreateDynamic);
    if (!c) return false;
    // An unknown code does not fail; it is written as 0.
    c->setByte(0, std::uint8_t(dynamicCode(r.code())));
    return tagXY(c, 1, boxLeft(r) - w.sliceOriginX, boxBottom(r) - w.sliceOriginY) && hiddenTag(c, r);
}

bool CNiffExporter::WriteCrescendoLine(Walk& w, int offset) {
    const store::CrescendoRec r(w.at(offset));
    const int kind = r.kind();
    // Unlike an unknown dynamic, an unknown kind stops the export, and it does so before a chunk
    // has been added.
    if (kind != 1 && kind != 2) {
        lastError = "a crescendo line of an unknown kind";
        return false;
    }
    CNiffChunk* c = chunk(&CNiffForm::CreateDynamic);
    if (!c) return false;
    c->setByte(0, kind == 1 ? 17 : 19);
    return tagXY(c, 1, boxLeft(r) - w.sliceOriginX, boxBottom(r) - w.sliceOriginY) && hiddenTag(c, r);
}

// The start and end of a hairpin are separate records joined by a link number. The start draws a
// new id and files it in m_hairpins under the link; the end looks the id up, repeats it and
// removes the entry, so a later hairpin can use the same link number again.
bool CNiffExporter::WriteHairpin(Walk& w, int offset) {
    const store::HairpinRec r(w.at(offset));
    const std::uint16_t link = r.linkId();
    CNiffChunk* c = chunk(&CNiffForm::CreateHairpin);
    if (!c) return false;
    if (r.tag() == tagWord("dyn-")) {
        c->setByte(0, 0);
        auto it = m_hairpins.find(link);
        // An end without a filed start leaves its chunk in the form with no id, and the export
        // goes on.
        if (it == m_hairpins.end()) return true;
        const std::int16_t id = it->second;
        m_hairpins.erase(it);
        return tagShort(c, 18, id);
    }
    const std::int16_t id = newId();
    m_hairpins[link] = id;
    // Only the lowest bit of the direction counts: odd values write 2, even ones 1.
    c->setByte(0, (r.direction() & 1) ? 2 : 1);
    // Position, width and height all belong to the start chunk, and tag 28 announces two nodes,
    // this one and the end. The end chunk therefore carries nothing but the shared id.
    return tagShort(c, 18, id) && tagShort(c, 48, boxRight(r) - boxLeft(r)) &&
           tagShort(c, 17, boxBottom(r) - boxTop(r)) &&
           tagXY(c, 1, boxLeft(r) - w.sliceOriginX, boxTop(r) - w.sliceOriginY) && tagShort(c, 28, 2) &&
           hiddenTag(c, r);
}

bool CNiffExporter::WritePedalMark(Walk& w, int offset) {
    const store::PedalMarkRec r(w.at(offset));
    if (r.length() != store::PedalMarkRec::kLength) return true;
    CNiffChunk* c = chunk(&CNiffForm::CreatePedal);
    if (!c) return false;
    // Code 1 keeps its value, and every other code is written as 2.
    c->setByte(0, r.code() == 1 ? 1 : 2);
    return tagXY(c, 1, boxLeft(r) - w.sliceOriginX, boxBottom(r) - w.sliceOriginY) && hiddenTag(c, r);
}

// A pedal line is one "pedd" record followed by further records with the same link. m_pedals keeps
// what the later ones need from the start: its left and bottom edges, its id and the number of
// nodes still to come.
bool CNiffExporter::WritePedalLine(Walk& w, int offset) {
    std::uint8_t* record = w.at(offset);
    CNiffChunk* c = chunk(&CNiffForm::CreatePedal);
    if (!c) return false;
    if (store::loadTag(record) == tagWord("pedd")) {
        const store::PedalLineRec r(record);
        const int nodes = r.segmentCount();
        const int kind = r.style();
        const std::int16_t id = newId();
        // The start counts as a node itself, hence nodes - 1. With three nodes, the next record
        // finds 2 remaining and the one after it finds 1.
        m_pedals[r.linkId()] = {boxLeft(r), boxBottom(r), nodes - 1, id};
        c->setByte(0, std::uint8_t(kind == 16 ? 5 : kind == 32 ? 7 : 0));
        return tagShort(c, 18, id) && tagShort(c, 28, nodes) &&
               tagXY(c, 1, boxLeft(r) - w.sliceOriginX, boxBottom(r) - w.sliceOriginY) &&
               tagShort(c, 48, boxRight(r) - boxLeft(r)) && tagShort(c, 17, boxBottom(r) - boxTop(r)) &&
               hiddenTag(c, r);
    }
    const store::PedalLineEndRec r(record);
    const std::uint16_t link = r.linkId();
    PedalEntry e;
    auto it = m_pedals.find(link);
    if (it != m_pedals.end()) e = it->second;
    const int kind = r.style();
    // For style 16 the last node gets 4 and a node in between gets 8, so this must be decided
    // before the count goes down. In a three-node line the later chunks get 8 and then 4.
    c->setByte(0, std::uint8_t(kind == 16 ? (e.remaining == 1 ? 4 : 8) : kind == 32 ? 6 : 0));
    if (!tagShort(c, 18, e.id) ||
        !tagXY(c, 1, e.x + std::int16_t(r.xOffset()) - w.sliceOriginX, e.y - w.sliceOriginY))
        return false;
    if (it != m_pedals.end()) {
        // The last node removes the entry, which frees the link number for another pedal line.
        if (e.remaining <= 1) m_pedals.erase(it);
        else it->second.remaining = e.remaining - 1;
    }
    return true;
}

bool CNiffExporter::WriteOttava(Walk& w, int offset) {
    std::uint8_t* record = w.at(offset);
    CNiffChunk* c = is6b() ? chunk(&CNiffForm::CreateOctaveSign6b) : chunk(&CNiffForm::CreateOctaveSign6a);
    if (!c) return false;
    if (store::loadTag(record) == tagWord("all^")) {
        const std::uint16_t link = store::OttavaEndRec(record).linkId();
        auto it = m_octaves.find(link);
        // An end whose start was never filed is still written, with id -1, while WriteHairpin
        // leaves the id out in that case.
        const std::int16_t id = it == m_octaves.end() ? -1 : it->second;
        if (it != m_octaves.end()) m_octaves.erase(it);
        // The offset follows three single bytes in this chunk, hence position 3. The end has no
        // text.
        setStringOffset(c, 3, -1);
        return tagShort(c, 18, id);
    }
    const store::OttavaRec r(record);
    // Every kind other than kAlta is treated as the sign below, with the text "8vb" and the value
    // 2.
    const bool above = r.kind() == store::OttavaRec::kAlta;
    std::int32_t text = -1;
    if (!addString(above ? "8va" : "8vb", &text)) return false;
    const std::int16_t id = newId();
    m_octaves[r.linkId()] = id;
    c->setByte(0, 1);
    c->setByte(1, above ? 1 : 2);
    c->setByte(2, 1);
    setStringOffset(c, 3, text);
    return tagShort(c, 18, id) && tagXY(c, 1, boxLeft(r) - w.sliceOriginX, boxBottom(r) - w.sliceOriginY) &&
           tagShort(c, 48, boxRight(r) - boxLeft(r)) && tagShort(c, 28, 2) && hiddenTag(c, r);
}

// A trill has to follow the stem it belongs to, so it is either written now for the current stem
// or kept in m_pendingTrills until EmitRecord has written the next noted stem.
bool CNiffExporter::WriteTrill(Walk& w, int offset) {
    const std::uint8_t* r = w.at(offset);
    const int next = NextNotedStem(w, w.index);
    if (w.currentStem >= 0) {
        const int trillLeft = boxLeft(r);
        // With the current stem at 100, the trill at 160 and the next stem at 190, the distances
        // are 60 and 30, so the trill waits. At equal distances it stays with the current stem.
        if (next >= 0 && boxLeft(w.at(next)) - trillLeft < trillLeft - boxLeft(w.at(w.currentStem))) {
            m_pendingTrills.push_back(offset);
            return true;
        }
        return WriteTrillOrnament(w, offset);
    }
    // Without a current stem the trill waits for the first noted one; if none follows either,
    // nothing is written for it.
    if (next >= 0) m_pendingTrills.push_back(offset);
    return true;
}

bool CNiffExporter::WriteTrillEnd(Walk& w, int offset) {
    const store::TrillContRec r(w.at(offset));
    // WriteTrillOrnament files a trill in m_trills only when it writes it with a line, so the end
    // of a trill without one is dropped here.
    if (m_trills.find(r.linkId()) == m_trills.end()) return true;
    const int next = NextNotedStem(w, w.index);
    const int right = boxRight(r);
    // The same choice as in WriteTrill, but measured from the right edge, where the line stops. If
    // no noted stem follows, the end is written at once, even without a current stem.
    if (next >= 0 &&
        (w.currentStem < 0 || boxLeft(w.at(next)) - right < right - boxLeft(w.at(w.currentStem)))) {
        m_pendingTrills.push_back(offset);
        return true;
    }
    return WriteTrillOrnament(w, offset);
}

// Runs after EmitRecord has made the new stem current. Taking from the front writes a held start
// before a held end, so the end finds the id its start has filed.
bool CNiffExporter::WritePendingTrills(Walk& w) {
    while (!m_pendingTrills.empty()) {
        const int offset = m_pendingTrills.front();
        m_pendingTrills.pop_front();
        if (!WriteTrillOrnament(w, offset)) return false;
    }
    return true;
}

bool CNiffExporter::WriteTrillOrnament(Walk& w, int offset) {
    const store::TrillRec r(w.at(offset));
    const std::uint16_t link = r.linkId();
    CNiffChunk* c = chunk(&CNiffForm::CreateOrnament);
    if (!c) return false;
    // An end only repeats the id of its start and removes the entry; its code 10 is the one that a
    // start with a line gets.
    if (r.tag() == tagWord("tri-")) {
        c->setWord(0, 10);
        auto it = m_trills.find(link);
        const std::int16_t id = it == m_trills.end() ? -1 : it->second;
        if (it != m_trills.end()) m_trills.erase(it);
        return tagShort(c, 18, id);
    }
    // A line follows the trill when the noted stem after the next column starts left of its end.
    bool line = false;
    // A held trill is no longer at w.index, so its own place in the walk is looked up. Searching
    // from w.index would test a later column than the one that follows the trill.
    std::size_t index = w.index;
    for (std::size_t i = 0; i < w.offsets.size(); ++i)
        if (w.offsets[i] == offset) index = i;
    for (std::size_t i = index + 1; i < w.offsets.size(); ++i) {
        if (store::loadTag(w.at(w.offsets[i])) != tagWord("vrte")) continue;
        const int stem = NextNotedStem(w, i);
        line = stem >= 0 && boxLeft(w.at(stem)) < boxRight(r);
        // Only the first column after the trill counts. If the first noted stem behind that column
        // is at 300, a trill reaching to 340 has a line and one ending at 250 has none.
        break;
    }
    c->setWord(0, line ? 10 : 7);
    if (line) {
        const std::int16_t id = newId();
        // The entry is filed for lined trills alone, and WriteTrillEnd relies on that.
        m_trills[link] = id;
        if (!tagShort(c, 48, boxRight(r) - boxLeft(r)) || !tagShort(c, 28, 2) || !tagShort(c, 18, id)) return false;
    }
    // The middle byte of tag 22 is 2 when the trill reaches further down than the stem and 1
    // otherwise. Without a current stem the staff height takes the place of the stem's bottom.
    const int stemBottom = w.currentStem >= 0 ? boxBottom(w.at(w.currentStem)) : w.height;
    if (!hiddenTag(c, r) || !tagBytes3(c, 22, 0, stemBottom < boxBottom(r) ? 2 : 1, 0)) return false;
    const int acc = r.style();
    // Style 1 is a trill without an accidental; any other style adds an accidental chunk directly
    // after the ornament, with "ornm" to tie it to an ornament instead of a note.
    if (acc == 1) return true;
    CNiffChunk* a = chunk(&CNiffForm::CreateAccidental);
    if (!a) return false;
    a->setByte(0, std::uint8_t(acc == 2 ? 4 : acc == 4 ? 2 : acc == 6 ? 3 : 0));
    return tagEmpty(a, 38) && tagFourcc(a, fourcc("ornm")) && tagBytes3(a, 22, 0, 1, 0);
}

bool CNiffExporter::WriteNavigationMark(Walk& w, int offset) {
    const store::RepeatMarkRec r(w.at(offset));
    CNiffChunk* c = chunk(&CNiffForm::CreateRepeatSign);
    if (!c) return false;
    c->setWord(0, std::uint16_t(navigationCode(r.code())));
    // This is the byte in which WriteBarline puts 2 or 1 for its repeat signs.
    c->setByte(2, 6);
    return tagXY(c, 1, boxLeft(r) + r.anchorDx() - w.sliceOriginX, boxTop(r) - w.sliceOriginY) && hiddenTag(c, r);
}

bool CNiffExporter::WriteText(int row, Walk& w, int offset) {
    model::CTextCursor cursor(m_score, row, offset);
    const std::uint8_t* r = cursor.GetDataIf(cursor.GetTag(), cursor.GetSize());
    if (!r) return true;
    const char* bytes = cursor.GetText();
    // Only the first line of the text is exported. Missing bytes count as an empty text, which
    // still gets a string and a chunk.
    const std::string line = model::CScoreText(bytes ? bytes : "").GetLine(0);
    std::int32_t text = -1;
    if (!addString(line, &text)) return false;
    CNiffChunk* c = is6b() ? chunk(&CNiffForm::CreateText6b) : chunk(&CNiffForm::CreateText6a);
    if (!c) return false;
    setStringOffset(c, 0, text);
    if (!tagXY(c, 1, boxLeft(r) - w.sliceOriginX, boxBottom(r) - w.sliceOriginY) || !hiddenTag(c, r)) return false;
    const int style = cursor.GetTextStyleIndex(false);
    // A negative style index, or one with bit 0x8000 set, means that no style tag is written, and
    // that counts as success: 5 is tagged, 0x8005 is not.
    return (style & 0x8000) || style < 0 || tagShort(c, 13, style);
}

// Each line of a column's text is one verse. m_verseContinues remembers per verse whether the last
// syllable ended in a hyphen, and m_verseIds the id of the word it belongs to, so the columns of a
// staff must be passed in order.
bool CNiffExporter::WriteColumnLyrics(int row, Walk& w, int offset) {
    model::CColumnCursor cursor(m_score, row, offset);
    const char* bytes = cursor.GetColumnText(w.textMark);
    if (!bytes) {
        // A column without text breaks off the open word of every verse.
        m_verseContinues.fill(0);
        return true;
    }
    const model::CScoreText text(bytes);
    // Lines beyond the size of the verse arrays are not exported.
    const int lines = std::min(text.GetLineCount(), int(m_verseContinues.size()));
    const int styleIndex = cursor.GetColumnTextStyleIndex(w.textMark);
    for (int i = 0; i < lines; ++i) {
        const std::string line = text.GetLine(i);
        const int style = text.GetLineStyle(i);
        const bool hyphen = (style & 0x0F) == model::CScoreText::kHyphen;
        if (line.empty()) {
            m_verseContinues[std::size_t(i)] = 0;
            continue;
        }
        const bool left = style >= 16 && style <= 31;
        const auto refPoint = [&](CNiffChunk* c) {
            if (!left) return true;
            CNiffTag* t = m_form->AddRefPointTag(c);
            if (!t) return false;
            t->setByte(1, 1);
            return true;
        };
        // The text of this syllable went out with the first one of its word, so the chunk has no
        // string and joins the word by its id.
        if (m_verseContinues[std::size_t(i)]) {
            CNiffChunk* c = is6b() ? chunk(&CNiffForm::CreateLyric6b) : chunk(&CNiffForm::CreateLyric6a);
            if (!c) return false;
            setStringOffset(c, 0, -1);
            c->setByte(is6b() ? 4 : 2, std::uint8_t(i));
            if (!tagFourcc(c, fourcc("tmsl")) || !tagShort(c, 18, m_verseIds[std::size_t(i)]) || !refPoint(c))
                return false;
        } else {
            std::string word = line;
            int count = 1;
            if (hyphen && !separateSyllables) {
                // The following syllables of the word, from the next columns of the staff.
                model::TextChainMark ahead = w.textMark;
                // The look-ahead gathers the whole word into one string with "\-" between
                // syllables: "glo" and "ri" with hyphens and then "a" give "glo\-ri\-a" and a
                // count of 3. It stops at a column where the verse is missing or empty, and after
                // a syllable without a hyphen.
                for (std::size_t k = w.index + 1; k < w.offsets.size(); ++k) {
                    if (store::loadTag(w.at(w.offsets[k])) != tagWord("vrte")) continue;
                    model::CColumnCursor next(m_score, row, w.offsets[k]);
                    const char* nb = next.GetColumnText(ahead);
                    const model::CScoreText nt(nb ? nb : "");
                    if (i >= nt.GetLineCount() || nt.GetLine(i).empty()) break;
                    word += "\\-" + nt.GetLine(i);
                    ++count;
                    if ((nt.GetLineStyle(i) & 0x0F) != model::CScoreText::kHyphen) break;
                }
            }
            if (!wholeScore) count = 1;
            // A new id is drawn only for a word that spans several columns; the later syllables
            // find it in m_verseIds.
            if (wholeScore && count > 1) m_verseIds[std::size_t(i)] = newId();
            std::int32_t offsetText = -1;
            if (!addString(word, &offsetText)) return false;
            CNiffChunk* c = is6b() ? chunk(&CNiffForm::CreateLyric6b) : chunk(&CNiffForm::CreateLyric6a);
            if (!c) return false;
            setStringOffset(c, 0, offsetText);
            // The first verse is numbered 0 for a whole score and 1 otherwise.
            c->setByte(is6b() ? 4 : 2, std::uint8_t(wholeScore ? i : i + 1));
            if (!tagFourcc(c, fourcc("tmsl"))) return false;
            if (count > 1) {
                if (!tagShort(c, 18, m_verseIds[std::size_t(i)]) || !tagShort(c, 28, count)) return false;
            } else if (separateSyllables && !tagShort(c, 18, m_verseIds[std::size_t(i)])) {
                return false;
            }
            if (!refPoint(c)) return false;
            if (!(styleIndex & 0x8000) && styleIndex >= 0 && !tagShort(c, 13, styleIndex)) return false;
        }
        // Set last, because the branch above needs the state left by the previous column.
        m_verseContinues[std::size_t(i)] = hyphen && !separateSyllables;
    }
    // Verses that this column no longer has lose their open word, so a later column starts afresh.
    for (int i = lines; i < int(m_verseContinues.size()); ++i) m_verseContinues[std::size_t(i)] = 0;
    return true;
}

}  // namespace niff
