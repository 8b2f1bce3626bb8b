// A record snapshot file as it may be found in the private temporary directory: the parser must
// refuse what is not a snapshot of whole, valid staff blocks, and a snapshot it accepts must load
// into a score of as many staves and leave every block valid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "store/score_cursor.h"
#include "store/score_tree.h"
#include "store/snapshot_files.h"
#include "store/stream_validator.h"

using namespace store;

namespace {

struct TwoStaffScore {
    ScoreHeader* header = AllocScoreHeader();
    ScoreContext* ctx = InitNewScore(header);
    TwoStaffScore() {
        InsertChildBlock(*ctx, kLevelScorePart, 0);
        InsertChildBlock(*ctx, kLevelPage, 0);
        InsertChildBlock(*ctx, kLevelSystem, 0);
        InsertStaff(*ctx, 0, {0, 0, 2000, 100});
        InsertStaff(*ctx, 1, {0, 200, 2000, 300});
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SnapshotImage image;
    if (ParseContextSnapshot(std::vector<std::uint8_t>(data, data + size), image) != SnapshotError::None) return 0;
    static TwoStaffScore score;
    if (image.staves.size() != 2 || PrepareSnapshotLoad(*score.ctx, image) != SnapshotError::None) return 0;
    ApplySnapshot(*score.ctx, image);
    forEachStaffBlock(*score.ctx, [](const StaffPlace& p) {
        platform::BlockLock block(p.handle);
        const std::size_t size = StaffBlockRef(block.data()).allocatedSize();
        if (size > block.size() || !validateStaffBlock({block.data(), size})) std::abort();
    });
    return 0;
}
