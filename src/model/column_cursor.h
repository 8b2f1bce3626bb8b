// CColumnCursor and CStemCursor: the cursors of the records that carry the notes. A column
// ("vrte", or a grace column "grcn" where said) is followed by its stems, each stem by its
// attachments and its "not~" notes. The walks over a column's stems and a stem's notes are state
// of the cursor object; they never move the cursor's own offset, and an edit inside the column
// during a walk leaves it stale (finish or restart it after the edit).
#pragma once

#include <string>
#include <utility>

#include "model/record_cursor.h"
#include "model/record_text.h"

namespace model {

class Painter;
struct StaffMetrics;

class CColumnCursor : public CRecordCursor {
public:
    static constexpr int kSize = 24;

    CColumnCursor() = default;
    CColumnCursor(ScoreModel* model, int row, int offset) : CRecordCursor(model, row, offset) {}
    CColumnCursor(const CColumnCursor& other) : CRecordCursor(other) { CopyConstruct(other); }
    CColumnCursor& operator=(const CColumnCursor& other);
    // The base fields and both walks.
    void CopyConstruct(const CColumnCursor& other);

    store::TagWord GetTag() const override { return store::tagWord("vrte"); }
    int GetSize() const override { return kSize; }
    CRecordCursor* CreateNew() const override { return new CColumnCursor(); }
    // Columns with their stems and notes are pasted by the clipboard itself: nothing is copied.
    int Paste(CRecordCursor&, CopiedData) override { return kSize; }
    // The 24-byte record, then the column's text NUL-terminated (a single 0 without one).
    int Copy(std::uint8_t* buffer) override;
    int GetCopySize(CopiedData copied) const override;

    bool CreateDetached() { return CRecordCursor::CreateDetached(GetTag(), kSize); }
    // The whole column group; for a detached cursor or one not on a column only Remove.
    bool DeleteColumn();
    // FindAt of a block point with "vrte".
    int FindColumnAtPoint(int x, int y) { return FindAt(x, y, GetTag()); }
    // To the last "vrte" before the cursor's record; without one, the first "vrte" at or after it.
    int MoveToPreviousColumn();

    // The column's "vrte" or "grcn" record, or null.
    std::uint8_t* ColumnRecord() const;
    // The record walk over the column's stems (count: low nibble of byte 16).
    std::uint8_t* FirstStemRecord();
    std::uint8_t* NextStemRecord();
    int GetStemRecordOffset() const { return m_nStemWalkOffset; }
    // The offset walk: mode 0 the first stem, 0x7FFF the next; -1 at the end or off a column.
    int StemOffset(int mode);
    int NextStem() { return StemOffset(0x7FFF); }

    // The union of the stems' boxes (block coordinates), or the column's box without stems. 1.
    int GetColumnRect(platform::Rect& out);
    // SetHiddenWithNotes on every stem; the first stem's previous state, -1 without stems.
    int SetStemsHidden(int mode);
    void SelectStems();
    // Moves the column's box and its stems' boxes by dx.
    void ShiftX(int dx);
    // Narrows (lo, hi) to the free space between the neighbouring columns, clefs, signatures and
    // bar lines of the column. 1.
    int GetNeighbourLimits(std::pair<int, int>& range);
    // Places the column's stems side by side where their heads would collide, laying each out
    // (model/layout/chord_arrangement.cpp). False when the cursor is not on a column.
    bool ArrangeChord(int mode, int flagStep);
    // The left edge of the column's arpeggio box, else of the column's own box.
    int GetLeftEdgeWithArpeggio();
    // Whether the column at a page point can take one more stem (fewer than four, and fewer
    // than the score part's voice limit where it has one): the point inside the row's system,
    // not on a multi-measure rest nor in a measure with the measure-repeat sign (row 0's
    // checks), and near the heads of a "vrte" at or just before it. On success the cursor stands
    // on the column; the row's position is put back either way.
    bool FindColumnForNewStem(int x, int y);

