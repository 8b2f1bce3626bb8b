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
#include "score_checks.h"

using namespace document::enf;

namespace {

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


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::QuietBoxes boxes;
    static Score score, again;
    platform::installMessageBoxes(&boxes);
    const EnfReadResult read = readEnf({data, size}, score.fresh(), {});
    if (read) {
        fuzz::checkStaffBlocks(*score.ctx);
        EnfOutput out;
        if (!writeEnf(*score.ctx, read.tables, out)) std::abort();
        if (!readEnf(out.data(), again.fresh(), {})) std::abort();
        fuzz::checkStaffBlocks(*again.ctx);
        again.release();
    }
    score.release();
    return 0;
}
