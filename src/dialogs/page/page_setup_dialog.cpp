/*
 * Edits one page format held in dots while showing it in inches. The presenter keeps two copies of
 * the bytes: the input, the baseline for restoring and for keeping the content's size, and the
 * working copy, which every edit changes and clamp() then brings into range. Control events, arrow
 * keys and drags on the preview go to the presenter, after which showValues() copies its state
 * back to the controls. Paging replaces both copies. accept() first takes over text still being
 * typed, then fills the result that RunPageSetupDialog() hands to the caller.
 */
#include "dialogs/page/page_setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <cmath>

#include "dialogs/page/page_preview.h"
#include "model/paper_sizes.h"
#include "model/score_engine.h"

namespace dialogs {
namespace {
using Field = PageSetupPresenter::Field;
constexpr int kPortrait = 1;
constexpr int kLandscape = 2;
// Classes up to this one have a size of their own; the one above it, Custom, keeps whatever size
// the page has.
constexpr int kLastFixedClass = model::kPaperLegal;
// The tolerance of a margin-line hit: an eighth of the page width, so that lines are easy to catch
// on the small preview.
constexpr int kHitDivisor = 8;
}  // namespace

PageSetupPresenter::PageSetupPresenter(const PageFormatBytes& input, bool keepContent)
    : m_input(input), m_keepContent(keepContent) {
    resetFromInput();
}

// The cast drops any fraction of a dot, whereas spinPosition() rounds to the nearest tenth of an
// inch.
int PageSetupPresenter::toDots(double inches) const {
    return int(model::ConvertUnits(inches, model::kUnitInches, model::kUnitDots, resolution()));
}

// One decimal hides small differences: 2480 dots at 300 dpi are 8.267 inches and read "8.3". Text
// that equals this string therefore does not prove that the dots are a round tenth.
QString PageSetupPresenter::text(Field f) const {
    return QString::asprintf("%.1f", model::ConvertUnits(value(f), model::kUnitDots, model::kUnitInches, resolution()));
}

int PageSetupPresenter::spinPosition(Field f) const {
    return int(std::lround(10 * model::ConvertUnits(value(f), model::kUnitDots, model::kUnitInches, resolution())));
}

// The copy comes first because value() and resolution() read the working bytes. Custom stands
// unless a fixed class matches in both width and height. At 300 dpi the tolerance is 15 dots, so
// A4's own 2485 x 3515 or so accepts 2480 x 3508; the lower bound of 1 still allows a dot of
// rounding at very low resolutions.
void PageSetupPresenter::resetFromInput() {
    m_work = m_input;
    m_paperClass = model::kPaperCustom;
    // A page is of a paper class when it is that size to within a twentieth of an inch: an A4 page
    // measured as 210 x 297 mm (2480 x 3508 dots at 300 dpi) is A4, though the class's own size
    // is 8.284 x 11.716 inches.
    const int tolerance = std::max(1, resolution() / 20);
    for (int c = model::kPaperLetter; c <= kLastFixedClass; ++c)
        if (std::abs(model::PaperWidthDots(c, resolution()) - value(kWidth)) <= tolerance &&
            std::abs(model::PaperHeightDots(c, resolution()) - value(kHeight)) <= tolerance) {
            m_paperClass = c;
            break;
        }
}

// The new page also becomes the baseline: Restore returns to it and recentre() measures from it.
// Edits made to the page before are dropped.
void PageSetupPresenter::loadInput(const PageFormatBytes& input) {
    m_input = input;
    resetFromInput();
}

// The order matters: the page size is settled first because it bounds the margins, and left and
// top come before right and bottom, which get only what remains. On a page 1000 wide with left 700
// and right 500, right becomes 300. This also keeps each upper bound at 0 or more, as std::clamp
// needs.
void PageSetupPresenter::clamp() {
    setWord(kWidth, std::clamp(value(kWidth), kMinPage, kMaxPage));
    setWord(kHeight, std::clamp(value(kHeight), kMinPage, kMaxPage));
    const int width = value(kWidth), height = value(kHeight);
    setWord(kLeft, std::clamp(value(kLeft), 0, width));
    setWord(kRight, std::clamp(value(kRight), 0, width - value(kLeft)));
    setWord(kTop, std::clamp(value(kTop), 0, height));
    setWord(kBottom, std::clamp(value(kBottom), 0, height - value(kTop)));
}

// Typing sets just this one length; unlike spin(), it does not move other margins to keep the
// content's size, though clamp() may still cut them.
void PageSetupPresenter::editChanged(Field f, const QString& inches) {
    // What is not a number reads as 0 and is then held by the clamps, as the arrows would.
    bool ok = false;
    const double v = inches.trimmed().toDouble(&ok);
    const double limited = ok && std::isfinite(v) ? std::clamp(v, -1000.0, 1000.0) : 0.0;
    // setWord() narrows to 16 bits, so the limit has to come before it. 200 inches at 300 dpi are
    // 60000 dots, which would wrap to -5536 and end as the smallest page; held at 32767, they end
    // as kMaxPage.
    setWord(f, std::clamp(toDots(limited), -32768, 32767));
    clamp();
}

// Steps from the nearest tenth, not from the exact dots: 2480 dots at 300 dpi is position 83, and
// one step up gives 8.4 inches. A step that would leave the range is ignored. With content kept, a
// new width or height recentres and a new left margin moves the right one; top, bottom and right
// change alone.
void PageSetupPresenter::spin(Field f, int step) {
    const int position = spinPosition(f) + step;
    if (position >= spinMinimum(f) && position <= kSpinMaximum) setWord(f, toDots(position * 0.1));
    clamp();
    if (!m_keepContent) return;
    if (f == kWidth || f == kHeight) {
        recentre();
    } else if (f == kLeft) {
        // The content keeps the input's width: the right margin gives way.
        const int content = inputWord(kWidth) - inputWord(kLeft) - inputWord(kRight);
        // With an input 2550 wide and margins of 300, the content is 1950: left 330 gives right
        // 270. Left 660 would give -60, so right stops at 0 and left goes back to 600.
        int right = value(kWidth) - content - value(kLeft);
        if (right < 0) {
            right = 0;
            setWord(kLeft, std::max(0, value(kWidth) - content));
        }
        setWord(kRight, right);
    }
    // The adjustments above can leave margins that no longer fit, for instance when the page has
    // become narrower than the content.
    clamp();
}

// Works from the input's margins rather than the working ones, so repeated changes do not add up
// rounding, and a return to the input's size brings back its left, right and top margins. Left and
// right margins edited since are overwritten. The bottom margin is not set here; the callers'
// clamp() bounds it.
void PageSetupPresenter::recentre() {
    const int w0 = inputWord(kWidth), h0 = inputWord(kHeight);
    const int l0 = inputWord(kLeft), r0 = inputWord(kRight), t0 = inputWord(kTop);
    const int width = value(kWidth), height = value(kHeight);
    setWord(kLeft, std::max(0, l0 + (width - w0) / 2));
    // A page too short to shift the content up by half the difference keeps the top margin it has.
    const int top = t0 + (height - h0) / 2;
    if (top >= 0) setWord(kTop, top);
    // Right takes the remainder, so an odd difference does not alter the content. From 2550 to
    // 2485 with margins of 300, left becomes 268 and right 267, leaving 1950.
    int right = r0 + l0 + width - w0 - value(kLeft);
    // Uneven margins can use up the right side first. With left 500, right 100 and a page 400
    // narrower, left 300 would need right -100; instead right is 0 and left 200.
    if (right < 0) {
        right = 0;
        setWord(kLeft, std::max(0, r0 + l0 + width - w0));
    }
    setWord(kRight, right);
}

// Sorts the two sides instead of swapping them, so calling it again changes nothing. Any
// orientation word other than landscape counts as portrait.
void PageSetupPresenter::applyOrientation() {
    const int small = std::min(value(kWidth), value(kHeight)), large = std::max(value(kWidth), value(kHeight));
    const bool landscape = orientation() == kLandscape;
    setWord(kWidth, landscape ? large : small);
    setWord(kHeight, landscape ? small : large);
}

// The size must be final before recentre() reads it: first the class's dimensions, then their turn
// to the current orientation. Custom writes no dimensions, but its sides are still put in order.
void PageSetupPresenter::setPaperClass(int paperClass) {
    m_paperClass = std::clamp(paperClass, int(model::kPaperLetter), int(model::kPaperCustom));
    setWord(1, m_paperClass);
    if (m_paperClass <= kLastFixedClass) {
        setWord(kWidth, model::PaperWidthDots(m_paperClass, resolution()));
        setWord(kHeight, model::PaperHeightDots(m_paperClass, resolution()));
    }
    applyOrientation();
    if (m_keepContent) recentre();
    clamp();
}

void PageSetupPresenter::setOrientation(int orientation) {
    // Written first, since applyOrientation() reads this word back.
    setWord(2, orientation == kLandscape ? kLandscape : kPortrait);
    applyOrientation();
    if (m_keepContent) recentre();
    clamp();
}

// Answers at most one vertical and one horizontal line; both together mean a corner. On a page
// 2400 wide the reach is 300 dots, in height as well, so a left margin of 300 is caught from x 0
// to 600. Where two opposite lines are both in reach, left and top win.
int PageSetupPresenter::hitTest(platform::Point p) const {
    const int width = value(kWidth), height = value(kHeight);
    const int t = width / kHitDivisor;
    const int left = value(kLeft), right = width - value(kRight);
    const int top = value(kTop), bottom = height - value(kBottom);
    const auto near = [t](int a, int b) { return std::abs(a - b) <= t; };
    int flags = 0;
    // A line is caught only along the content's extent, plus the reach at both ends, not over the
    // whole sheet.
    if (p.y >= top - t && p.y <= bottom + t) {
        if (near(p.x, left)) flags |= kLeftLine;
        else if (near(p.x, right)) flags |= kRightLine;
    }
    if (p.x >= left - t && p.x <= right + t) {
        if (near(p.y, top)) flags |= kTopLine;
        else if (near(p.y, bottom)) flags |= kBottomLine;
    }
    return flags;
}

// Right and bottom are stored as distances from the far edge: x 2250 on a page 2550 wide is a
// right margin of 300. Because clamp() settles left and top first, dragging the left line past the
// right one shrinks the right margin, while the right line stops at the left one.
void PageSetupPresenter::drag(int flags, platform::Point p) {
    if (flags & kTopLine) setWord(kTop, p.y);
    else if (flags & kBottomLine) setWord(kBottom, value(kHeight) - p.y);
    if (flags & kLeftLine) setWord(kLeft, p.x);
    else if (flags & kRightLine) setWord(kRight, value(kWidth) - p.x);
    clamp();
}

platform::Rect PageSetupPresenter::margins() const {
    return {value(kLeft), value(kTop), value(kRight), value(kBottom)};
}

// --- the dialog ---

namespace {
// Opposite corners share a diagonal cursor. hitTest() never sets two opposite lines, so the
// default is reached with no line hit.
Qt::CursorShape cursorFor(int flags) {
    switch (flags) {
    case PageSetupPresenter::kTopLine:
    case PageSetupPresenter::kBottomLine: return Qt::SizeVerCursor;
    case PageSetupPresenter::kLeftLine:
    case PageSetupPresenter::kRightLine: return Qt::SizeHorCursor;
    case PageSetupPresenter::kRightLine | PageSetupPresenter::kBottomLine:
    case PageSetupPresenter::kLeftLine | PageSetupPresenter::kTopLine: return Qt::SizeFDiagCursor;
    case PageSetupPresenter::kTopLine | PageSetupPresenter::kRightLine:
    case PageSetupPresenter::kLeftLine | PageSetupPresenter::kBottomLine: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
    }
}
}  // namespace

// m_result starts as a copy of the request and so carries the pager through the dialog. The
// preview's mouse events are handled here by an event filter.
PageSetupDialog::PageSetupDialog(const PageSetupRequest& request, QWidget* parent)
    : QDialog(parent), m_presenter(request.format, request.keepContent), m_result(request) {
    setWindowTitle(tr("Page Setup"));
    m_preview = new PagePreviewWidget(this);
    m_preview->setMinimumSize(220, 220);
    m_preview->installEventFilter(this);

    m_paper = new QComboBox(this);
    // The order is that of the paper classes: index + 1 is the class passed to setPaperClass().
    m_paper->addItems({tr("Letter (8.5 × 11 in.)"), tr("A4 (210 × 297 mm)"), tr("Legal (8.5 × 14 in.)"), tr("Custom")});
    m_orientation = new QComboBox(this);
    m_orientation->addItems({tr("Portrait"), tr("Landscape")});
    m_scope = new QComboBox(this);
    m_scope->addItems({tr("Score"), tr("Part"), tr("Page")});
    m_indent = new QComboBox(this);
    m_indent->addItem(tr("Do not change"));
    for (int i = 0; i <= 6; ++i) m_indent->addItem(tr("%1 inches").arg(i));
    m_black = new QCheckBox(tr("Print in Black"), this);

    auto* fields = new QGridLayout;
    int row = 0;
    const auto addRow = [&](const QString& label, QWidget* w) {
        auto* l = new QLabel(label, this);
        l->setBuddy(w);
        fields->addWidget(l, row, 0);
        fields->addWidget(w, row++, 1);
    };
    addRow(tr("Type of &Page:"), m_paper);
    addRow(tr("&Orientation:"), m_orientation);
    // Must stay in the order of kFields, which the loop below pairs with these labels by index.
    const QString labels[6] = {tr("Page &Width:"), tr("Page &Height:"), tr("&Top:"), tr("&Bottom:"), tr("&Left:"), tr("&Right:")};
    for (int i = 0; i < 6; ++i) {
        const Field f = PageSetupPresenter::kFields[i];
        auto* edit = new QLineEdit(this);
        edit->setMaximumWidth(70);
        edit->installEventFilter(this);
        m_edits[std::size_t(i)] = edit;
        auto* up = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        auto* down = new QToolButton(this);
        down->setArrowType(Qt::DownArrow);
        for (auto* b : {up, down}) b->setFixedSize(18, 12);
        auto* arrows = new QVBoxLayout;
        arrows->setSpacing(0);
        arrows->addWidget(up);
        arrows->addWidget(down);
        auto* cell = new QHBoxLayout;
        cell->addWidget(edit);
        cell->addLayout(arrows);
        cell->addWidget(new QLabel(tr("in."), this));
        cell->addStretch();
        auto* l = new QLabel(labels[i], this);
        l->setBuddy(edit);
        if (i == 2) fields->addWidget(new QLabel(tr("<b>Margins</b>"), this), row++, 0, 1, 2);
        fields->addWidget(l, row, 0);
        fields->addLayout(cell, row++, 1);
        connect(up, &QToolButton::clicked, this, [this, f] { m_presenter.spin(f, 1), showValues(); });
        connect(down, &QToolButton::clicked, this, [this, f] { m_presenter.spin(f, -1), showValues(); });
        connect(edit, &QLineEdit::editingFinished, this, [this, f, edit] {
            // Disabling a size edit that has the focus makes it lose the focus and report
            // editingFinished from within showValues(); that must not count as input.
            if (m_showing) return;
            m_presenter.editChanged(f, edit->text());
            showValues();
        });
    }
    addRow(tr("&Scope:"), m_scope);
    addRow(tr("&First System Indent:"), m_indent);

    m_back = new QPushButton(tr("Page Back"), this);
    m_forward = new QPushButton(tr("Page Forward"), this);
    auto* restore = new QPushButton(tr("Restore Original Settings"), this);
    auto* pages = new QHBoxLayout;
    pages->addWidget(m_back);
    pages->addWidget(m_forward);

    auto* left = new QVBoxLayout;
    left->addWidget(m_preview, 1);
    left->addLayout(pages);
    left->addWidget(m_black);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addWidget(restore);
    right->addStretch();
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(right);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* column = new QVBoxLayout(this);
    column->addLayout(body);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // activated comes only from the user's choice, so the setCurrentIndex() calls in showValues()
    // do not lead back here.
    connect(m_paper, &QComboBox::activated, this, [this](int i) { m_presenter.setPaperClass(i + 1), showValues(); });
    connect(m_orientation, &QComboBox::activated, this, [this](int i) { m_presenter.setOrientation(i + 1), showValues(); });
    connect(restore, &QPushButton::clicked, this, [this] { m_presenter.resetFromInput(), showValues(); });
    connect(m_back, &QPushButton::clicked, this, [this] { page(false); });
    connect(m_forward, &QPushButton::clicked, this, [this] { page(true); });

    // A negative scope disables the list and is clamped to entry 0, which accept() then answers.
    m_scope->setEnabled(request.scope >= 0);
    m_scope->setCurrentIndex(std::clamp(request.scope, 0, 2));
    m_indent->setCurrentIndex(std::clamp(request.indent, 0, m_indent->count() - 1));
    m_black->setChecked(request.printInBlack);
    const bool paging = request.pager != nullptr;
    m_back->setVisible(paging);
    m_forward->setVisible(paging);
    m_black->setVisible(paging);
    // Comes last, as it touches the controls created above.
    showValues();
}

QLineEdit* PageSetupDialog::edit(PageSetupPresenter::Field f) const {
    for (int i = 0; i < 6; ++i)
        if (PageSetupPresenter::kFields[i] == f) return m_edits[std::size_t(i)];
    return nullptr;
}

// Refreshes everything, because one edit can change other fields through the clamps and
// recentring.
void PageSetupDialog::showValues() {
    m_showing = true;
    for (int i = 0; i < 6; ++i) {
        const Field f = PageSetupPresenter::kFields[i];
        QLineEdit* e = m_edits[std::size_t(i)];
        // Setting only text that differs leaves the cursor and selection of an untouched edit
        // alone.
        if (e->text() != m_presenter.text(f)) e->setText(m_presenter.text(f));
        if (f == PageSetupPresenter::kWidth || f == PageSetupPresenter::kHeight) e->setEnabled(m_presenter.customSize());
    }
    m_paper->setCurrentIndex(m_presenter.paperClass() - 1);
    m_orientation->setCurrentIndex(m_presenter.orientation() == kLandscape ? 1 : 0);
    if (m_result.pager) {
        m_back->setEnabled(m_result.pager->canGoBack());
        m_forward->setEnabled(m_result.pager->canGoForward());
    }
    m_preview->setPage(m_presenter.value(PageSetupPresenter::kWidth), m_presenter.value(PageSetupPresenter::kHeight),
                       m_presenter.margins());
    m_showing = false;
}

void PageSetupDialog::page(bool forward) {
    if (!m_result.pager) return;
    PageFormatBytes format{};
    // The pager can fail to deliver a format; the present one then stays, but the buttons are
    // refreshed either way.
    if (forward ? m_result.pager->goForward(format) : m_result.pager->goBack(format)) m_presenter.loadInput(format);
    showValues();
}

bool PageSetupDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_preview) {
        // The arrow keys in an edit step it as its arrows do.
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Other keys give step 0, which skips the loop and leaves the event to the edit.
            const int step = key->key() == Qt::Key_Up ? 1 : key->key() == Qt::Key_Down ? -1 : 0;
            for (int i = 0; step && i < 6; ++i)
                if (watched == m_edits[std::size_t(i)]) {
                    // Takes the typed text first, so that the step starts from what the user sees.
                    m_presenter.editChanged(PageSetupPresenter::kFields[i], m_edits[std::size_t(i)]->text());
                    m_presenter.spin(PageSetupPresenter::kFields[i], step);
                    showValues();
                    return true;
                }
        }
        return QDialog::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        const QPoint at = m->position().toPoint();
        const platform::Point p = m_preview->clientToPage(at.x(), at.y());
        // The lines caught at the press stay the ones dragged, and positions off the preview are
        // ignored until the mouse returns.
        if (m_dragging) {
            if (m_preview->inside(at)) {
                m_presenter.drag(m_dragFlags, p);
                showValues();
            }
        } else {
            // Remembered for the press, which does no hit test of its own.
            m_dragFlags = m_preview->inside(at) ? m_presenter.hitTest(p) : 0;
            m_preview->setCursor(cursorFor(m_dragFlags));
        }
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton && m_dragFlags) {
            m_dragging = true;
            // The grab delivers the release even when the button is let go outside the preview.
            m_preview->grabMouse();
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m_dragging) {
            m_dragging = false;
            m_preview->releaseMouse();
        }
        // Outside, no further move would clear the lines last hit, so they are cleared here.
        if (!m_preview->inside(m->position().toPoint())) {
            m_dragFlags = 0;
            m_preview->setCursor(Qt::ArrowCursor);
        }
        return true;
    }
    default: return QDialog::eventFilter(watched, event);
    }
}

void PageSetupDialog::accept() {
    // A value typed and not yet left is taken as the edit stands.
    for (int i = 0; i < 6; ++i) {
        const Field f = PageSetupPresenter::kFields[i];
        // Only text that differs is parsed: an untouched "8.3" standing for 2480 dots would
        // otherwise become about 2490.
        if (m_edits[std::size_t(i)]->text() != m_presenter.text(f)) m_presenter.editChanged(f, m_edits[std::size_t(i)]->text());
    }
    m_result.format = m_presenter.working();
    m_result.scope = m_scope->currentIndex();
    m_result.indent = m_indent->currentIndex();
    m_result.printInBlack = m_black->isChecked();
    QDialog::accept();
}

// On Cancel the request stays as it was, but pages already turned through the pager are not turned
// back.
bool RunPageSetupDialog(PageSetupRequest& request, QWidget* parent) {
    PageSetupDialog dialog(request, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    const PageSetupRequest& r = dialog.result();
    request.format = r.format;
    request.scope = r.scope;
    request.indent = r.indent;
    request.printInBlack = r.printInBlack;
    return true;
}

}  // namespace dialogs
