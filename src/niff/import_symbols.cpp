// The signs of a NIFF staff that hang on its time slices rather than on notes, and the trill
// lines its ornaments collected. Each is placed at its slice's point plus its own placement,
// scaled to the score staff; a sign without the data it needs, or without a mapping, is skipped.
#include <algorithm>
#include <cctype>

#include "model/line_objects.h"
#include "model/palette_symbol_table.h"
#include "model/staff_metrics.h"
#include "model/tag_cursors.h"
#include "model/tempo_mark_cursor.h"
#include "niff/import_chunks.h"
#include "store/record_types.h"
#include "store/sign_records.h"
#include "store/spanners.h"
#include "store/stream_steps.h"
#include "store/symbol_records.h"

namespace niff {

using store::kEditRow;

namespace import_walk {

namespace {

// Saturates instead of wrapping when a coordinate leaves the 16-bit range of the records: 40000 is
// stored as 32767, not as a negative position on the other side of the staff.
std::int16_t i16(std::int64_t v) { return std::int16_t(std::clamp<std::int64_t>(v, -32768, 32767)); }

// Palette commands of the single marks the import makes.
constexpr int kPedalDownCommand = 16532, kPedalUpCommand = 16533, kFingeringCommandBase = 16535,
              kDownBowCommand = 16549, kUpBowCommand = 16550, kBreathCommand = 16551;
// Pedal line styles: notched (with change marks) and bracketed.
constexpr int kPedalNotched = 16, kPedalBracket = 32;
// Octave line kinds, above and below the staff.
constexpr int kOctaveAbove = 4096, kOctaveBelow = 8192;
// Metronome marks outside 30..200 beats per minute are not taken.
constexpr int kMinBpm = 30, kMaxBpm = 200;
// The trill glyph, plain; its accidental forms follow.
constexpr int kTrillGlyph = 70;

// A single mark of the palette command at the page point: centred on it, or standing on it with
// its left edge there. The record's offset, or -1.
int InsertPaletteSymbol(StaffWalk& w, int command, platform::Point at, bool centred) {
    // The command picks the table entry, whose tag and subtype make the record and whose glyph
    // gives its size. A command without an entry ends here, before the stream is touched.
    const model::CPaletteSymbolTable& table = model::SingleMarkTable();
    const int entry = table.FindByCommand(command);
    if (entry < 0) return -1;
    const model::PaletteSymbolEntry& e = table.Entry(entry);
    const model::StaffMetrics m = model::ComputeStaffMetrics(w.score, kEditRow, nullptr);
    const model::GlyphPainter glyphs(m);
    const int width = glyphs.GetGlyphWidth(e.glyph, 0), height = glyphs.GetGlyphHeight(e.glyph, 0);
    // Inserted where its anchor (the glyph's middle) will stand, so the stream stays in x order.
    const int anchorX = centred ? at.x : at.x + width / 2;
    // The insertion gets a rectangle without extent, just the anchor point in page dots. The real
    // box follows below, once the record exists.
    model::CTagCursor cursor(e.tag, &w.score, kEditRow, 0);
    const int offset = cursor.Insert({anchorX, at.y, anchorX, at.y}, e.subtype);
    std::uint8_t* r = recordAt(w.score, offset);
    if (offset <= 0 || !r) return -1;
    // Record boxes count from the staff's top-left corner, while the point came in page dots, so
    // the staff origin is taken off first.
    const int x = at.x - w.scale.left, y = at.y - w.scale.top;
    // With a 10 by 12 glyph at staff point (50, 40), the centred box is 45..55 by 34..46 and the
    // standing one 50..60 by 28..40.
    const int left = centred ? x - width / 2 : x, top = centred ? y - height / 2 : y - height;
    store::RecordView(r).setBox({i16(left), i16(top), i16(left + width), i16(top + height)});
    // Half the width holds for both forms: left + width / 2 is the anchor position used for the
    // insertion, so the record's stored anchor agrees with its place in the stream.
    store::RecordView(r).setAnchorDx(i16(width / 2));
    return offset;
}

// The box of a sign just inserted at the page point: the glyph's size standing on the point with
// its left edge there (centred: its middle there and its top at the point, the anchor in the
// middle), as the export reads it back.
void boxSign(StaffWalk& w, int offset, platform::Point at, int glyph, bool centred) {
    // Unlike InsertPaletteSymbol, this runs after a store call has made the record, and it
    // replaces the box and anchor left by that call. An offset without a record leaves everything
    // unchanged.
    std::uint8_t* r = recordAt(w.score, offset);
    if (!r) return;
    const model::StaffMetrics m = model::ComputeStaffMetrics(w.score, kEditRow, nullptr);
    const model::GlyphPainter glyphs(m);
    const int width = std::max(0, glyphs.GetGlyphWidth(glyph, 0)), height = std::max(0, glyphs.GetGlyphHeight(glyph, 0));
    const int x = at.x - w.scale.left, y = at.y - w.scale.top;
    // Centring here is horizontal only: the sign hangs down from the point. With a 20 by 10 glyph
    // at staff point (100, -30), the centred box is 90..110 by -30..-20, and the uncentred one
    // 100..120 by -40..-30.
    const int left = centred ? x - width / 2 : x, top = centred ? y : y - height;
    store::RecordView(r).setBox({i16(left), i16(top), i16(left + width), i16(top + height)});
    store::RecordView(r).setAnchorDx(i16(centred ? width / 2 : 0));
}
// The array type admits just four-letter tags with their terminator, so a tag of another length
// fails to compile. A code without a table entry yields glyph 0.
int glyphOf(const model::CPaletteSymbolTable& table, const char (&tag)[5], int code) {
    const int entry = table.FindByTag(store::tagWord(tag), code);
    return entry < 0 ? 0 : table.Entry(entry).glyph;
}
// Word glyphs of the tempo words follow one another from Lento.
constexpr int kTempoWordGlyphBase = 999;

// A text line ("ritt", "acct", "all8") of the kind over the page rectangle.
int InsertNiffTextLine(StaffWalk& w, store::TagWord tag, int kind, const platform::Rect& rect) {
    // The rectangle is in page dots, like the points returned by the scale's page(). The result is
    // passed straight on, and callers treat a negative one as nothing inserted.
    model::CTextLine line(&w.score, kEditRow);
    return line.Insert(tag, kind, 0, &rect);
}

std::string trimmed(const std::string& text) {
    // Text of nothing but blanks has no first character to keep and comes back empty. Past that
    // check the search for the last one must succeed: "  Lento\n" keeps indexes 2 to 6, five
    // characters.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The beat-unit word of a metronome mark's unit fraction; 0 for units no mark of ours shows.
int BeatUnitWord(int num, int den) {
    // The fraction is compared as written, not reduced: 1/4 gives 4, but 2/8 gives 0, and
    // ImportNiffTempo then drops the mark.
    if (num == 1 && den == 8) return 5;
    if (num == 1 && den == 4) return 4;
    if (num == 1 && den == 2) return 3;
    if (num == 3 && den == 8) return 0x104;  // a dotted quarter
    return 0;
}

// One pedal line while its chunks are being gathered. The first point is its start, the last its
// end, and those between are pedal changes. Points and height are already in score dots, so
// BuildNiffPedals does no scaling.
struct PedalEntry {
    std::vector<platform::Point> points;
    int style = kPedalNotched;
    int height = 0;
    bool invisible = false;
};

// Handles both forms of a tempo chunk: a metronome mark when it names no text, else a tempo word
// or a ritardando or accelerando line. Returns the offset of the inserted record, or a negative
// value when the staff got no sign, which keeps the caller from hiding anything.
int ImportNiffTempo(StaffWalk& w, std::size_t ch, std::int64_t sliceX, std::int64_t sliceY) {
    CNiffParser& p = w.p;
    const std::span<const std::uint8_t> d = p.FixedData(ch);
    const bool b6 = p.partLayout6b();
    // The 6b layout splits a 32-bit offset over two words, high half first. The mask stops a
    // sign-extended low word from overwriting the high half. The other layout has one unsigned
    // 16-bit word, and a missing word becomes -1.
    const std::int64_t offset = b6 ? std::int64_t(std::int32_t((fixedWord(d, 0) << 16) | (fixedWord(d, 2) & 0xFFFF)))
                                   : (fixedWord(d, 0) == INT_MIN ? -1 : std::int64_t(std::uint16_t(fixedWord(d, 0))));
    // 0xFFFF means no text in the 16-bit layout alone; in the 6b layout it is an ordinary offset,
    // and just a negative value stands for none.
    const bool noText = offset < 0 || (!b6 && offset == 0xFFFF);
    std::int32_t px = 0, py = 0;
    const bool placed = placementOf(p, ch, &px, &py);
    const int h = w.scale.niffHeight;
    // Without a placement the sign goes a quarter of the file's staff height above the staff, at
    // the slice's x. The height is in file units because page() does the scaling.
    const platform::Point at = placed ? w.scale.page(sliceX + px, sliceY + py) : w.scale.page(sliceX, -h / 4);
    if (noText) {
        // The beat fields follow the text offset, so its size shifts them: they are read at bytes
        // 4, 6 and 8 in the 6b layout and at 2, 4 and 6 otherwise.
        const std::size_t unit = b6 ? 4 : 2;
        const std::int64_t num = fixedWord(d, unit), den = fixedWord(d, unit + 2), bpm = fixedWord(d, unit + 4);
        if (num <= 0 || den <= 0 || bpm <= 0) return -1;
        const int word = BeatUnitWord(int(num), int(den));
        // Tested before the score's tempo is claimed, so a mark with an unsupported unit or speed
        // leaves that place open for a later usable one.
        if (word == 0 || bpm < kMinBpm || bpm > kMaxBpm) return -1;
        if (w.state && !w.state->scoreTempoSet) {
            // The first mark is the score's own tempo; an invisible one is the hidden tempo.
            w.state->scoreTempoSet = true;
            const int quarterTempo = model::QuarterTempoOf(int(bpm), word);
            // The sign of the stored tempo carries its visibility: a quarter tempo of 90 is kept
            // as 90 when shown and as -90 when hidden.
            w.ctx.tempo = std::int16_t(hasTag(p, ch, kTagInvisible) ? -quarterTempo : quarterTempo);
            w.ctx.tempoBeatUnit = std::int16_t(word);
            // The mark went into the context and not into the stream, so there is no record to
            // report. Later marks, and all usable marks when no state was passed, are inserted
            // below as signs.
            return -1;
        }
        model::CTempoMarkCursor mark(&w.score, kEditRow, 0);
        const int off = mark.Insert({at.x, at.y, at.x, at.y}, word, int(bpm));
        if (off <= 0) return -1;
        model::PlaceTempoMark(w.score, kEditRow, off, at.x, false);
        if (const store::TempoMarkRec r{recordAt(w.score, off)}) r.setBeatsPerMinute(std::uint16_t(bpm));
        return off;
    }
    const std::string text = trimmed(p.GetString(offset));
    if (text.empty()) return -1;
    // Tempo words are tried before the line words. The codes run from 1 to 8, so the glyphs used
    // for the box are 1000 to 1007.
    if (const int code = NiffTempoWordCode(text); code != 0) {
        const int off = store::InsertTempo(w.ctx, at, code);
        if (off >= 0) boxSign(w, off, at, kTempoWordGlyphBase + code, false);
        return off;
    }
    std::string word = text;
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
    // be.
    for (char& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
    store::TagWord tag = 0;
    int kind = 0;
    if (word == "rit." || word == "ritenuto") tag = store::tagWord("ritt"), kind = 16;
    else if (word == "accel." || word == "accelerando") tag = store::tagWord("acct"), kind = 4;
    else if (word == "decel.") tag = store::tagWord("acct"), kind = 8;
    // The words above must match in full, including the dot where one is written: "rit." makes a
    // line and "rit" does not. Other text is dropped here.
    if (tag == 0) return -1;
    // The file gives no length for these words, so the line is made one staff height long and half
    // of that high, with its lower left corner on the point.
    const int hs = w.scale.lineHeight;
    return InsertNiffTextLine(w, tag, kind, {at.x, at.y - hs / 2, at.x + hs, at.y});
}

// Placement, width and height are all required, since there is no default extent for a hairpin.
// Selection flags on the staff's columns are used during the insertion and cleared again before
// returning.
int ImportNiffHairpin(StaffWalk& w, std::size_t ch, std::int64_t sliceX, std::int64_t sliceY) {
    CNiffParser& p = w.p;
    std::int32_t px = 0, py = 0, width = 0, height = 0;
    if (!placementOf(p, ch, &px, &py) || !tagShort(p, ch, kTagWidth, &width) || !tagShort(p, ch, kTagHeight, &height))
        return -1;
    // The two points are opposite corners and may come in either order, as a negative width or
    // height puts the second one left of or above the first. The code below therefore takes
    // minimum and maximum.
    const platform::Point a = w.scale.page(sliceX + px, sliceY + py);
    const platform::Point z = w.scale.page(sliceX + px + width, sliceY + py + height);
    // Shape 1 becomes subtype 2; any other value becomes subtype 1.
    const int subtype = fixedByte(p.FixedData(ch), 0) == 1 ? 2 : 1;
    // The hairpin spans the columns under it.
    store::StaffBlockRef b = w.score.GetRowStaffBlock(kEditRow);
    if (!b) return -1;
    // Brought to staff coordinates because the column boxes it is compared with are
    // staff-relative.
    const int left = std::min(a.x, z.x) - w.scale.left, right = std::max(a.x, z.x) - w.scale.left;
    std::vector<int> marked;
    for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off)) {
        const store::RecordView r(b.record(off));
        if (r.tag() != store::tagWord("vrte")) continue;
        const store::ShortRect c = r.box();
        // Touching counts as overlap: for a hairpin from 100 to 200, a column at 200..210 is
        // selected and one at 201..211 is not.
        if (c.right < left || c.left > right) continue;
        r.setSelected(true);
        marked.push_back(off);
    }
    const store::ShortRect area{i16(std::min(a.x, z.x)), i16(std::min(a.y, z.y)), i16(std::max(a.x, z.x)),
                                i16(std::max(a.y, z.y))};
    // Compares the hairpin's vertical middle with the middle of the staff; y grows downwards, so a
    // smaller value lies above.
    const bool above = (a.y + z.y) / 2 < w.scale.top + w.scale.lineHeight / 2;
    const int pair = store::InsertLineSymbol(w.ctx, area, store::kTypeHairpin, subtype, false, false, above);
    // The block is fetched anew because the insertion has changed the stream. Deselecting comes
    // before the failure test, so a failed insertion leaves no columns selected either.
    b = w.score.GetRowStaffBlock(kEditRow);
    for (int off = 0; b && off >= 0; off = store::streams::nextTopLevel(b, off)) store::RecordView(b.record(off)).setSelected(false);
    if (pair < 0 || !b) return -1;
    // Both records keep the file's extent.
    const store::ShortRect box{i16(area.left - w.scale.left), i16(area.top - w.scale.top),
                               i16(area.right - w.scale.left), i16(area.bottom - w.scale.top)};
    // The result packs the offsets of two records: 0x01400120 names 0x0120 in the low half and
    // 0x0140 in the high half. The unsigned cast keeps the shift from dragging in sign bits.
    for (int off : {pair & 0xFFFF, int(std::uint32_t(pair) >> 16)}) store::RecordView(b.record(off)).setBox(box);
    return pair & 0xFFFF;
}

int ImportNiffOctave(StaffWalk& w, std::size_t ch, std::int64_t sliceX, std::int64_t sliceY) {
    CNiffParser& p = w.p;
    const std::span<const std::uint8_t> d = p.FixedData(ch);
    std::int32_t px = 0, py = 0, width = 0;
    if (!placementOf(p, ch, &px, &py) || !tagShort(p, ch, kTagWidth, &width)) return -1;
    if (fixedByte(d, 0) <= 0) return -1;  // no octaves
    const int h = w.scale.niffHeight;
    // The placement is the lower edge of the line's rectangle; the upper edge lies half the file's
    // staff height above it.
    const platform::Point a = w.scale.page(sliceX + px, sliceY + py - h / 2);
    const platform::Point z = w.scale.page(sliceX + px + width, sliceY + py);
    return InsertNiffTextLine(w, store::tagWord("all8"), fixedByte(d, 1) == 1 ? kOctaveAbove : kOctaveBelow, {a.x, a.y, z.x, z.y});
}

// Shapes 1 and 2 are single marks and go in at once. The line shapes just gather points in the map
// under their id and return -1, because a line can be inserted only when its end is known.
int ImportNiffPedal(StaffWalk& w, std::size_t ch, std::int64_t sliceX, std::int64_t sliceY,
                    std::map<std::int32_t, PedalEntry>& pedals) {
    CNiffParser& p = w.p;
    std::int32_t px = 0, py = 0;
    const bool placed = placementOf(p, ch, &px, &py);
    const platform::Point at =
        placed ? w.scale.page(sliceX + px, sliceY + py) : w.scale.page(sliceX, -w.scale.niffHeight / 2);
    const std::int64_t shape = fixedByte(p.FixedData(ch), 0);
    if (shape == 1) return InsertPaletteSymbol(w, kPedalDownCommand, at, false);
    if (shape == 2) return InsertPaletteSymbol(w, kPedalUpCommand, at, false);
    std::int32_t id = 0;
    if (!tagShort(p, ch, kTagId, &id)) return -1;
    int style;
    // Shapes 4, 5 and 8 give the notched style, 6 and 7 the bracket. Other shapes are dropped, as
    // is a line chunk without an id, which could not be matched to its start.
    if (shape == 4 || shape == 5 || shape == 8) style = kPedalNotched;
    else if (shape == 6 || shape == 7) style = kPedalBracket;
    else return -1;
    // The nodes tag marks the chunk that opens a line. It alone decides style, height and
    // visibility; later chunks of that id add nothing but a point.
    if (hasTag(p, ch, kTagNodes)) {
        PedalEntry e;
        e.points.push_back(at);
        e.style = style;
        std::int32_t height = 0;
        // A missing, zero or negative height falls back to half the staff height, which is already
        // in score dots and needs no scaling.
        e.height = tagShort(p, ch, kTagHeight, &height) && height > 0 ? w.scale.y(height) : w.scale.lineHeight / 2;
        e.invisible = hasTag(p, ch, kTagInvisible);
        pedals[id] = std::move(e);
    } else if (auto it = pedals.find(id); it != pedals.end() && it->second.points.size() < 4096) {
        // Reached just for an id that has been opened, so a continuation without a start is
        // ignored. The limit bounds the list at 4096 points; further ones are dropped.
        it->second.points.push_back(at);
    }
    return -1;
}

void BuildNiffPedals(StaffWalk& w, const std::map<std::int32_t, PedalEntry>& pedals) {
    for (const auto& [id, e] : pedals) {
        // A line whose end never came has a single point and is not drawn.
        if (e.points.size() < 2) continue;
        const platform::Point a = e.points.front(), z = e.points.back();
        model::CPedalLine line(&w.score, kEditRow);
        // The whole line lies at the height of its first point; the y of the later points is not
        // used.
        const int start = line.Insert({a.x, a.y - e.height, z.x, a.y}, e.style);
        if (start < 0) continue;
        if (e.style == kPedalNotched) {
            // Skips the first and last points, which are the line's ends: of four points, the
            // second and third become change marks. Bracketed lines pass over their inner points.
            for (std::size_t i = 1; i + 1 < e.points.size(); ++i) {
                model::CPedalLine changes(&w.score, kEditRow);
                changes.InsertPedalChange(e.points[i].x, a.y - e.height / 2);
            }
        }
        if (e.invisible) {
            // The change marks went in after the start: its offset still names it.
            hide(recordAt(w.score, start), true);
        }
    }
}

// The accidental of a trill: the glyph code of the "acdl" right after its ornament, when that
// one is anchored to it.
int TrillAccidental(const CNiffParser& p, std::size_t next) {
    // The value 1 stands for a plain trill, and also covers an accidental belonging to something
    // else. The results 2, 4 and 6 are the codes BuildNiffTrills turns into glyphs, so both must
    // change together.
    if (next == kNoChunk || p.ChunkId(next) != fourcc("acdl") || anchorOf(p, next) != fourcc("ornm")) return 1;
    switch (fixedByte(p.FixedData(next), 0)) {
        case 2: return 4;  // flat
        case 3: return 6;  // natural
        case 4: return 2;  // sharp
        default: return 1;
    }
}

}  // namespace

// Records the trill in the walk's list and inserts nothing; BuildNiffTrills does that later.
// Called with the offset of the stem the ornament belongs to, whose box gives the trill its place.
// Without that record the ornament is dropped.
void ApplyNiffTrillOrnament(StaffWalk& w, std::size_t ornament, std::size_t next, int stem) {
    const CNiffParser& p = w.p;
    std::uint8_t* r = recordAt(w.score, stem);
    if (!r) return;
    const store::ShortRect box = store::RecordView(r).box();
    const int accidental = TrillAccidental(p, next);
    const model::StaffMetrics m = model::ComputeStaffMetrics(w.score, kEditRow, nullptr);
    const platform::Point size = model::GlyphPainter(m).GetGlyphSize(kTrillGlyph);
    // At least one dot, so that the trill stays clear of the stem's box even on a very small
    // staff.
    const int gap = std::max(1, m.lineSpacing / 2);
    const int vertical = logicalVertical(p, ornament);
    const bool above = vertical != 2;
    // Centres the glyph on the stem's box: for a box from 40 to 60 and a glyph 14 wide, the left
    // edge is (100 - 14) / 2 = 43, plus the staff's left edge.
    const int x = w.scale.left + (box.left + box.right - size.x) / 2;
    const int y = w.scale.top + (above ? box.top - gap - size.y : box.bottom + gap);
    const bool invisible = hasTag(p, ornament, kTagInvisible);
    std::int32_t id = 0, width = 0;
    const bool hasId = tagShort(p, ornament, kTagId, &id);
    if (!hasTag(p, ornament, kTagNodes)) {
        if (!hasId) {
            // With neither nodes nor id the trill belongs to this one stem. Start and end
            // coincide, and BuildNiffTrills widens it to the glyph's width.
            w.trills.push_back({{x, y}, {x, y}, accidental, invisible, INT_MIN});
            return;
        }
        // Closes the open trill of its id; one already complete stays as it is.
        for (NiffTrillEntry& t : w.trills)
            if (t.id == id && t.end.x == kUnset) {
                // The end takes its x from the closing stem but its y from the start, so the trill
                // stays level when the two notes differ in height.
                t.end = {x, t.start.y + 1};
                return;
            }
        return;
    }
    if (tagShort(p, ornament, kTagWidth, &width) && width >= 0) {
        w.trills.push_back({{x, y}, {x + width, y + 1}, accidental, invisible, hasId ? id : INT_MIN});
    } else if (hasId) {
        // Left open with an unset end until an ornament with the same id and no nodes closes it.
        // Without an id nothing could close it, so such an ornament is not recorded.
        w.trills.push_back({{x, y}, {kUnset, kUnset}, accidental, invisible, id});
    }
}

void BuildNiffTrills(StaffWalk& w) {
    const model::StaffMetrics m = model::ComputeStaffMetrics(w.score, kEditRow, nullptr);
    const model::GlyphPainter glyphs(m);
    const int hs = w.scale.lineHeight;
    for (const NiffTrillEntry& t : w.trills) {
        // A trill that was never closed has no usable end and is skipped.
        if (t.end.x == kUnset) continue;
        const store::ShortRect area{i16(std::min(t.start.x, t.end.x)), i16(std::min(t.start.y, t.end.y)),
                                    i16(std::max(t.start.x, t.end.x)), i16(std::max(t.start.y, t.end.y))};
        const int pair = store::InsertLineSymbol(w.ctx, area, store::kTypeTrill, t.accidental, false, false, false);
        store::StaffBlockRef b = w.score.GetRowStaffBlock(kEditRow);
        if (pair < 0 || !b) continue;
        // The accidental forms follow the plain glyph: codes 2, 4 and 6 select glyphs 71, 72 and
        // 73, and anything else glyph 70.
        const int glyph = kTrillGlyph + (t.accidental == 2 ? 1 : t.accidental == 4 ? 2 : t.accidental == 6 ? 3 : 0);
        const platform::Point size = glyphs.GetGlyphSize(glyph);
        // Never narrower than its glyph: a one-note trill with start and end at 50 and a glyph 20
        // wide runs from 50 to 70.
        const int left = t.start.x - w.scale.left, right = std::max(t.end.x - w.scale.left, left + size.x);
        // With a staff 40 high and a glyph 12 high, a top of 10 has its middle at 16 and moves up
        // to -22, while a top of 30 has its middle at 36 and moves down to 50. A trill already
        // farther out stays where it is.
        int top = t.start.y - w.scale.top;
        // Out of the staff: below it when its middle lies in the lower half, else above.
        if (top + size.y / 2 > hs / 2) top = std::max(top, hs + hs / 4);
        else top = std::min(top, -hs / 4 - size.y);
        const store::ShortRect box{i16(left), i16(top), i16(right), i16(top + size.y)};
        // Both records of the pair get the same box and visibility, so the two ends of the trill
        // agree.
        for (int off : {pair & 0xFFFF, int(std::uint32_t(pair) >> 16)}) {
            store::RecordView(b.record(off)).setBox(box);
            hide(b.record(off), t.invisible);
        }
    }
    // Emptied once built, so that a further call cannot insert the same trills again.
    w.trills.clear();
}

// Walks the staff's chunks in file order, keeping the current slice position in pos, and hands
// each sign to its importer. An importer's result is a record offset or negative, which the common
// last step of the loop relies on.
void ImportNiffSymbols(StaffWalk& w) {
    CNiffParser& p = w.p;
    SlicePosition pos;
    const int h = w.scale.niffHeight;
    std::map<std::int32_t, PedalEntry> pedals;
    for (std::size_t ch = p.NextChild(w.list, kNoChunk); ch != kNoChunk; ch = p.NextChild(w.list, ch)) {
        // Unreadable chunks are passed over before the position sees them. A chunk that step()
        // takes as its own is finished with here and is not looked at as a sign.
        if (p.IsUnreadable(ch) || pos.step(p, ch)) continue;
        const std::uint32_t id = p.ChunkId(ch);
        const std::span<const std::uint8_t> d = p.FixedData(ch);
        std::int32_t px = 0, py = 0;
        const bool placed = placementOf(p, ch, &px, &py);
        const platform::Point here = w.scale.page(pos.x + px, pos.y + py);
        int off = -1;
        if (id == fourcc("dynm")) {
            const int code = NiffDynamicCode(int(fixedByte(d, 0)));
            if (code == 0) continue;
            // The fallback drops the slice's own y and measures from the staff's top: a quarter of
            // its height above for dynamics, half for repeat marks.
            const platform::Point at = placed ? here : w.scale.page(pos.x, -h / 4);
            off = store::InsertDynamic(w.ctx, at, code);
            if (off >= 0) boxSign(w, off, at, glyphOf(model::DynamicsTable(), "dyns", code), false);
        } else if (id == fourcc("rept")) {
            const int code = NiffRepeatMarkCode(int(fixedWord(d, 0)));
            if (code == 0) continue;
            const platform::Point at = placed ? here : w.scale.page(pos.x, -h / 2);
            off = store::InsertRepeatMark(w.ctx, at, code);
            if (off >= 0) boxSign(w, off, at, glyphOf(model::RepeatMarkTable(), "repe", code), true);
        } else if (id == fourcc("tmpo")) {
            off = ImportNiffTempo(w, ch, pos.x, pos.y);
        } else if (id == fourcc("hrpn")) {
            off = ImportNiffHairpin(w, ch, pos.x, pos.y);
        } else if (id == fourcc("octv")) {
            off = ImportNiffOctave(w, ch, pos.x, pos.y);
        } else if (id == fourcc("pdlp")) {
            off = ImportNiffPedal(w, ch, pos.x, pos.y, pedals);
        } else if (id == fourcc("fing")) {
            const std::int64_t shape = fixedByte(d, 0);
            // A fingering anchored to anything but a time slice is not taken here. The shape is
            // added to the command base, so the limits 1 to 10 keep it within commands 16536 to
            // 16545.
            if (!placed || anchorOf(p, ch) != fourcc("tmsl") || shape < 1 || shape > 10) continue;
            off = InsertPaletteSymbol(w, kFingeringCommandBase + int(shape), here, false);
        } else if (id == fourcc("artc")) {
            const std::int64_t shape = fixedWord(d, 0);
            // Of the articulations just the two bow marks are taken, and those only when anchored
            // to a time slice: 5 is up bow and 6 down bow.
            if (!placed || anchorOf(p, ch) != fourcc("tmsl") || (shape != 5 && shape != 6)) continue;
            off = InsertPaletteSymbol(w, shape == 5 ? kUpBowCommand : kDownBowCommand, here, true);
        } else if (id == fourcc("rest")) {
            // A rest chunk of shape 14 is drawn as a breath mark; other rest shapes are passed
            // over in this walk.
            if (!placed || fixedByte(d, 0) != 14) continue;
            off = InsertPaletteSymbol(w, kBreathCommand, here, true);
        } else {
            continue;
        }
        // One place applies the file's visibility to whatever was inserted. Pedal lines and a
        // tempo taken as the score's own return -1 and have dealt with it themselves.
        if (off >= 0) hide(recordAt(w.score, off), hasTag(p, ch, kTagInvisible));
    }
    // Must wait until the walk is over, because the last point of a pedal line may stand in any
    // later chunk of the staff.
    BuildNiffPedals(w, pedals);
}

}  // namespace import_walk

}  // namespace niff
