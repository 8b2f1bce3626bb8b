// The score engine: the object through which the program reaches one score of the store.
//
// A ScoreEngine binds a ScoreHeader and one of its ScoreContexts and adds what a score needs
// beyond the store: its text styles, the current error-check finding, the open undo level, the
// tempo buffer and the pane of the graphical controllers. ScoreModel (score_model.h) is the
// engine every score document owns; document commands also build a ScoreEngine on the stack over
// a working copy of the score.
//
// The store works on one current score, a process-wide header pointer. Every method that calls
// the store first makes this engine's header current, and again before each later store call,
// because any call in between (another document's engine, a search over the documents) may have
// made another header current. Constructors, destructors, GetTitle, GetComposer and GetPartName
// leave the current score alone.
//
// Cursor rows: 0 the editing position, 1 and 2 the rows of the document's two views, 3 whole-score
// walks. Results follow the store: a level or 1 on success, 0 on failure, -1 for "none".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/model_hooks.h"
#include "model/part_table.h"
#include "model/staff_tables.h"
#include "model/text_styles.h"
#include "platform/geometry.h"
#include "platform/zoom_ratio.h"
#include "store/score_cursor.h"
#include "store/score_header.h"

class QFont;

namespace model {

class Painter;

// The current error-check finding: where it is and the RECT the view scrolls to; while `show` is
// set the staff drawing marks the staff at that position.
struct ErrorCheckPosition {
    std::int32_t scorePart = 0;
    std::int32_t page = 0;
    std::int32_t system = 0;
    std::int32_t staff = 0;
    std::int32_t word = 1;
    std::uint8_t show = 0;
    platform::Rect rect;
};

// Sizes a merge could not place: line count and height of each (at most 16).
struct UnplacedStaffSizes {
    int count = 0;
    std::array<std::array<std::int16_t, 2>, 16> sizes{};
};
// Part entries a merge could not place: the source index and the entry's 52 bytes.
struct UnplacedPartEntry {
    int index = 0;
    std::array<std::uint8_t, store::PartEntryRef::kSize> entry{};
};

// What the New Document dialog hands to the building of a new score.
struct NewScoreSettings {
    std::string title;             // Windows-1252; at most 47 characters are kept
    std::string composer;
    std::string partName;          // at most 127
    int systemType = 0;            // 0..4; 4 with a custom staff height
    int variant = 0;               // 2 selects the second series of defaults
    int customStaffHeight = 100;
    std::uint8_t partSetting2 = 0;
    bool headerSwitches[3] = {false, false, false};
    int systemCount = 1;
    int stavesPerSystem = 1;
    std::array<std::uint8_t, store::PageFormatRef::kSize> pageFormat{};
    StaffLayoutTableBytes layout;  // the staves with the chosen instruments
    int tempo = 120;
    // Page Setup's first-system indent choice: 0 leaves the systems as built, n puts the first
    // system n - 1 inches right of the left margin.
    int firstSystemIndent = 0;
};

class ScoreEngine {
public:
    // The context may be null for a stack engine that receives its context later.
    ScoreEngine(store::ScoreHeader* header, store::ScoreContext* context);
    ~ScoreEngine();
    ScoreEngine(const ScoreEngine&) = delete;
    ScoreEngine& operator=(const ScoreEngine&) = delete;

    // --- binding ---
    // Makes the header current and replaces the context (not owned).
    void AttachScoreContext(store::ScoreContext* context);
    store::ScoreContext* GetContext();
    store::ScoreHeader* GetHeader() const { return m_pHeader; }

    // --- cursor-row wrappers ---
    int SelectRowPart(int row, int index);
    int SelectRowPage(int row, int index);
    int SelectRowSystem(int row, int index);
    int SelectRowStaff(int row, int index);
    // Points the row's record slot at the record starting at that stream offset; the offset or -1.
    int SelectRowRecord(int row, int offset);
    int GetRowPartIndex(int row);
    int GetRowPageIndex(int row);
    int GetRowSystemIndex(int row);
    int GetRowStaffIndex(int row);
    int GetRowPageCount(int row);
    int GetRowSystemCount(int row);
    int GetRowStaffCount(int row);
    PartTable GetPartTable();
    StaffSizeTable GetStaffSizeTable();
    // The system's own table while its set mark is non-zero, else the score part's.
    StaffLayoutTable GetRowStaffLayout(int row);
    store::PageFormatRef GetRowPageFormat(int row);
    const char* GetRowPageImagePath(int row);
    int SetRowPageImageIndex(int row, int index);
    store::PageBlockRef GetRowPageBlock(int row);
    store::SystemBlockRef GetRowSystemBlock(int row);
    store::StaffBlockRef GetRowStaffBlock(int row);
    std::uint8_t* GetRowRecords(int row);
    // Copies read straight from the context (Windows-1252).
    std::string GetTitle() const;
    std::string GetComposer() const;
    std::string GetPartName(int row) const;

