// Edit > Score Header: title, composer, the first score part's name and whether each shows, and
// the title and composer fonts. The change is made in place when the header fits above the first
// system; otherwise through the edit bracket, which reflows the pages to make room.
#include <algorithm>
#include <cstring>

#include "document/score_document.h"
#include "framework/value_dialogs.h"
#include "model/cursor_guards.h"
#include "model/score_model.h"
#include "model/tempo_mark_cursor.h"
#include "platform/check_message_box.h"
#include "platform/text_encoding.h"
#include "store/block_layouts.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/score_levels.h"
#include "store/store_hooks.h"

namespace document {
namespace {

using store::kWalkRow;
constexpr int kShowTitle = 0x01, kShowComposer = 0x02, kShowPartName = 0x04;
constexpr int kTitleHeight = 200, kLineHeight = 100, kGapBelowHeader = 128;
constexpr std::uint8_t kHeaderPlacedBits = 0x0C;  // cleared so the reflow places the header anew
// The hints on moving the header, shown after the header changed while this option bit is set.
constexpr std::uint32_t kOptionHeaderHints = 0x4;
constexpr std::uint32_t kHeaderHintsText = 131;

void copyText(char* field, std::size_t size, const QString& text) {
    const std::string bytes = platform::qStringToCp1252(text);
    std::memset(field, 0, size);
    std::memcpy(field, bytes.data(), std::min(bytes.size(), size - 1));
}

// Writes the choice into a context whose row `row` stands on the first score part.
void storeHeader(store::ScoreContext& ctx, int row, const framework::ScoreHeaderRequest& r) {
    copyText(ctx.title, sizeof ctx.title, r.title);
    copyText(ctx.composer, sizeof ctx.composer, r.composer);
    const store::ScorePartBlockRef part(ctx.rows[row].scorePart);
    if (!part.data()) return;
    part.setHeaderSwitches(std::uint8_t((r.showTitle ? kShowTitle : 0) | (r.showComposer ? kShowComposer : 0) |
                                        (r.showPartName ? kShowPartName : 0)));
    part.setLongName(platform::qStringToCp1252(r.partName.left(framework::ScoreHeaderRequest::kPartNameLength)).c_str());
}

}  // namespace

void CEMFDoc::OnEditScoreHeader() {
    model::ScoreModel* m = m_scoreModel.get();
    store::ScoreContext* ctx = m ? m->GetContext() : nullptr;
    if (!ctx) return;
    framework::ScoreHeaderRequest r;
    {
        model::CursorPositionGuard guard(m, kWalkRow, false);
        if (!m->SelectRowPart(kWalkRow, 0)) return;
        const store::ScorePartBlockRef part(ctx->rows[kWalkRow].scorePart);
        if (!part.data()) return;
        const int bits = part.headerSwitches();
        r.showTitle = bits & kShowTitle;
        r.showComposer = bits & kShowComposer;
        r.showPartName = bits & kShowPartName;
        r.partName = platform::cp1252ToQString(part.longName());
    }
    r.title = platform::cp1252ToQString(m->GetTitle());
    r.composer = platform::cp1252ToQString(m->GetComposer());
    const auto styleBytes = [&](int n) {
        std::array<std::uint8_t, 132> bytes{};
        const model::TextStyle s = m->m_TextStyles.StyleOrDefault(n);
        std::memcpy(bytes.data(), s.bytes().data(), bytes.size());
        return bytes;
    };
    r.titleStyle = styleBytes(model::kTitleStyle);
    r.composerStyle = styleBytes(model::kComposerStyle);
    if (!framework::valueDialogs().askScoreHeader(r)) return;

    if (m->m_TextStyles.GetSize() > model::kComposerStyle) {
        model::TextStyle& title = m->m_TextStyles.ElementAt(model::kTitleStyle);
        model::TextStyle& composer = m->m_TextStyles.ElementAt(model::kComposerStyle);
        std::memcpy(title.bytes().data(), r.titleStyle.data(), r.titleStyle.size());
        std::memcpy(composer.bytes().data(), r.composerStyle.data(), r.composerStyle.size());
    }
    // Edits waiting in controller windows over the staves go into the score before the header
    // changes it, so the version made below holds them.
    if (ControllersOverStaves()) m->CommitControllerEdits(0);

    // The room the header needs, from the new switches and the texts the score has now.
    int needed = 0;
    if (r.showTitle && !m->GetTitle().empty()) needed += kTitleHeight;
    if (r.showComposer && !m->GetComposer().empty()) needed += kLineHeight;
    if (needed > 0) needed += kLineHeight;
    if (ctx->tempo > 0) needed += kLineHeight;

    bool fits = false;
    {
        model::CursorPositionGuard guard(m, kWalkRow, false);
        if (needed > 0 && m->SelectRowPart(kWalkRow, 0) && m->SelectRowPage(kWalkRow, 0) &&
            m->SelectRowSystem(kWalkRow, 0)) {
            const store::SystemBlockRef system = store::CurrentSystemBlock(*ctx, kWalkRow);
            const store::PageFormatRef format = store::EffectivePageFormat(*ctx, kWalkRow);
            fits = system.data() && format.data() &&
                   system.rect().get().top - format.topMargin() - kGapBelowHeader >= needed;
        }
    }
    if (fits) {
        model::CursorPositionGuard guard(m, kWalkRow, false);
        m->SelectRowPart(kWalkRow, 0);
        m->BeginUndoStep(32);
        storeHeader(*ctx, kWalkRow, r);
        m->EndUndoStep(1);
        setModifiedFlag();
        updateAllViews(nullptr, 1);
        platform::ShowHintsWhileOption(kOptionHeaderHints, kHeaderHintsText);
        return;
    }
    model::ScoreEngine engine(m_pHeader.get(), nullptr);
    if (!BeginScoreEdit(&engine)) return;
    store::ScoreContext* working = engine.GetContext();
    if (working && engine.SelectRowPart(kWalkRow, 0)) {
        storeHeader(*working, kWalkRow, r);
        const store::ScorePartBlockRef part(working->rows[kWalkRow].scorePart);
        if (part.data()) part.setFlags(std::uint8_t(part.flags() & ~kHeaderPlacedBits));
    }
    EndScoreEdit(&engine, 1, nullptr);
    platform::ShowHintsWhileOption(kOptionHeaderHints, kHeaderHintsText);
}

}  // namespace document

