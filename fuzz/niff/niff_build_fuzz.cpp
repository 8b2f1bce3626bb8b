// NIFF files from other programs reach the whole import: any bytes must end in a message or a
// score built through the store, never a read outside the buffer or a store left inconsistent.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/score_model.h"
#include "niff/niff_importer.h"
#include "store/score_header.h"
#include "store/score_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    store::ScoreHeader* header = store::AllocScoreHeader();
    if (!header) return 0;
    if (store::ScoreContext* ctx = store::InitNewScore(header)) {
        model::ScoreModel score(header, ctx);
        niff::CNiffImporter importer(score);
        const int built = importer.ImportNiffBytes(std::vector<std::uint8_t>(data, data + size), "fuzz.nif");
        // A refusal always says why.
        if (!built && importer.message().empty()) __builtin_trap();
    }
    store::DestroyScoreHeader(header);
    return 0;
}
