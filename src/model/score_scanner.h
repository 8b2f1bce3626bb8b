// Searches by tag in a staff's record stream and across a score: the next column or stem, the
// bar line of a measure, the key or clef in force at a measure, the stems of one beam or tuplet
// group, the notes of a staff with their page positions, the measures of a system and the pages
// of the whole score.
//
// Four small value types, built on the stack by their users over a score engine and one of its
// cursor rows. Every operation makes the engine's score current first. Offsets are stream
// offsets of the row's staff (0 = 'sbeg', -1 = none); tags are compared as 32-bit words. Walks
// over other staves, systems or pages put the row back where it stood before they return.
#pragma once

#include <cstdint>

#include "store/record_types.h"

namespace model {

class ScoreEngine;

class ScoreScanner {
public:
    // No engine, row 0: every search fails until Init.
    ScoreScanner() { Init(nullptr, 0); }
    ScoreScanner(ScoreEngine* model, int row) { Init(model, row); }
    // Sets the engine and row and forgets the records passed; answers -1.
    int Init(ScoreEngine* model, int row);

    // Steps record by record from the record after `from` (from 0: after 'sbeg'), remembering the
    // last column ("vrte", "grcn"), stem, note and measure number ("barl") passed, up to the first
    // record of `tag`; tag 0 stops after one step. The record's offset, -1 at the stream's end.
    int ScanToTag(int from, store::TagWord tag);
    // The same, comparing the first three letters only: "bea" finds "beam" and "bea~".
    int ScanToTagFamily(int from, store::TagWord tag);
    // The last record of `tag` before the offset, or -1.
    int FindLastTagBefore(int offset, store::TagWord tag);

    // The key (sharps positive, flats negative, 0 none) or clef code (1 none) in force at a
    // measure on a part staff, over the row's score part from its first system: the last met
    // before a bar line numbered above max(measure, 1). A negative part staff counts as 0.
    int KeySignatureAtMeasure(int measure, int partStaff);
    int ClefAtMeasure(int measure, int partStaff);
    // The first key (0 none) or clef code (1 none) on a part staff over the row's score part.
    int FirstKeyOfPartStaff(int partStaff);
    int FirstClefOfPartStaff(int partStaff);
    // The same in the row's current staff.
    int FirstKeySignature();
    int FirstClefCode();
    // In the first staff of the row's score part: the first "tmsg" before the first stem and
    // before any bar line not numbered 1, as denominator << 8 | numerator; 0x400 when none.
    int InitialTimeSignature();
    // The key of the last "kysg" before the offset, 0 when none.
    int KeySignatureBefore(int offset);
    // The first stem whose box holds the page point, or -1.
    int StemAtPoint(int x, int y);
    // The first bar line whose x (bytes 18-19, the same in every staff of a system) is `value`.
    int FindBarlineById(int value);
    // The first bar line whose number's absolute value is n.
    int FindBarlineByMeasure(int n);
    // The next "tupl" or "tup~" after `from` of the group number.
    int FindTupletById(int from, int number);
    // The last "vrte" at or before the offset.
    int LastColumnAtOrBefore(int offset);

    // Staves over all systems of all pages of a score part (-1: the row's); -1 when there is no
    // such score part. The other two sum over every score part.
    int CountPartStaves(int scorePart);
    int CountAllStaves();
    int CountAllPages();
    // The score-wide page number n (pages counted over the score parts in order) as
    // score part << 16 | page, or -1 when n is out of range.
    int LocatePage(int n);

    int LastColumn() const { return m_lastColumn; }
    int LastStem() const { return m_lastStem; }
    int LastNote() const { return m_lastNote; }
    int LastMeasure() const { return m_lastMeasure; }
    ScoreEngine* Model() const { return m_model; }
    int Row() const { return m_row; }

private:
    template <class Match>
    int scan(int from, Match match);
    void pass(const std::uint8_t* record, int offset);
    // The value of the sign in force at a measure (measure < 0: the first one met).
    int signOnPartStaff(int measure, int partStaff, store::TagWord tag, int none);

