#include "view/voice_pick.h"

#include <algorithm>

#include "model/area_selection.h"
#include "model/column_cursor.h"
#include "model/line_objects.h"
#include "model/score_model.h"
#include "model/stem_voice_commands.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/midi_sync.h"
#include "store/record_groups.h"
#include "store/record_types.h"
#include "store/score_levels.h"
#include "store/spanners.h"
#include "view/click_undo.h"

namespace view {
namespace {

using store::kEditRow;
constexpr int kNoVoice = 4;

bool isTag(store::TagWord t, const char (&name)[5]) { return t == store::tagWord(name); }

// Hairpins, trills and ties or slurs each keep a voice (-1 for every voice).
void setRecordVoice(std::uint8_t* r, int type, int voice) {
    const std::int16_t v = std::int16_t(voice);
    if (type == store::kTypeHairpin) store::HairpinRec(r).setVoice(v);
    else if (type == store::kTypeTrill) store::TrillRec(r).setVoice(v);
    else store::CurveRec(r).setVoice(v);
}

// The spanner at `offset` and its partner in the staff (a tie running on into the next system
// has none here) take the voice (-1 for every voice).
bool setSpannerVoice(model::ScoreModel& model, int offset, int type, int voice, int* partner = nullptr) {
    store::ScoreContext* ctx = model.GetContext();
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    if (!ctx || !b || store::RecordTypeIndex(b.record(offset)) != type) return false;
    setRecordVoice(b.record(offset), type, voice);
    const int pair = store::FindLineSymbolAt(*ctx, {-1, -1, -1, std::int16_t(offset)}, type, 0);
    if (pair > 0) {
        b = model.GetRowStaffBlock(kEditRow);
        for (const int off : {pair & 0xFFFF, (pair >> 16) & 0xFFFF}) {
            setRecordVoice(b.record(off), type, voice);
            if (partner && off != offset) *partner = off;
        }
    }
    return true;
}

// The stem that holds the tie record at `offset` (the stream puts a tie right after its note)
// takes the voice unless it has it already, through the voice change at its middle.
void setTieStemVoice(model::ScoreModel& model, int offset, int voice) {
    const model::CStemCursor cursor(&model, kEditRow, offset);
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    const int stem = cursor.GetOffset();
    if (stem < 1 || !b || !isTag(store::loadTag(b.record(stem)), "stem")) return;
    const store::StemRec r(b.record(stem));
    if ((r.voiceByte() & 0x0F) == voice) return;
    const store::ShortRect box = r.box();
    platform::Point origin;
    model.GetStaffOrigin(origin, kEditRow);
    const std::uint32_t position = model.GetPackedCursorPosition(kEditRow);
    model::SetStemVoiceAtPoint(model, origin.x + (box.left + box.right) / 2, origin.y + (box.top + box.bottom) / 2,
                               voice + 1);
    model.SelectPackedPosition(position, kEditRow);
}

}  // namespace

int PickVoiceOf(const model::ScoreModel& model) {
    return model.m_nVoice >= 1 && model.m_nVoice <= 4 ? model.m_nVoice - 1 : kNoVoice;
}

bool ApplyVoiceAtPoint(model::ScoreModel& model, platform::Point pagePoint, int voice) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx || voice < 0 || voice > kNoVoice) return false;
    const std::uint32_t position = model.GetPackedCursorPosition(kEditRow);
    platform::Point local = pagePoint;
    const int hit = model::RecordAtPoint(model, kEditRow, local);
    if (hit < 0) return false;
    const store::TagWord tag = store::loadTag(model.GetRowStaffBlock(kEditRow).record(hit));
    const int spannerVoice = voice == kNoVoice ? -1 : voice;
    bool done = false;
    MidiSyncOff off;
    UndoStep undo(model, kUndoStaffBlock);
    if (isTag(tag, "all8") || isTag(tag, "cres")) {
        model::CTextLine line(tag, &model, kEditRow, hit);
        done = line.GetSize() > 0 && line.SetVoice(spannerVoice) != 0;
    } else if (isTag(tag, "dyna") || isTag(tag, "tril") || isTag(tag, "slur")) {
        const int type = isTag(tag, "dyna") ? store::kTypeHairpin : isTag(tag, "tril") ? store::kTypeTrill : store::kTypeSlur;
        done = setSpannerVoice(model, hit, type, spannerVoice);
    } else if (isTag(tag, "tieb")) {
        int partner = -1;
        done = setSpannerVoice(model, hit, store::kTypeTie, spannerVoice, &partner);
        if (done && voice != kNoVoice) {
            // The notes it joins are in the voice too.
            setTieStemVoice(model, hit, voice);
            if (partner > 0) setTieStemVoice(model, partner, voice);
        }
    } else if (isTag(tag, "stem") && voice != kNoVoice) {
        // No particular voice leaves a stem as it is.
        done = model::SetStemVoiceAtPoint(model, pagePoint.x, pagePoint.y, voice + 1) != 0;
    }
    undo.close(done ? kClickStaff : kClickNothing);
    model.SelectPackedPosition(position, kEditRow);
    if (done) store::RebuildStaffMidi(*ctx, kEditRow);
    return done;
}

}  // namespace view