    // The lyric syllable in the string area (key at 22, 0 = none).
    int SetColumnText(const char* text);
    const char* GetColumnText() const;
    std::uint8_t* GetColumnTextEntry() const;
    int GetColumnTextStyleIndex() const;
    // As GetColumnText and GetColumnTextStyleIndex, for a pass over the staff's columns that changes nothing: the string
    // area's chain is walked on from `mark` (see TextChainMark).
    const char* GetColumnText(TextChainMark& mark) const;
    int GetColumnTextStyleIndex(TextChainMark& mark) const;
    const TextStyle* GetColumnTextStyle() const;
    int SetColumnTextStyle(int style);

private:
    static std::uint8_t* findColumn(const CRecordCursor& c);
    RecordTextKey key() const { return RecordTextKey(const_cast<CColumnCursor&>(*this), &findColumn, 22); }
    // The "stem" after `from` within the column group (before the next column and 'send'), or -1.
    int stemAfter(int from) const;

    std::int32_t m_nStemWalkOffset = -1;
    std::int32_t m_nStemsLeft = 0;
    std::int32_t m_nStemOffsetWalk = -1;
    std::int32_t m_nStemOffsetsLeft = 0;
};

class CStemCursor : public CRecordCursor {
public:
    static constexpr int kSize = 36;

    CStemCursor() = default;
    // On a record that is not a "stem", binds to the last stem before it (offset -1 without one).
    CStemCursor(ScoreModel* model, int row, int offset);
    CStemCursor(const CStemCursor& other) = default;
    CStemCursor& operator=(const CStemCursor& other) = default;

    store::TagWord GetTag() const override { return store::tagWord("stem"); }
    int GetSize() const override { return kSize; }
    CRecordCursor* CreateNew() const override { return new CStemCursor(); }

    std::uint8_t* StemRecord() const { return GetDataIf(GetTag(), kSize); }
    // Mode 0 the first "not~" of the stem, 0x7FFF the next; null at the end (count: high nibble
    // of byte 18).
    std::uint8_t* NoteRecord(int mode);
    std::uint8_t* NextNote() { return NoteRecord(0x7FFF); }
    // SetHidden on the stem and its notes; the stem's previous state, -1 without a stem.
    int SetHiddenWithNotes(int mode);
    // Toggles both direction bits and the notes' head-side bits; with flip29 also bit 3 of byte
    // 29. 0 when there is no stem or it has no direction.
    int FlipDirection(bool flip29);
    bool IsSingleNoteColumn();
    int FindStemAtPoint(platform::Point scorePoint);
    // 1 a glissando starts here, 2 one ends here, else 0.
    int GetGlissandoDirection() const;
    // The note head under a page point, made row 0's editing position; its offset or -1.
    int HitTestNote(int x, int y);
    // The staff step of the note head under a page point on a column hit directly, or -1.
    int NoteStepAtPoint(int x, int y);
    // Sizes the stem's box around its note heads (or its rest glyph) for the anchor x; the
    // stem's offset or -1. `column` -1: the column before the stem.
    int Layout(int x, int mode, int column, int flagStep);

    // --- glissandos (model/layout/glissando.cpp); byte 28: 0x80 starts one, 0xC0 ends one ---
    // On a row-3 cursor: moves to the partner stem; a search result (256 same staff, 128 next or
    // previous system, 64 next or previous page) or 0.
    int FindNextGlissandoStem();
    int FindPreviousGlissandoStem();
    int RemoveGlissando(bool refresh);
    int AddGlissando();
    void ValidateGlissando();
    // Where the glissando line meets the stem's note, unscaled and staff-relative.
    void GetGlissandoAnchor(platform::Point& point);
    void GetGlissandoAnchorZoomed(platform::Point& point, const StaffMetrics& metrics);
    // The line from this stem to its partner (or the staff's edge), moved by (dx, dy).
    void DrawGlissando(Painter& painter, const StaffMetrics& metrics, int dx, int dy);
    // (-1, -1, -1, -1) without a glissando whose partner carries the matching mark.
    void GetGlissandoRect(platform::Rect& rect);
    int FindGlissandoPartner();

private:
    int hitNote(int x, int y, bool select);

    std::int32_t m_nNoteWalkOffset = -1;
    std::int32_t m_nNotesLeft = 0;
};

// The articulation byte with bits 0x0E cleared and, unless mode is 64, the bit of the palette
// value set (0x80 -> 0x02, 0x20 -> 0x04, 0x08 -> 0x08).
std::uint8_t SetStemMarkPlacement(std::uint8_t mark, int mode, int paletteValue);

// The plain text of a column's lyric (lines joined as playback reads them) for callers holding
// only a score context (null: the current score's); empty when the column has none.
std::string GetColumnLyricForMidi(store::ScoreContext* context, int row, int columnOffset);

}  // namespace model
