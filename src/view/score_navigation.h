// Go To and Set Play Range of the score view, and the page arithmetic they share: the view numbers
// pages over all score parts, the score counts them per part.
#pragma once

namespace framework {
class CommandMap;
}
namespace model {
class ScoreModel;
}

namespace view {

class CEMFView;

enum : int { kCmdGoTo = 32876, kCmdSetPlayRange = 32881 };

struct PagePlace {
    int part = -1;  // -1: no such page
    int page = -1;
};

// The score part and its page of a page number over all parts (1-based).
PagePlace PlaceOfPage(model::ScoreModel& model, int number);
// The number over all parts of a part's page (both 0-based), 0 when there is none.
int PageNumberOf(model::ScoreModel& model, int part, int page);
// The page number over all parts that holds the part's measure (an absolute bar-line number); a
// measure past the part's last gives its last page, and 0 means the part has no such page.
int PageOfMeasure(model::ScoreModel& model, int part, int measure);

// The view's play range in absolute measures; 0, 0 is the whole piece.
struct ViewPlayRange {
    int first = 0;
    int last = 0;
};

void GoToFromView(CEMFView& view);
void SetPlayRangeFromView(CEMFView& view);

void InstallNavigationCommands(CEMFView& view, framework::CommandMap& commands);

}  // namespace view
