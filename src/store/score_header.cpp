/*
 * Creates the root blocks of a score and holds the store's program-wide values. AllocScoreHeader
 * builds a header inside its own locked block; InitNewScore then puts one context in ring slot 1
 * and points the step, temp, cursor and snapshot indexes at entry 1, after which
 * CurrentScoreContext finds it. Allocation and locking report a failure themselves before
 * answering null, so callers only undo what they hold. The current header, the scale and the page
 * geometry are single globals shared by all scores.
 */
#include "store/score_header.h"

#include <new>

#include "platform/messages.h"
#include "store/score_cursor.h"

namespace store {
namespace {

constexpr std::uint32_t kMemoryFailureText = 24578;     // "Can't allocate memory for score header buffer"
constexpr std::uint32_t kMemoryFailureCaption = 24579;  // "MESSAGE"

ScoreHeader* g_currentHeader = nullptr;

// The defaults agree with SetWorkingResolution(300): 300 >> 6 is 4 and 300 / 6 is 50.
struct ScaleValues {
    int dpi = 300;
    int halfWidth = 4;
    int large = 50;
};
ScaleValues g_scale;
PageDescriptor g_page;

BlockHandle allocZeroedBlock(std::size_t size) {
    BlockHandle h = platform::allocBlock(size);
    if (!h) ReportScoreMemoryFailure();
    return h;
}

}  // namespace

void ReportScoreMemoryFailure() {
    platform::showMessageById(kMemoryFailureText, platform::MessageIcon::Error, platform::MessageButtons::YesNo,
                              kMemoryFailureCaption);
}

// A null handle is reported like a failed lock, so callers return early after a failed allocation
// to avoid a second message.
std::uint8_t* LockScoreBlock(BlockHandle h) {
    std::uint8_t* p = h ? platform::lockBlock(h) : nullptr;
    if (!p) ReportScoreMemoryFailure();
    return p;
}

ScoreHeader* AllocScoreHeader() {
    BlockHandle h = allocZeroedBlock(sizeof(ScoreHeader));
    if (!h) return nullptr;
    std::uint8_t* p = LockScoreBlock(h);
    if (!p) {
        platform::freeBlock(h);
        return nullptr;
    }
    // The header holds std::string members, so zeroed bytes are not enough and it must be
    // constructed in place. The lock is kept, which keeps this pointer valid.
    auto* header = new (p) ScoreHeader();
    header->ownHandle = h;
    SetWorkingResolution(300);
    return header;
}

BlockHandle AllocScoreContext() { return allocZeroedBlock(sizeof(ScoreContext)); }
BlockHandle AllocScorePartBlock() { return allocZeroedBlock(ScorePartBlockRef::kSize); }
BlockHandle AllocPageBlock() { return allocZeroedBlock(PageBlockRef::kSize); }
BlockHandle AllocSystemBlock() { return allocZeroedBlock(SystemBlockRef::kSize); }
BlockHandle AllocStaffBlock() { return allocZeroedBlock(StaffBlockRef::kInitialSize); }

// Slot 1 is overwritten without freeing what it held, so the header must not own a context there.
ScoreContext* InitNewScore(ScoreHeader* header) {
    if (!header) return nullptr;
    // These are reset before the allocation, so after a failure the current index names slot 0.
    header->contextOldest = header->contextBase = header->contextCurrent = header->contextNewest = 0;
    BlockHandle h = AllocScoreContext();
    if (!h) return nullptr;
    // A zero-filled block holds a valid ScoreContext (an implicit-lifetime type).
    auto* ctx = reinterpret_cast<ScoreContext*>(LockScoreBlock(h));
    if (!ctx) {
        platform::freeBlock(h);
        return nullptr;
    }
    header->contextHandles[1] = h;
    header->contexts[1] = ctx;
    ctx->owner = header;

    header->currentStep = header->newestStep = 1;
    header->stepKinds[1] = 16;
    header->contextCurrent = header->contextNewest = 1;
    header->tempOldest = 0;
    header->tempCurrent = header->tempNewest = 1;
    header->cursorCurrent = header->cursorNewest = 1;
    header->snapshotCurrent = header->snapshotNewest = 1;
    // Entry 1 holds no staff snapshot. Its slot must be -1, since 0 would name a real context
    // slot.
    header->snapshotHandles[1] = platform::kNullBlock;
    header->snapshotSlots[1] = -1;

    // Zero fill is not enough for the rows: index 0 would mean the first child, and level 0 is no
    // level of the tree.
    for (ScoreCursor& row : ctx->rows) {
        row.level = kLevelScore;
        row.scorePartIndex = row.pageIndex = row.systemIndex = row.staffIndex = -1;
    }
    ctx->tempoBlock = platform::kNullBlock;
    ctx->tempoBlockData = nullptr;
    ctx->tempoBlockSize = 0;
    for (std::uint8_t& v : ctx->portValues) v = 80;
    ctx->portFlag = 0;
    // Port 0 and channel 0 are real, so "no solo" needs a value outside both ranges.
    ctx->soloPort = ctx->soloChannel = 255;
    ctx->rotationPort = ctx->rotationChannel = 0;
    ctx->rotationDirection = 0;
    return ctx;
}

ScoreContext* CurrentScoreContext(ScoreHeader* header) {
    if (!header) return nullptr;
    return header->contexts[std::size_t(header->contextCurrent & 7)];
}

ScoreContext* PreviousScoreContext(ScoreHeader* header) {
    if (!header) return nullptr;
    // Adding 7 steps back one slot modulo 8 without going negative: 3 gives 2, and 0 wraps to 7.
    return header->contexts[std::size_t((header->contextCurrent + 7) & 7)];
}

ScoreContext* WorkingScoreContext(ScoreHeader* header) { return header ? header->working : nullptr; }

PartTableRef GetPartTable(ScoreContext& ctx) { return ctx.partTable(); }
StaffSizeTableRef GetStaffSizeTable(ScoreContext& ctx) { return ctx.staffSizes(); }

ScoreHeader* GetCurrentScoreHeader() { return g_currentHeader; }
ScoreHeader* SetCurrentScoreHeader(ScoreHeader* header) {
    g_currentHeader = header;
    return header;
}

int PageDpi() { return g_scale.dpi; }
int RecordHalfWidth() { return g_scale.halfWidth; }
int UnitLarge() { return g_scale.large; }
// All three values change together so they stay consistent: 600 gives 9 and 100. Below 64 dpi the
// half-width becomes 0.
void SetWorkingResolution(int dpi) {
    g_scale.dpi = dpi;
    g_scale.halfWidth = std::int16_t(dpi >> 6);
    g_scale.large = dpi / 6;
}

// Callers share this one object, so copy any values that must outlast the next SelectPage.
PageDescriptor& pageDescriptor() { return g_page; }

}  // namespace store