    // --- packed positions: part << 24 | page << 16 | system << 8 | staff (low bytes) ---
    std::uint32_t GetPackedCursorPosition(int row) const;
    // The packed position with the row number in bits 6-7 of the top byte.
    std::uint32_t GetControllerKey(int row) const;
    // 0x8000 for another score part than m_nPart or a failed select (the row then stands where
    // it failed); else the sum of 32, 64, 128, 256 for the levels changed.
    int MoveCursorToPackedPosition(int row, std::uint32_t position);
    // 0x8000 for another score part than m_nPart; else 480, 448, 384 or 256 for the first level
    // that differs from the row's, 0 when the row stands on the position.
    int ComparePackedPosition(int row, std::uint32_t position) const;
    // Splits the position; with a row other than -1 also selects it there (1, or 0 at the first
    // failed select).
    int UnpackCursorPosition(int* part, int* page, int* system, int* staff, std::uint32_t position, int row);
    int SelectPackedPosition(std::uint32_t position, int row);
    // The staff of the neighbouring system (across page ends) matching the position's staff by
    // part-staff reference or by index; 1 and the packed position in `out` when found. With row -1
    // row 3 is used and put back on the starting staff; a given row stays where the search left it.
    int FindStaffInPreviousSystem(std::uint32_t position, std::uint32_t* out, bool byReference, int row);
    int FindStaffInNextSystem(std::uint32_t position, std::uint32_t* out, bool byReference, int row);

    int ToDisplayMeasureNumber(int n) const;
    int FromDisplayMeasureNumber(int n) const;

    // --- cursor rows ---
    // Level 16, 32, 64 or 128: deselects below it (the new level); any other level 0.
    int ReleaseCursorToLevel(int row, int level);
    // Brings the target row to the source row's position down to `level` (nothing below 32):
    // the level, or 0 when the source lacks an index or a select fails.
    int CopyCursorPosition(int targetRow, int sourceRow, int level);
    // index(a) - index(b) at the first of part, page, system, staff (down to `level`) that
    // differs, or at the last compared; 0 below 32.
    int CompareCursorPositions(int rowA, int rowB, int level);
    static int FindLevelIndex(int level);    // 16..256 -> 0..4, else -1
    static int GetLevelByIndex(int index);  // 0..4 -> 16..256
    // Writes row 0's current staff slot (six stream offsets) and points it at `current`.
    int SetStaffRecordSlotEntry(int previousTopLevel, int column, int stem, int note, int previous, int current);

    // --- the record slot of a row's staff (stream offsets; -1 for none) ---
    // The record type of the slot's current record.
    int GetCurrentRecordType(int row);
    // Points the slot at a column, a stem and a note: the column offset when all three stand
    // there, 0 when one does not, -1 when no record starts at the column offset.
    int SetStaffRecordSlot(int row, int column, int stem, int note);
    // The slot's column ("vrte" or "grcn") and stem when records of those kinds stand there.
    int GetCursorColumn(int row);
    int GetCursorStem(int row);
    // Index 0 the first note of the slot's stem, any other the next one: the note offset.
    int SelectNote(int row, int index);

    // --- rectangles, in page dots ---
    int GetSystemRect(int row, platform::Rect* out);
    int GetStaffRect(int row, platform::Rect* out);
    void GetStaffOrigin(platform::Point& out, int row);
    // Edges are cut to 16 bits; 0 when the row does not stand deep enough.
    int SetSystemRect(int row, const platform::Rect& rect);
    int SetStaffRect(int row, const platform::Rect& rect);
    store::StaffMarginsRef GetStaffMargins(int row);
    // A system placed at y with a layout and page format; answers y + the layout's total height
    // + the last staff's height (compared with the page limit by the reflow); 0 for a null layout.
    int ComputeSystemRect(platform::Rect& out, int y, store::StaffLayoutRef layout, store::PageFormatRef format);
    // Staff `staff` of the row's layout placed at y; answers the top of the next staff.
    int ComputeStaffRect(platform::Rect& out, int y, int staff, int row);
    // The row's staff and the room around it up to the neighbouring staves or systems of its page.
    int GetStaffVerticalRoom(int row, platform::Rect& staffRect, platform::Rect& room);

