// ScoreModel::WriteEnf, ReadEnf and CheckEnfVersion: the score document's way to its files.
#include <algorithm>
#include <memory>
#include <utility>

#include "document/enf/enf_document_hooks.h"
#include "document/enf/enf_files.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/services.h"
#include "store/score_cursor.h"
#include "store/score_tree.h"

namespace model {

using namespace document::enf;

namespace {

// Moves the loaded score with its one-version history into the model's header, and the
// header's previous score into `loaded`, which then frees it. Blocks are locked for their whole
// life, so every pointer into them stays valid; only the back links to the header change.
void takeLoadedScore(store::ScoreHeader& target, store::ScoreHeader& loaded) {
    // The header holds the cursor states of the whole history: far too large for the stack.
    const auto previous = std::make_unique<store::ScoreHeader>(std::move(target));
    target = std::move(loaded);
    loaded = std::move(*previous);
    std::swap(target.ownHandle, loaded.ownHandle);
    for (store::ScoreHeader* header : {&target, &loaded}) {
        for (store::ScoreContext* ctx : header->contexts)
            if (ctx) ctx->owner = header;
        if (header->working) header->working->owner = header;
    }
}

// Files before 295: the syllables of every staff are linked again once the hyphen codes moved.
void relinkLyrics(ScoreModel& model, store::ScoreContext& ctx) {
    constexpr int row = store::kWalkRow;
    using store::kSelectNext;
    for (int p = store::SelectScorePart(ctx, row, 0); p; p = store::SelectScorePart(ctx, row, kSelectNext)) {
        for (int g = store::SelectPage(ctx, row, 0); g; g = store::SelectPage(ctx, row, kSelectNext)) {
            for (int s = store::SelectSystem(ctx, row, 0); s; s = store::SelectSystem(ctx, row, kSelectNext)) {
                for (int t = store::SelectStaff(ctx, row, 0); t; t = store::SelectStaff(ctx, row, kSelectNext))
                    enfDocumentHooks().RelinkLyricSyllables(model, row);
                store::DeselectStaff(ctx, row);
            }
            store::DeselectSystem(ctx, row);
        }
        store::DeselectPage(ctx, row);
    }
    store::ResetRowToScore(ctx, row);
}

}  // namespace

int ScoreModel::WriteEnf(const std::filesystem::path& path) {
    store::ScoreContext* ctx = current();
    if (!ctx || ReleaseCursorToLevel(store::kWalkRow, 16) != 16) return 0;
    EnfSideTables side;
    side.textStyles = m_TextStyles;
    side.drumSections = enfDocumentHooks().DrumSections(*this);
    const EnfWriteResult written = saveEnfFile(path, *ctx, side);
    if (!written) {
        reportEnfSaveFailure(path, written);
        return 0;
    }
    return 1;
}

int ScoreModel::ReadEnf(const std::filesystem::path& path) {
    if (!m_pHeader) return 0;
    EnfReadOptions options;
    options.currentStyles = m_TextStyles;
    options.defaults = symbolDefaultsFromSettings(platform::programSettings().enfDocument);
    options.curvePoints = [](int x0, int y0, int x3, int y3, bool below, int c1[2], int c2[2], bool tie) {
        enfDocumentHooks().ComputeCurvePoints(x0, y0, x3, y3, below, c1, c2, tie);
    };
    EnfLoad load = loadEnfFile(path, options);
    store::SetCurrentScoreHeader(m_pHeader);
    if (!load.result) {
        reportEnfReadFailure(path, load.result);
        return 0;
    }

    takeLoadedScore(*m_pHeader, *load.header);
    load.header.reset();
    AttachScoreContext(store::CurrentScoreContext(m_pHeader));
    m_wFileVersion = std::uint16_t(load.result.version);
    m_TextStyles = std::move(load.result.tables.textStyles);
    enfDocumentHooks().SetDrumSections(*this, load.result.tables.drumSections);
    if (m_wFileVersion < 295) relinkLyrics(*this, *m_pContext);
    if (m_pTempoBuffer) m_pTempoBuffer->AttachToScore(this, false);
    m_wNextLineId = std::uint16_t(std::min(load.result.largestLinkId + 1, 0xFFFF));
    return 1;
}

int ScoreModel::CheckEnfVersion() {
    if (isAcceptedEnfVersion(m_wFileVersion)) return 1;
    platform::MessageBoxById(kMsgIncorrectVersion, platform::MessageIcon::Error);
    return 0;
}

}  // namespace model
