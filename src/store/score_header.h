// The root of a score in memory: the ScoreHeader of a score document, its ring of ScoreContext
// versions, the cursor rows of a context, and the program-wide values of the store (the current
// score, the working resolution, the page bitmap geometry).
//
// The header and every context live in movable memory blocks that stay locked for their whole
// life, so their pointers are stable. Only the first 13,418 bytes of a context (staff sizes and
// part table) are a format, copied raw into the clipboard; everything else here is in memory
// only and uses native types. The child blocks below a context are byte layouts
// (block_layouts.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/memory_blocks.h"
#include "store/block_layouts.h"
#include "store/score_levels.h"

namespace store {

struct ScoreHeader;

// The position of a cursor row in the record stream of one staff of its system. Offsets count
// from the 'sbeg' record (staff block offset 44).
struct StaffRecordSlot {
    std::int16_t previousTopLevel;  // top-level record before the current column
    std::int16_t column;            // current 'vrte' or 'grcn'
    std::int16_t stem;              // current 'stem' of that column
    std::int16_t note;              // current 'not~' of that stem
    std::int16_t previous;          // record before the current one
    std::int16_t current;           // the current record
    std::uint8_t* record;           // staff block + 44 + current, while the staff is selected
};

// One cursor row. The level is the deepest level selected; blocks of the selected levels are
// locked once per row that holds them. Handles are left as they were after a deselect.
struct ScoreCursor {
    std::int16_t level;
    std::int16_t scorePartIndex;
    std::int16_t pageIndex;
    std::int16_t systemIndex;
    std::int16_t staffIndex;
    BlockHandle scorePartHandle;
    BlockHandle pageHandle;
    BlockHandle systemHandle;
    BlockHandle staffHandle;
    std::uint8_t* scorePart;
    std::uint8_t* page;
    std::uint8_t* system;
    std::uint8_t* staff;
    StaffRecordSlot slots[kMaxStaves];  // one per staff of the selected system
};

// One version of the whole score.
struct ScoreContext {
    static constexpr int kTablesSize = StaffSizeTableRef::kSize + PartTableRef::kSize;  // 13,418
    static constexpr int kTitleSize = 48;
    static constexpr int kPorts = 32;
    static constexpr int kChannels = 16;

    std::uint8_t tables[kTablesSize];  // StaffSizeTable at 0, PartTable at 98
    ScoreCursor rows[kRowCount];
    std::uint8_t pageFormat[PageFormatRef::kSize];  // the score level's PageFormat
    std::int16_t scorePartCount;
    BlockHandle scorePartHandles[kMaxScoreParts];
    char title[kTitleSize];
    char composer[kTitleSize];
    std::int16_t tempo;               // beats per minute; negative hides the mark on the page
    std::int16_t firstMeasureOffset;  // added to displayed measure numbers
    std::int16_t tempoBeatUnit;       // 4 = quarter note
    std::int16_t tempoBlockSize;
    BlockHandle tempoBlock;           // the graphical tempo controller's data, or null
    std::uint8_t* tempoBlockData;
    std::uint8_t rotationPort;        // channel assignment: next port, channel and direction
    std::uint8_t rotationChannel;
    std::int16_t rotationDirection;   // 0 until seeded, then +1 or -1
    std::uint8_t soloPort;            // 255 no solo
    std::uint8_t soloChannel;
    std::uint8_t channelUseCounts[kPorts][kChannels];
    std::uint8_t portValues[kPorts];  // general volume of each port, 80 by default
    std::uint8_t portFlag;            // general transposition
    ScoreHeader* owner;               // the header whose ring or working slot holds this context

    StaffSizeTableRef staffSizes() { return StaffSizeTableRef(tables); }
    PartTableRef partTable() { return PartTableRef(tables + StaffSizeTableRef::kSize); }
    PageFormatRef scorePageFormat() { return PageFormatRef(pageFormat); }
};

// A zero-filled movable block is a valid, empty context and cursor row.
static_assert(std::is_trivially_copyable_v<ScoreContext> &&
              std::is_trivially_default_constructible_v<ScoreContext>);

// The root block of one score document.
struct ScoreHeader {
    static constexpr int kContextSlots = 8;
    static constexpr int kSteps = 150;
    static constexpr int kTempFiles = 16;
    static constexpr int kCursorStates = 64;
    static constexpr int kStaffSnapshots = 128;
    // Teardown flags.
    static constexpr std::uint16_t kFreeingWorkingContext = 0x10;
    static constexpr std::uint16_t kDestroyingHistory = 0x200;

