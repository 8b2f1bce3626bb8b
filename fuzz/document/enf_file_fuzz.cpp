// An ENF file as anyone may hand it to the program: the reader must refuse what does not hold a
// whole score, never write outside a block or table, and a score it accepts must consist of
// valid staff blocks and write back as a file that reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <unordered_set>

#include "document/enf/enf_score.h"
#include "platform/memory_blocks.h"
#include "platform/services.h"
#include "store/score_tree.h"
#include "store/stream_validator.h"

using namespace document::enf;

namespace {

// Questions are answered without a word: go on past records of unknown kinds.
class QuietBoxes final : public platform::MessageBoxes {
public:
    int show(const platform::MessageBoxRequest&) override { return platform::kIdYes; }
};

// A score header kept for every run (making one costs more than most reads): each run reads
// into a new context, which it frees again.
struct Score {
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = nullptr;

    store::ScoreContext& fresh() {
        ctx = store::InitNewScore(header);
        if (!ctx) std::abort();
        return *ctx;
    }
    void release() {
        std::unordered_set<platform::BlockHandle> staves;
        store::FreeScoreTree(*ctx, staves);
        for (platform::BlockHandle h : staves) platform::freeBlock(h);
        platform::freeBlock(ctx->tempoBlock);
        const platform::BlockHandle own = header->contextHandles[1];
        platform::unlockBlock(own);
        platform::freeBlock(own);
        header->contextHandles[1] = platform::kNullBlock;
        header->contexts[1] = nullptr;
    }
};

void checkBlocks(store::ScoreContext& ctx) {
    store::forEachStaffBlock(ctx, [](const store::StaffPlace& place) {
        platform::BlockLock block(place.handle);
        const std::size_t size = store::StaffBlockRef(block.data()).allocatedSize();
        if (size > block.size() || !store::validateStaffBlock({block.data(), size})) std::abort();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QuietBoxes boxes;
    static Score score, again;
    platform::installMessageBoxes(&boxes);
    const EnfReadResult read = readEnf({data, size}, score.fresh(), {});
    if (read) {
        checkBlocks(*score.ctx);
        EnfOutput out;
        if (!writeEnf(*score.ctx, read.tables, out)) std::abort();
        if (!readEnf(out.data(), again.fresh(), {})) std::abort();
        checkBlocks(*again.ctx);
        again.release();
    }
    score.release();
    return 0;
}
