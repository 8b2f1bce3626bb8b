// Properties mode: a click opens the property dialog of the symbol under the point. Which
// dialog follows from the record's kind; the dialogs themselves, with what they read from and
// write back into the record, come through one interface that the property dialogs fill in.
#pragma once

#include "platform/geometry.h"
#include "view/click_dispatch.h"

namespace model {
class ScoreModel;
}

namespace view {

enum class PropertyKind {
    kNone,
    kMetronomeMark,  // 'temk': the Tempo dialog, as in Change mode
    kTrill,          // 'tril'
    kStem,           // 'vrte', 'stem': the Note Properties dialog
    kArpeggio,       // 'arpg'
    kHairpin,        // 'dyna': two sliders
    kTextCrescendo,  // 'cres'
    kAccelerando,    // 'acct'
    kRitenuto,       // 'ritt'
    kTempoWord,      // 'temp': one slider
    kDynamic,        // 'dyns': one slider
    kSlur,           // 'slur': one slider
    kTuplet,         // 'tupl': the Rhythmic Groups dialog
};

class SymbolPropertyDialogs {
public:
    virtual ~SymbolPropertyDialogs() = default;
    // Shows the dialog of the record at `offset` of row 0's staff and, on OK, writes it back in
    // its own undo step: kClickRecord (one record), kClickWider (every record of the kind) or
    // kClickNothing (Cancel).
    virtual ClickResult Edit(PropertyKind kind, model::ScoreModel& model, int offset) = 0;
};

// The installed dialogs; without them Properties mode changes nothing.
SymbolPropertyDialogs* symbolPropertyDialogs();
SymbolPropertyDialogs* installSymbolPropertyDialogs(SymbolPropertyDialogs* dialogs);

// The kind of the record under the page point on row 0's staff (continuation records skipped)
// and its offset; kNone for a record without properties or no record.
PropertyKind PropertyKindAtPoint(model::ScoreModel& model, platform::Point pagePoint, int* offset);

ClickResult ShowSymbolProperties(model::ScoreModel& model, platform::Point pagePoint);

}  // namespace view