    BlockHandle ownHandle = platform::kNullBlock;
    std::int32_t undoEnabled = 0;
    std::int32_t undoRecording = 0;
    std::int16_t canUndo = 0;
    std::int16_t canRedo = 0;
    std::int16_t oldestStep = 0, currentStep = 0, newestStep = 0;
    std::array<std::int16_t, kSteps> stepKinds{};  // 16, 32, 64, 128, 256, 512; 0 free
    std::int16_t contextOldest = 0, contextBase = 0, contextCurrent = 0, contextNewest = 0;
    std::array<BlockHandle, kContextSlots> contextHandles{};
    BlockHandle workingHandle = platform::kNullBlock;
    std::array<ScoreContext*, kContextSlots> contexts{};
    ScoreContext* working = nullptr;
    std::array<std::string, kContextSlots> contextSnapshotPaths;
    std::int16_t tempOldest = 0, tempCurrent = 0, tempNewest = 0;
    std::array<std::string, kTempFiles> undoTempPaths;
    std::int16_t cursorOldest = 0, cursorCurrent = 0, cursorNewest = 0;
    std::array<std::array<ScoreCursor, kRowCount>, kCursorStates> cursorStates{};
    std::int16_t snapshotOldest = 0, snapshotCurrent = 0, snapshotNewest = 0;
    std::array<BlockHandle, kStaffSnapshots> snapshotHandles{};
    std::array<std::int16_t, kStaffSnapshots> snapshotSlots{};  // context slot, -1 none
    std::array<ScoreCursor, kStaffSnapshots> snapshotRows{};
    std::uint16_t teardownFlags = 0;
};

// Allocation. Each failure shows the memory message (string 24578) and answers null; the
// structure it was meant for is unchanged.
ScoreHeader* AllocScoreHeader();         // locked for its whole life; resets the working resolution
BlockHandle AllocScoreContext();         // a zeroed context, not locked
std::uint8_t* LockScoreBlock(BlockHandle h);
BlockHandle AllocScorePartBlock();       // 7,570 zeroed bytes, not locked
BlockHandle AllocPageBlock();            // 430
BlockHandle AllocSystemBlock();          // 596
BlockHandle AllocStaffBlock();           // 1,024
// Shows string 24578 with caption 24579 (buttons Yes and No; the answer is not used).
void ReportScoreMemoryFailure();

// Makes a header ready for a new or loaded score: one context in ring slot 1 (undo step 1), its
// four rows at score level with every index -1, voice and channel tables reset. Answers the
// context, or null when it cannot be allocated.
ScoreContext* InitNewScore(ScoreHeader* header);

// The context slot of the ring's current index, the one before it in ring order, and the working
// context of an edit; null for a null header or a free slot.
ScoreContext* CurrentScoreContext(ScoreHeader* header);
ScoreContext* PreviousScoreContext(ScoreHeader* header);
ScoreContext* WorkingScoreContext(ScoreHeader* header);

PartTableRef GetPartTable(ScoreContext& ctx);
StaffSizeTableRef GetStaffSizeTable(ScoreContext& ctx);

// The current score: the one header that store calls without a context work on. The score
// engine sets its own header current before every store call.
ScoreHeader* GetCurrentScoreHeader();
ScoreHeader* SetCurrentScoreHeader(ScoreHeader* header);

// The working resolution of the score and of recognition: dots per inch, RecordHalfWidth
// (dpi >> 6: the half-width of a new record's box and the tolerance of seeks by x) and the large
// unit of recognition (dpi / 6). A new header resets them to 300, 4 and 50.
int PageDpi();
int RecordHalfWidth();
int UnitLarge();
void SetWorkingResolution(int dpi);

// Geometry of the page selected last (SelectPage writes width, height and stride; recognition
// writes all five fields for the page it analyses).
struct PageDescriptor {
    std::uint16_t width = 0;       // pixels
    std::uint16_t height = 0;
    std::uint16_t stride = 0;      // bytes per row of a 1-bit image, a multiple of 4
    std::uint32_t imageBytes = 0;  // stride x height
    std::uint16_t polarity = 0;    // 1: a 0 bit is black
};
PageDescriptor& pageDescriptor();

}  // namespace store
