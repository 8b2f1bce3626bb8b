// The part navigator under the structure dialogs: six buttons that move cursor row 0 by score
// part, page and system, and the question about unapplied changes before a move.
#pragma once

#include <functional>

namespace model {
class ScoreModel;
}

namespace dialogs {

enum class NavigatorMove { kPrevPart, kPrevPage, kPrevSystem, kNextSystem, kNextPage, kNextPart };

struct NavigatorEnables {
    bool prevPart = false, prevPage = false, prevSystem = false, nextSystem = false, nextPage = false, nextPart = false;
    bool operator==(const NavigatorEnables&) const = default;
};
// p, g, s: the current score part, page and system; P, G, S their counts.
NavigatorEnables NavigatorEnablesAt(int p, int P, int g, int G, int s, int S);

// Answers of the pending-changes question: 0 Apply, 1 Discard, 2 Cancel; the flag is its check box.
using PendingChangesQuestion = std::function<int(bool& dontAskAgain)>;

// Whether a move may go on with unapplied changes (dirty): without asking (option bit 0x1 clear)
// bit 0x8 says whether they are applied; else the user chooses Apply (sets 0x8), Discard (clears
// dirty and 0x8) or Cancel (false). A ticked check box clears bit 0x1.
bool ConfirmPendingChanges(bool& dirty, const std::function<void()>& apply, const PendingChangesQuestion& ask);

class PartNavigator {
public:
    explicit PartNavigator(model::ScoreModel* score) : m_score(score) {}
    // All disabled without a score or when row 0 stands on no system.
    NavigatorEnables enables() const;
    // Moves row 0 (onto the system's first staff); false when the move is not possible.
    bool Move(NavigatorMove move);

private:
    model::ScoreModel* m_score;
};

}  // namespace dialogs
