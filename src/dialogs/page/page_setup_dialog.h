// Page Setup: paper type, orientation, page size and the four margins of one page format, shown in
// inches with one decimal, with a preview whose margin lines can be dragged. The score's Page Setup
// command passes a pager to browse the score's pages and keeps the content's size when the paper
// changes; New Document passes neither. The dialog edits only its own copy; the caller applies it.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "platform/geometry.h"
#include "store/block_layouts.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace dialogs {

class PagePreviewWidget;

using PageFormatBytes = std::array<std::uint8_t, store::PageFormatRef::kSize>;

// The pages of a score as Page Setup browses them: moving loads that page's effective format.
class PageSetupPager {
public:
    virtual ~PageSetupPager() = default;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    // Moves to the previous or next page (across score parts) and answers its page format.
    virtual bool goBack(PageFormatBytes& format) = 0;
    virtual bool goForward(PageFormatBytes& format) = 0;
};

struct PageSetupRequest {
    PageFormatBytes format{};     // in and out
    int scope = 0;                // 0 score, 1 part, 2 page; negative: no choice (answers 0)
    int indent = 0;               // first system indent: 0 do not change, 1..7 zero to six inches
    bool printInBlack = false;
    bool keepContent = false;     // margins follow a change of paper so that the content keeps its size
    PageSetupPager* pager = nullptr;
};

class PageSetupPresenter {
public:
    // The lengths the dialog edits, by their page-format word.
    enum Field { kWidth = 6, kHeight = 7, kTop = 8, kBottom = 9, kLeft = 10, kRight = 11 };
    static constexpr Field kFields[6] = {kWidth, kHeight, kTop, kBottom, kLeft, kRight};
    static constexpr int kMinPage = 128;     // dots; narrower pages are widened to it
    static constexpr int kMaxPage = 16384;   // dots; wider ones are cut to it
    // Margin-line hit flags.
    static constexpr int kBottomLine = 0x01, kRightLine = 0x02, kTopLine = 0x10, kLeftLine = 0x20;

    PageSetupPresenter(const PageFormatBytes& input, bool keepContent);

    const PageFormatBytes& input() const { return m_input; }
    const PageFormatBytes& working() const { return m_work; }
    int value(Field f) const { return word(f); }
    int resolution() const { return word(4); }
    int orientation() const { return word(2); }
    // The paper class the list shows, 1..4.
    int paperClass() const { return m_paperClass; }
    bool customSize() const { return m_paperClass == 4; }
    // "%.1f" inches; the spin position in tenths of an inch; the spin's range.
    QString text(Field f) const;
    int spinPosition(Field f) const;
    static int spinMinimum(Field f) { return f == kWidth || f == kHeight ? 40 : 0; }
    static constexpr int kSpinMaximum = 160;

    // Working := input; the list shows the class whose size matches exactly.
    void resetFromInput();
    // A new input (after browsing to another page), then reset.
    void loadInput(const PageFormatBytes& input);
    void editChanged(Field f, const QString& inches);
    void spin(Field f, int step);
    void setPaperClass(int paperClass);
    void setOrientation(int orientation);
    // Mouse on the preview, in page dots.
    int hitTest(platform::Point p) const;
    void drag(int flags, platform::Point p);
    // The margins as the preview takes them.
    platform::Rect margins() const;

private:
    int word(int i) const { return store::PageFormatRef(const_cast<std::uint8_t*>(m_work.data())).word(i); }
    void setWord(int i, int v) { store::PageFormatRef(m_work.data()).setWord(i, std::int16_t(v)); }
    int inputWord(int i) const { return store::PageFormatRef(const_cast<std::uint8_t*>(m_input.data())).word(i); }
    void clamp();
    void applyOrientation();
    void recentre();
    int toDots(double inches) const;

    PageFormatBytes m_input{};
    PageFormatBytes m_work{};
    bool m_keepContent = false;
    int m_paperClass = 1;
};

class PageSetupDialog : public QDialog {
public:
    explicit PageSetupDialog(const PageSetupRequest& request, QWidget* parent = nullptr);
    const PageSetupPresenter& presenter() const { return m_presenter; }
    PageSetupPresenter& presenter() { return m_presenter; }
    const PageSetupRequest& result() const { return m_result; }

    QLineEdit* edit(PageSetupPresenter::Field f) const;
    QComboBox* paperBox() const { return m_paper; }
    QComboBox* orientationBox() const { return m_orientation; }
    QComboBox* scopeBox() const { return m_scope; }
    QComboBox* indentBox() const { return m_indent; }
    QCheckBox* blackBox() const { return m_black; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* forwardButton() const { return m_forward; }
    PagePreviewWidget* previewWidget() const { return m_preview; }
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showValues();
    void page(bool forward);

    PageSetupPresenter m_presenter;
    PageSetupRequest m_result;
    PagePreviewWidget* m_preview = nullptr;
    std::array<QLineEdit*, 6> m_edits{};
    QComboBox* m_paper = nullptr;
    QComboBox* m_orientation = nullptr;
    QComboBox* m_scope = nullptr;
    QComboBox* m_indent = nullptr;
    QCheckBox* m_black = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_forward = nullptr;
    int m_dragFlags = 0;
    bool m_dragging = false;
    bool m_showing = false;
};

// Runs the dialog; on OK the request holds the edited format, scope, indent and Print in Black.
bool RunPageSetupDialog(PageSetupRequest& request, QWidget* parent);

}  // namespace dialogs
