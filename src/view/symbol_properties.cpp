/*
 * Finds the symbol under a click and hands its kind and offset to the installed dialogs. The page
 * point is made relative to the staff origin, and the tag of the record found there is looked up
 * in a fixed table. Without a match, or with no dialogs installed, the click does nothing.
 */
#include "view/symbol_properties.h"

#include "model/score_model.h"
#include "store/record_view.h"
#include "store/score_levels.h"
#include "store/staff_records.h"

namespace view {
namespace {

// Not owned: nothing here deletes it, so the installer must keep the object alive or replace it
// before destroying it.
SymbolPropertyDialogs* g_dialogs = nullptr;
using store::kEditRow;

}  // namespace

SymbolPropertyDialogs* symbolPropertyDialogs() { return g_dialogs; }

// Returns the object it replaces, so that a caller can put it back later. Null uninstalls.
SymbolPropertyDialogs* installSymbolPropertyDialogs(SymbolPropertyDialogs* dialogs) {
    SymbolPropertyDialogs* previous = g_dialogs;
    g_dialogs = dialogs;
    return previous;
}

PropertyKind PropertyKindAtPoint(model::ScoreModel& model, platform::Point p, int* offset) {
    store::ScoreContext* ctx = model.GetContext();
    platform::Point origin;
    if (!ctx) return PropertyKind::kNone;
    model.GetStaffOrigin(origin, kEditRow);
    const std::uint8_t* r = store::FindAnyRecordAtPoint(*ctx, kEditRow, {p.x - origin.x, p.y - origin.y});
    if (!r) return PropertyKind::kNone;
    // Set for whatever record was hit, even if its kind then turns out to be kNone.
    if (offset) *offset = int(r - model.GetRowStaffBlock(kEditRow).record(0));
    using store::tagWord;
    const store::TagWord tag = store::loadTag(r);
    struct Entry {
        store::TagWord tag;
        PropertyKind kind;
    };
    static const Entry kKinds[] = {
        {tagWord("temk"), PropertyKind::kMetronomeMark}, {tagWord("tril"), PropertyKind::kTrill},
        {tagWord("vrte"), PropertyKind::kStem},          {tagWord("stem"), PropertyKind::kStem},
        {tagWord("arpg"), PropertyKind::kArpeggio},      {tagWord("dyna"), PropertyKind::kHairpin},
        {tagWord("cres"), PropertyKind::kTextCrescendo}, {tagWord("acct"), PropertyKind::kAccelerando},
        {tagWord("ritt"), PropertyKind::kRitenuto},      {tagWord("temp"), PropertyKind::kTempoWord},
        {tagWord("dyns"), PropertyKind::kDynamic},       {tagWord("slur"), PropertyKind::kSlur},
        {tagWord("tupl"), PropertyKind::kTuplet},
    };
    for (const Entry& e : kKinds)
        if (e.tag == tag) return e.kind;
    return PropertyKind::kNone;
}

ClickResult ShowSymbolProperties(model::ScoreModel& model, platform::Point p) {
    int offset = -1;
    const PropertyKind kind = PropertyKindAtPoint(model, p, &offset);
    // The kind is tested first because offset may still be -1 when nothing was hit.
    if (kind == PropertyKind::kNone || !g_dialogs) return kClickNothing;
    return g_dialogs->Edit(kind, model, offset);
}

}  // namespace view
