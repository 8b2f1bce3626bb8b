/*
 * Draws the drum map, passes mouse input to it and wraps it in a dialog. The handlers change the
 * DrumMap and then ask for a repaint; painting itself only reads the map. The dialog edits the
 * widget's own copy of the set, and OK closes it once the set is complete or the user accepts the
 * gaps. The caller's set changes only when it calls CopyDrumKeyMap() afterwards, so after Cancel
 * it must not.
 */
#include "playback_ui/midi_settings/drum_set_dialog.h"

#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/services.h"

namespace playback_ui {
namespace {

constexpr std::uint32_t kIncompleteQuestionId = 125;
const QColor kLinkColour = Qt::black;
const QColor kHighlightColour = QColor(0, 0, 255);

// With a one pixel pen, QPainter::drawRect covers one pixel more than the rectangle's width and
// height, so the frame is shrunk to stay inside the hot spot.
QRect drawnRect(const QRect& r) { return r.adjusted(0, 0, -1, -1); }

}  // namespace

void DrawPercussionStaff(QPainter& painter, QRect picture) {
    painter.save();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    const int bottom = picture.top() + picture.height();
    const int right = picture.left() + picture.width();
    // Must agree with the row middles from DrumMap::build(): with a picture bottom of 388,
    // position 0 lies at 380 and position 1 at 365. Another step here would move the notes off
    // their hot spots.
    auto yOf = [&](int position) { return bottom - 8 - 15 * position; };
    // Lines on the even positions 8..16; ledger lines for the other even positions.
    for (int position = 0; position < midi::kDrumPositions; position += 2) {
        const bool staffLine = position >= 8 && position <= 16;
        painter.drawLine(picture.left() + (staffLine ? 6 : 46), yOf(position), right - 6, yOf(position));
    }
    for (int position = 0; position < midi::kDrumPositions; ++position)
        painter.drawEllipse(QPoint(picture.left() + 100, yOf(position)), 9, 7);
    painter.restore();
}

DrumMapWidget::DrumMapWidget(const midi::DrumKeyMap& set, QWidget* parent) : QWidget(parent), m_map(set) {
    // The hot spots are in fixed control coordinates, so a layout must not stretch the widget.
    setFixedSize(DrumMap::kWidth, DrumMap::kHeight);
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, move events arrive only while a button is held.
    setMouseTracking(false);
}

void DrumMapWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    DrawPercussionStaff(p, DrumMap::pictureRect());
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    p.setFont(font);
    for (const DrumMapItem& item : m_map.names()) {
        const bool lit = m_map.isHighlighted(item);
        p.setPen(lit ? kHighlightColour : Qt::black);
        // Text is aligned to the edge where its link ends: names in the right column have their
        // anchor at x 358, left of their middle, and names in the left column at 102, right of
        // their middle.
        const bool left = item.anchorA.x() < item.rect.center().x();
        p.drawText(item.rect, Qt::AlignVCenter | (left ? Qt::AlignLeft : Qt::AlignRight), m_map.nameText(item.index));
    }
    p.setPen(QPen(kLinkColour, 1));
    for (const DrumMapItem& position : m_map.positions()) {
        const DrumMapItem* name = position.key ? m_map.nameOfKey(position.key) : nullptr;
        if (!name) continue;
        // If source and target are already linked, the black line is left out, because the
        // highlighted one drawn below takes its place.
        if (m_map.dragging() && m_map.isHighlighted(position) && m_map.isHighlighted(*name)) continue;
        const auto [a, b] = position.closestAnchors(*name);
        p.drawLine(a, b);
    }
    if (const DrumMapItem* source = m_map.dragSource()) {
        p.setPen(QPen(kHighlightColour, 1));
        p.setBrush(Qt::NoBrush);
        // The target is null until the mouse is over an item of the other side. Names get no
        // frame, as their text colour already marks them.
        for (const DrumMapItem* item : {source, m_map.dropTarget()})
            if (item && item->side == DrumMapItem::kPosition) p.drawRect(drawnRect(item->rect));
        if (const DrumMapItem* target = m_map.dropTarget()) {
            const auto [a, b] = source->closestAnchors(*target);
            p.drawLine(a, b);
        }
    }
}

void DrumMapWidget::mousePressEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::RightButton) {
        if (m_map.rightClick(at)) update();
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    setFocus();
    if (e->modifiers() & Qt::ShiftModifier) m_map.soundAt(at);
    // This ends an earlier drag even when the press hits nothing, so the repaint is needed in that
    // case too, to remove the old highlight.
    m_map.beginDrag(at);
    update();
}

void DrumMapWidget::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (m_map.trackDrag(at)) update();
    // For a move event button() is NoButton; the held buttons are in buttons().
    if ((e->buttons() & Qt::LeftButton) && (e->modifiers() & Qt::ShiftModifier)) m_map.soundAt(at);
}

void DrumMapWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_map.drop();
    update();
    // Shift may have been let go before the mouse button, so the note is stopped whatever the
    // modifiers are now.
    m_map.silence();
}

// Losing focus cancels the drag without making a link, and stops the note, which could otherwise
// sound on if the release goes elsewhere.
void DrumMapWidget::focusOutEvent(QFocusEvent*) {
    m_map.endDrag();
    m_map.silence();
    update();
}

DrumSetDialog::DrumSetDialog(const midi::DrumKeyMap& set, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Drum Set"));
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    auto* frameLayout = new QVBoxLayout(frame);
    m_map = new DrumMapWidget(set, frame);
    frameLayout->addWidget(m_map);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_default = new QPushButton(QStringLiteral("&Default"), this);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cancel, m_default, ok}) {
        buttons->addStretch();
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* text = new QLabel(
        QStringLiteral("Drag & drop to reconnect. Right click on the linestaff to delete link. Shift+click to sound."),
        this);
    text->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    layout->addWidget(text);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &DrumSetDialog::accept);
    connect(m_default, &QPushButton::clicked, this, [this] {
        // Changes only the dialog's copy, so Cancel still discards it.
        m_map->map().resetToDefault();
        m_map->update();
    });
}

void DrumSetDialog::accept() {
    // The question is asked only when a position has no drum; an answer other than Yes keeps the
    // dialog open with its edits.
    if (!m_map->map().isComplete() &&
        platform::MessageBoxById(kIncompleteQuestionId, platform::MessageIcon::Question,
                                 platform::MessageButtons::YesNo) != platform::kIdYes)
        return;
    QDialog::accept();
}

void CopyDrumKeyMap(const DrumMapWidget& map, midi::DrumKeyMap& destination) { destination = map.map().set(); }

}  // namespace playback_ui
