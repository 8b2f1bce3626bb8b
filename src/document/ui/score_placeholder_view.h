// The view of a score pane until the score view takes its place: it shows the score's pages with
// their staff lines, so that a document can be opened, edited through its commands and saved.
#pragma once

#include "document/ui/score_frame.h"
#include "framework/ui/view.h"

namespace document {

class ScorePlaceholderView : public framework::View, public SplitterPane {
    Q_OBJECT
public:
    ScorePlaceholderView();
    int viewKind() const override { return framework::kScoreView; }
    void onDocumentUpdate(framework::DocumentView* sender, int hint, void* object) override;
    void onInitialUpdate() override;
    void setSplitterRow(int row, int rowCount) override;
    int pane() const { return m_pane; }
    int rowCount() const { return m_rowCount; }
    int cursorRow() const override { return m_pane; }
    void setCursorRow(int row) override { m_pane = row; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_pane = 1;
    int m_rowCount = 1;
};

}  // namespace document
