/*
 * Spreads the accidental boxes of one column to the left in list order and writes the resulting
 * distance from the stem into each note record. An optional reordering comes first, then a pass
 * that aligns or shifts each entry against those before it. An entry already passed is final, so
 * the list order decides which accidental gives way.
 */
#include "model/layout/accidental_arrangement.h"

#include <utility>

#include "platform/app_settings.h"
#include "store/byte_fields.h"
#include "store/column_records.h"

namespace model {
namespace {
constexpr std::uint16_t kAlignEqualAccidentals = 0x100;  // option word at byte 44
constexpr int kInterleavedOrder = 3;                      // byte 36 of the document settings
bool meets(const platform::Rect& a, const platform::Rect& b) { return !a.intersected(b).isEmpty(); }
}  // namespace

platform::Rect ArrangeAccidentals(AccidentalList& list, int /*columnLeft*/) {
    const auto& settings = platform::programSettings().enfDocument;
    const bool alignEqual = settings.u16(44) & kAlignEqualAccidentals;
    // Six entries 0 1 2 3 4 5 become 2 1 0 5 4 3.
    if (settings.u8(36) == kInterleavedOrder)
        for (std::size_t i = 2; i < list.size(); i += 3) std::swap(list[i], list[i - 2]);
    for (std::size_t i = 1; i < list.size(); ++i) {
        AccidentalEntry& e = list[i];
        bool aligned = false;
        if (alignEqual) {
            for (std::size_t j = 0; j < i && !aligned; ++j) {
                const AccidentalEntry& o = list[j];
                const store::NoteRec a(o.note), b(e.note);
                if (a.step() == b.step() && a.sharpsAndFlats() == b.sharpsAndFlats()) {
                    e.box.offset(o.box.left - e.box.left, 0);
                    aligned = true;
                }
            }
        }
        if (aligned) continue;
        // Each move goes strictly left, past the box met; i earlier boxes bound the moves.
        for (std::size_t j = 0, moves = 0; j < i && moves <= 4 * i * i; ++j) {
            if (!meets(e.box, list[j].box)) continue;
            // A box at 10..18 that meets one at 12..20 moves by 12 - 18 = -6 to 4..12.
            e.box.offset(list[j].box.left - e.box.right, 0);
            ++moves;
            // The increment wraps this to 0, so the moved box is tested again against the earlier
            // boxes it had already cleared.
            j = std::size_t(-1);
        }
    }
    platform::Rect u;
    for (AccidentalEntry& e : list) {
        store::NoteRec(e.note).setAccidentalOffset(std::int16_t(e.stemX - e.box.left));
        u = u.united(e.box);
    }
    return u;
}

}  // namespace model
