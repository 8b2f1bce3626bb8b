// Page Setup's page buttons over a score: cursor row 0 moves to the previous or next page, across
// score parts, and the page's effective format is loaded. The caller redraws its views afterwards.
#pragma once

#include <functional>

#include "dialogs/page/page_setup_dialog.h"

namespace model {
class ScoreModel;
}

namespace dialogs {

class ScorePagePager : public PageSetupPager {
public:
    // `moved` runs after each move (the views of the document are redrawn there).
    explicit ScorePagePager(model::ScoreModel& model, std::function<void()> moved = {});
    bool canGoBack() const override;
    bool canGoForward() const override;
    bool goBack(PageFormatBytes& format) override;
    bool goForward(PageFormatBytes& format) override;
    // The format of the page row 0 stands on.
    bool currentFormat(PageFormatBytes& format) const;

private:
    model::ScoreModel& m_model;
    std::function<void()> m_moved;
};

}  // namespace dialogs
