/*
 * Keeps one current set of layout services and a built-in default to fall back on. Callers reach
 * the set through layoutServices(), and installLayoutServices() swaps the pointer behind it. The
 * default passes its work to the model's own functions: the living-model search, the sign layouts,
 * the text commit and the tie insertion.
 */
#include "model/layout/layout_hooks.h"

#include "model/layout/sign_layout.h"
#include "model/model_registry.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "model/tie_insertion.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"

namespace model {
namespace {
NullLayoutServices g_nullLayout;
LayoutServices* g_layout = &g_nullLayout;
}  // namespace

ScoreModel* NullLayoutServices::FindScoreModel(store::ScoreContext* context) {
    return FindLivingScoreModel(context);
}

int NullLayoutServices::PlaceSignRecord(ScoreModel& model, int kind, int offset, int xOffset, int row) {
    switch (kind) {
        case 0: return LayoutClefRecord(model, offset, xOffset, row);
        case 1: return LayoutKeySignatureRecord(model, offset, xOffset, row);
        case 2: return LayoutTimeSignatureRecord(model, offset, xOffset, row);
        default: return -1;
    }
}

void NullLayoutServices::CommitTextEdit(ScoreModel& model) { model.CommitTextEdit(); }

int NullLayoutServices::InsertTie(ScoreModel& model, NotePositionIterator& first, NotePositionIterator& second,
                                  int direction, int* result) {
    if (result) *result = 0;
    if (first.note <= 0) return -1;
    store::StaffBlockRef b = model.GetRowStaffBlock(store::kEditRow);
    if (!b || !store::streams::tagAt(b, first.note, store::tagWord("not~"))) return -1;
    // A note with any of the upper four tie bits set is refused before the stream is changed.
    if (store::NoteRec(b.record(first.note)).tieBits() & 0xF0) return -1;
    const int side = direction > 0 ? kTieBelow : direction < 0 ? kTieAbove : kTieByPlace;
    if (!InsertTieToNextNote(model, first.note, side, second.note)) return -1;
    // Set before the search below: `result` tells that the tie was inserted, the return value
    // where its begin record lies.
    if (result) *result = 1;
    // The begin record follows the note's group; records were only inserted after the note.
    b = model.GetRowStaffBlock(store::kEditRow);
    for (int off = store::streams::nextRecord(b, first.note); off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = store::loadTag(b.record(off));
        if (t == store::tagWord("tieb")) return off;
        // The next note, stem, column or staff end closes the search, so a "tieb" of a later note
        // is not taken for the new one.
        if (t == store::tagWord("not~") || t == store::tagWord("stem") || t == store::tagWord("send") ||
            store::streams::isColumnTag(t))
            break;
    }
    return -1;
}

LayoutServices& layoutServices() { return *g_layout; }

LayoutServices* installLayoutServices(LayoutServices* services) {
    // The default is reported as null, which can be passed back in to restore it. Installing A and
    // then B answers null, then A.
    LayoutServices* previous = g_layout == &g_nullLayout ? nullptr : g_layout;
    g_layout = services ? services : &g_nullLayout;
    return previous;
}

}  // namespace model