    ScoreEngine* m_model = nullptr;
    int m_row = 0;
    int m_lastColumn = -1;
    int m_lastStem = -1;
    int m_lastNote = -1;
    int m_lastMeasure = -1;
};

// A system of a score part and a measure number in it. The measure queries read each system's
// first staff and move no cursor row; -1 for an index keeps the stored one.
class SystemPosition {
public:
    // Takes the row's score part, page and system; the measure becomes the system's first.
    void Init(ScoreEngine* model, int row);
    // Selects the stored indexes (each at least 0) and the first staff on the row; answers the
    // measure number.
    int Select();
    // The first measure of the system's first staff (the number of its first bar line) and the
    // last measure it holds (one before the measure its closing bar line names), -1 when it has
    // no bar line; also stored.
    int FirstMeasure(int part, int page, int system);
    int LastMeasure(int part, int page, int system);
    // From that system on through the score part, the first bar line numbered at least n (and
    // above 0); the page and system move along. Its number, or -1.
    int FindMeasure(int n, int part, int page, int system);
    // The last measure of the page's last system, or of the score part's last system.
    int LastMeasureOfPage(int part, int page);
    int LastMeasureOfPart(int part);

    int part = -1;
    int page = -1;
    int system = -1;
    int measure = -1;
    ScoreEngine* model = nullptr;
    int row = 0;

private:
    void keep(int p, int pg, int s);
    int measureOf(int p, int pg, int s, bool last);
};

// The stems of one beam group ("beam" and its "bea~") or tuplet ("tupl" and its "tup~") of the
// row's staff, in stream order.
class GroupStemIterator {
public:
    // With a tuplet record offset (>= 0) it is the group record; otherwise the group record is the
    // next beam record after `from`. The group number is read from it.
    void Init(ScoreEngine* model, int row, int from, int tupletOffset);
    // Walks from the first record of `tag` to the group's begin record: the stem before it, or -1.
    int First(store::TagWord tag);
    // The stem of the group's next continuation record. -1 when the group is complete (every
    // field still names the last stem) or the stream ends (every field cleared).
    int Next();
    // When a note of the stem is drawn on the staff above (below): the distance between the tops
    // of that staff and this one, in dots; else 0. Row 3 is borrowed and put back.
    int OffsetAbove();
    int OffsetBelow();
    // 1 when a note of the stem is drawn on its own staff.
    int HasOwnStaffNote();

    int groupNumber = -1;
    int column = -1;
    int stem = -1;
    int groupRecord = -1;
    int firstStep = -1;
    int lastStep = -1;
    ScoreEngine* model = nullptr;
    int row = 0;
    bool tuplet = false;
    // A column offset the caller knows lies at or before the column of the group's first stem.
    // When Init found the group's begin record after it, First walks from there instead of from
    // the staff's first column (group numbers are unique within a staff).
    int walkHint = -1;

private:
    int walkTo(int from, bool continuation);
    void takeSteps();
    int neighbourOffset(std::uint8_t bit, int direction);
};

// The notes and rests of the row's staff in stream order with their page positions.
class NotePositionIterator {
public:
    NotePositionIterator() = default;
    // Every field -1 but the measure number.
    void Clear();
    // The first note or rest at or after `from`; 1, or 0 at the end.
    int InitAt(ScoreEngine* model, int row, int from);
    // The note (or rest) whose stem lies nearest a staff-relative point.
    int InitAtPoint(ScoreEngine* model, int row, int x, int y);
    int SeekFrom(int from);
    // The note or rest after the current one; 1, or 0 at the end (every field but the measure
    // cleared).
    int Next();

    int column = -1;
    int stem = -1;
    int voice = -1;
    int note = -1;
    int step = -1;
    int measure = -1;
    int x = -1;
    int y = -1;
    ScoreEngine* model = nullptr;
    int row = -1;

private:
    int walk(int from, int limit);
};

}  // namespace model