namespace document {

namespace {
// Playback takes the new tempo at once, also when only the hidden mark's value changed.
void remakeMidi(model::ScoreModel& m) {
    constexpr int kMidiProgressText = 256;
    if (store::ScoreContext* ctx = m.GetContext()) store::storeHooks().CreateMidiOfScore(*ctx, 1, kMidiProgressText);
}
}  // namespace

// Edit > Tempo: the score's tempo in quarter notes per minute, negative while its mark is hidden,
// and the beat unit the mark shows it in.
void CEMFDoc::OnEditTempo() {
    model::ScoreModel* m = m_scoreModel.get();
    store::ScoreContext* ctx = m ? m->GetContext() : nullptr;
    if (!ctx) return;
    framework::TempoRequest r;
    r.unitWord = (ctx->tempoBeatUnit & 0xFF) ? ctx->tempoBeatUnit : 4;
    const int quarterTempo = std::abs(int(ctx->tempo)) > 0 ? std::abs(int(ctx->tempo)) : 120;
    const int duration = model::BeatUnitDuration(r.unitWord);
    r.bpm = duration > 0 ? model::MulDivRound(quarterTempo, model::BeatUnitDuration(4), duration) : quarterTempo;
    r.visibility = ctx->tempo >= 0 ? 1 : 0;
    if (!framework::valueDialogs().askTempo(r)) return;
    int tempo = model::QuarterTempoOf(r.bpm, r.unitWord);
    if (r.visibility == 0) tempo = -tempo;
    storeTempo(tempo, r.unitWord);
}

void CEMFDoc::SetScoreTempo(int quarterBeatsPerMinute) {
    model::ScoreModel* m = m_scoreModel.get();
    store::ScoreContext* ctx = m ? m->GetContext() : nullptr;
    if (!ctx || quarterBeatsPerMinute <= 0) return;
    // A score without a tempo gets a hidden one: playback must not make a mark appear.
    const int tempo = ctx->tempo <= 0 ? -quarterBeatsPerMinute : quarterBeatsPerMinute;
    if (tempo == ctx->tempo) return;
    storeTempo(tempo, (ctx->tempoBeatUnit & 0xFF) ? ctx->tempoBeatUnit : 4);
}

void CEMFDoc::storeTempo(int tempo, int unitWord) {
    model::ScoreModel* m = m_scoreModel.get();
    store::ScoreContext* ctx = m ? m->GetContext() : nullptr;
    if (!ctx) return;
    if (tempo <= 0) {
        // A hidden mark takes no room: stored as it is.
        ctx->tempo = std::int16_t(tempo);
        ctx->tempoBeatUnit = std::int16_t(unitWord);
        setModifiedFlag();
        updateAllViews(nullptr, 1);
        remakeMidi(*m);
        return;
    }
    model::ScoreEngine engine(m_pHeader.get(), nullptr);
    if (!BeginScoreEdit(&engine)) return;
    if (store::ScoreContext* working = engine.GetContext()) {
        working->tempo = std::int16_t(tempo);
        working->tempoBeatUnit = std::int16_t(unitWord);
        const store::ScorePartBlockRef part(working->rows[0].scorePart);
        if (part.data()) part.setFlags(std::uint8_t(part.flags() & ~kHeaderPlacedBits));
    }
    EndScoreEdit(&engine, 1, nullptr);
    remakeMidi(*m);
}

}  // namespace document