    // --- part-staff references of the layout in force ---
    int GetStaffPartRef(int row, int staff);
    int FindStaffByPartRef(int row, int reference);
    int SelectStaffByPartRef(int row, int reference);
    // Whether a system of row 0's score part other than `systemNumber` (counted over the whole
    // part) shows the part staff. Moves row 3.
    bool IsPartStaffRefUsedElsewhere(int reference, int systemNumber);

    // --- score-part queries ---
    bool PartHasName(int row);
    bool PartHasSelection(int row);
    // Sets or clears bit 7 of the flag byte of the row's score part and of all its pages and
    // systems, on row 3 (left on the last system).
    int MarkPartSelected(int row, bool flag);
    bool IsLastSystemOfPart(int row);
    int CountSystemsInPart(int row);
    bool PartHasPageImages(int row);
    // Before a system is removed from a score part made of page images: its height goes to the
    // space below the previous system (or the page's top margin). 2 for a bad row, 1 when nothing
    // is kept, 0 when kept, -1 without layout.
    int KeepSpaceOfRemovedSystem(int row);

    // --- staff layouts and grouping ---
    StaffLayoutTable GetPartStaffLayout(int row);
    // Copies the table into the row's score part; every staff takes the names of the PartEntry
    // of its first voice part.
    int SetPartStaffLayout(store::StaffLayoutRef table, int row);
    // On row 0's score part: a bar-line group runs on over a lone group end, a two-staff bar-line
    // group becomes a grand staff; then the systems follow the part.
    void NormalizePartGrouping();
    // The score part's grouping into the layout in force of every system of the row's part.
    int ApplyPartGroupingToSystems(int row);
    // Sizes and distances of a layout: plain five-line sizes take `sizeIndex`, the others a size
    // of height h with their own lines and spacing; every distance `distance`, the last `lastDistance`.
    void SetStaffSizesInLayout(StaffLayoutTable layout, int sizeIndex, int h, int distance, int lastDistance);
    // Every layout of the score to five-line staves of height 90, distances 200 and 300.
    void ApplyStandardStaffSize();

    // --- staff labels, left of a system (text style 4) ---
    // The widest label of the row's score part: names cut to 16 characters on the first system
    // of the first page, abbreviations cut to 3 elsewhere; measured in the font on the painter
    // (null: the screen).
    int MeasureStaffNames(int row, const QFont& font, Painter* painter);
    int MeasureStaffNameMargin(int row, Painter* painter);
    int DrawStaffNames(int row, Painter& painter, const platform::ZoomRatio* zoom);

    // --- structure edits: on row 0; a success rebinds the tempo buffer and commits the pane ---
    // Position 0 first, above 0 after the current one, below 0 before it.
    int InsertPartBlock(int position, const char* longName, const char* shortName);
    int InsertSystemBlock(int position, const platform::Rect* rect);
    int InsertStaffBlock(int position, const platform::Rect* rect);
    int RemoveScorePart();
    int DeleteCurrentBlock();

