// The window of a score document: a child frame of the main window whose client area is a
// splitter of one score pane or, split, two (the page image above the score in the paired mode).
// The frame keeps the two panes of equal height and runs the document's backup timer.
#pragma once

#include <QSplitter>
#include <functional>

#include "framework/ui/child_frame.h"
#include "framework/ui/view.h"

class QTimer;

namespace document {

class CEMFDoc;

// What the splitter tells each of its panes.
class SplitterPane {
public:
    virtual ~SplitterPane() = default;
    // The pane's row (0 or 1) and the number of rows (1 or 2).
    virtual void setSplitterRow(int row, int rowCount) = 0;
    // The cursor row of the pane's page (its pane number).
    virtual int cursorRow() const = 0;
    // Another window of the document gives its single pane the cursor row left free (1 or 2).
    virtual void setCursorRow(int) {}
};

// The height of the upper pane of a split frame `frameHeight` pixels high.
int UpperPaneHeight(int frameHeight, int scrollBarHeight);

class CEMFSplitter : public QSplitter {
    Q_OBJECT
public:
    using ViewFactory = std::function<framework::View*(CEMFDoc&)>;
    // The score view's class, once the score view is built, replaces the stand-in view.
    static void setViewFactory(ViewFactory factory);
    static framework::View* createPaneView(CEMFDoc& doc);

    // `firstPane` is the cursor row of the first pane: 2 in a second window of the document.
    CEMFSplitter(CEMFDoc& doc, framework::View* first, QWidget* parent = nullptr, int firstPane = 1);
    int rowCount() const { return count(); }
    framework::View* paneView(int row) const;
    // Splits into two rows, the new pane above `heightAbove` pixels high. Refused (nothing changes,
    // true) when the page has no image file or the linked MIDI plays.
    bool SplitRow(int heightAbove);
    // A view's request to split (fewer than two rows only).
    void requestSplit(int heightAbove);
    // Removes a pane; the other becomes pane 0 of 1.
    void DeleteView(int row);

private:
    void numberPanes();
    void commitControllerEdits();
    CEMFDoc& m_doc;
    int m_firstPane;
};

class CEMFFrame : public framework::ChildFrame {
    Q_OBJECT
public:
    // Backup check of the document, as often as the view's timer ran: every 30 seconds.
    static constexpr int kAutoSaveIntervalMs = 30'000;
    static constexpr int kOptionsAutoSave = 32893;

    CEMFFrame(QMdiArea* area, CEMFDoc& doc, framework::View* view, int firstPane = 1);
    CEMFSplitter* splitter() const { return m_splitter; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    CEMFSplitter* m_splitter;
    QTimer* m_autoSave;
};

// Window > New Window: a document shows at most two score panes (cursor rows 1 and 2), split in
// one window or one in each of two windows.
bool CanOpenScoreWindow(CEMFDoc& doc);
// Another window on the document whose single pane takes the free cursor row; null when the
// document already has two panes. The caller adopts and shows the frame.
CEMFFrame* OpenScoreWindow(QMdiArea* area, CEMFDoc& doc);

}  // namespace document