    // --- controller links ---
    // Commits the controller pane's pending edits (rebinding the tempo buffer first when asked)
    // before a score edit; 1 when anything changed.
    int CommitControllerEdits(int rebind);
    // Binds the tempo buffer to the score again, saving its pending edits; nothing without one.
    void RebindTempoBuffer();
    // With the velocity controller shown as a band (velocity flag 1), or any controller shown
    // over the staves (flag 0): the controller windows of the row's staff go, all four types.
    // The number of types removed (0 or 4).
    int RemoveControllersAt(int row, int velocity);
    // The pane's "Show Active Staff" option; a change redraws its windows.
    void SetActiveStaffDisplay(int value);
    // Rebinds the tempo buffer, commits the pane and gives it the settings' colours for the kind
    // shown, as after the controller settings changed (the pane reads its kind and heights from
    // the settings as it draws).
    void ApplyControllerSettings();
    // The windows' unsaved changes into the score of `engine` (this one when null), row 0 kept:
    // before the score is saved or played. With `midi` each written staff's MIDI is made again;
    // with `clear` the windows' change marks go. 1 when any window changed the score.
    int UpdateControllerPanes(int midi, ScoreEngine* engine, int clear);
    // The MIDI of every staff whose window holds unsaved changes, made again with them; row 0 kept.
    void RebuildControllerMidi();
    // Every window reads the score of `engine` (this one when null) again and redraws. 0.
    int ReloadControllerWindows(ScoreEngine* engine);
    // Shows the tempo buffer's diagnostic text in a message box; nothing without a buffer.
    void DumpTempoBuffer();
    // Drops the tempo buffer's entries and the score's tempo block. 1.
    int ResetTempoController();
    // NormalizeTempoValues on the tempo buffer bound afresh (without saving), written back into
    // the score when applied; 0 without a buffer or entries.
    int NormalizeTempoController(double factor);
    void SetTempoBufferOption(std::uint32_t value);
    // After edits that may leave the tempo controller shown behind the score out of date (bar
    // lines, tempo words and marks, notes, structure, paste): with the tempo controller shown
    // as a band and the warning switched on, tells the user so; ticking "Do not display ..."
    // switches it off. 1 when the warning was shown.
    int WarnTempoControllerStale();

    int ApplyPageFormat(store::PageFormatRef format, int level);
    // Gives row 0's system its own copy of the layout; 0 for a level below 128.
    int SetSystemStaffLayout(store::StaffLayoutRef table, int level);

    // Left offsets of systems, in inches from the page's left margin.
    double GetSystemLeftOffset(int row);
    int SetSystemLeftOffset(double inches);
    void SetFirstSystemIndent(double inches);
    double GetFirstSystemOffset(int row);
    // Level 16: every score part; any other level: row 0's. Row 0 is restored afterwards.
    void ApplyFirstSystemIndent(int level, double inches);

    // --- merges of foreign score data (clipboard excerpts) into this score ---
    // Each answers the number of entries left unplaced (map -1).
    int MergeStaffSizes(store::StaffSizeTableRef source, std::array<int, 16>& map, UnplacedStaffSizes* unplaced);
    int MergePartEntries(store::PartTableRef source, std::array<int, 256>& map,
                         std::vector<UnplacedPartEntry>* unplaced);
    // Maps every staff of the source area to a staff of row 0's score part with the same voice
    // parts and names, inserting copies of the others; a staff that finds no room (36 staves)
    // maps to -1.
    int MergePartStaves(store::ScorePartStaffAreaRef source, std::array<int, 36>& map);

    // --- new scores ---
    int BuildNewScore(const NewScoreSettings& settings);
    // 1, or 0 when an instrument or staff size of an added part found no place.
    int CreatePartsForNewScore(NewScoreSettings& settings);
    int CreateSystemsForNewScore(const NewScoreSettings& settings);

    // --- members ---
    std::uint32_t m_dwLastInsertPos = 0;

protected:
    // Makes the header current; null without a context.
    store::ScoreContext* current() const;
    // Rebinds the tempo buffer and commits the controller pane after a structure edit.
    void AfterStructureEdit();

    store::ScoreHeader* m_pHeader = nullptr;
    store::ScoreContext* m_pContext = nullptr;

private:
    // The pane's colours from the settings (ApplyControllerSettings without rebinding).
    void GiveControllerColours();

public:
    std::uint32_t m_nPart = 0;
    std::uint16_t m_wNextLineId = 1;
    CTextStyleTable m_TextStyles;
    ErrorCheckPosition m_ErrorPos;
    std::uint32_t m_nUndoLevel = 0;
    std::unique_ptr<TempoBuffer> m_pTempoBuffer;
    std::uint32_t m_bUniformColour = 0;
    std::unique_ptr<ControllerPane> m_Pane;

private:
    int findStaffInNeighbourSystem(std::uint32_t position, std::uint32_t* out, bool byReference, int row, int step);
};

// The "{" of a grand-staff group drawn into the rectangle in the serif text face, its black box
// starting at the rectangle's top-left corner, in the score colour; 0 when the rectangle is empty.
int DrawBraceGlyph(Painter& painter, const platform::Rect& rect);

// Converts between dots (unit 0), inches (1) and metres (2); dots go with a resolution in dots per
// inch or per metre. An unknown unit, or dots at a resolution of 0 or less, gives 0.
double ConvertUnits(double value, int fromUnit, int toUnit, int dotsPerUnit);

}  // namespace model
