/*
 * Shows and edits five colours held in the program's view settings, for voices or for hidden
 * symbols. The presenter copies the five values out of the settings when it is built, and the
 * dialog's boxes then change that copy alone. Each change goes through the presenter first and
 * then through showSlot, so the boxes are redrawn from what the presenter holds. OK writes the
 * copy back and the command repaints the view; Cancel drops the copy with the dialog.
 */
#include "view/voice_colours_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <algorithm>

#include "framework/command_target.h"
#include "platform/app_settings.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "resources/blobs.h"
#include "view/colour_dialog.h"
#include "view/score_view.h"

namespace view {
namespace {

// Four bytes a voice: voices 1-4 sit at 72, 76, 80 and 84, so the block ends just where the hidden
// notes' block starts at 88.
constexpr int kVoiceColourOffset = 72;   // voices 1-4 of the voice colours
constexpr int kHiddenColourOffset = 88;  // voices 1-4 of hidden notes
constexpr int kAllVoicesOffset = 68;
constexpr int kHiddenGeneralOffset = 60;
// The "other" item comes right after the fixed colours, so it has index 9.
constexpr int kOtherItem = int(VoiceColoursPresenter::kFixedColours.size());
constexpr std::uint32_t kOtherTextId = 24739;
constexpr int kItemHeight = 16;

// Red is in the lowest byte: 0xC080FF gives red 255, green 128, blue 192.
QColor toQColor(std::uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

// The closed box shows its item's icon: a swatch of the colour.
QIcon swatch(std::uint32_t c) {
    QPixmap pixmap(40, 12);
    pixmap.fill(toQColor(c));
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    // A one-pixel outline covers one pixel more than the rectangle's width and height, so the
    // rectangle is shrunk by one to keep the right and bottom edges inside the pixmap.
    p.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

// Swatches in the list and the closed box; the last item reads "Other..." in the open list only.
class SwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        if (option.state & QStyle::State_Selected) p->fillRect(option.rect, option.palette.highlight());
        // Of the 16-pixel row this leaves 11, and the outline adds one, so the swatch is 12 high
        // like the icon in the closed box.
        const QRect swatch = option.rect.adjusted(4, 2, -4, -3);
        if (index.row() == kOtherItem) {
            p->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
            p->drawText(swatch.adjusted(1, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
        } else {
            p->setPen(Qt::black);
            p->setBrush(toQColor(index.data(Qt::UserRole).toUInt()));
            p->drawRect(swatch);
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }
};

platform::EnfViewSettings& settings() { return platform::programSettings().enfView; }

}  // namespace

VoiceColoursPresenter::VoiceColoursPresenter(Kind kind) : m_kind(kind) {
    // offsetOf reads m_kind, which the initialiser list has already set. The mask drops the top
    // byte, which itemOf's comparison and the stored values leave out.
    for (int slot = 0; slot < kSlots; ++slot) m_colours[std::size_t(slot)] = settings().u32(std::size_t(offsetOf(slot))) & 0xFFFFFF;
}

// The last slot lies apart from the run of four. Voice 3 is slot 2, at 72 + 8 = 80 for voices or
// 88 + 8 = 96 for hidden notes.
int VoiceColoursPresenter::offsetOf(int slot) const {
    if (slot == kSlots - 1) return m_kind == Kind::Voices ? kAllVoicesOffset : kHiddenGeneralOffset;
    return (m_kind == Kind::Voices ? kVoiceColourOffset : kHiddenColourOffset) + 4 * slot;
}

// 0xFF0000 gives 3; a colour not in the table, such as 0x123456, gives 9.
int VoiceColoursPresenter::itemOf(std::uint32_t colour) {
    const auto it = std::find(kFixedColours.begin(), kFixedColours.end(), colour & 0xFFFFFF);
    return it == kFixedColours.end() ? kOtherItem : int(it - kFixedColours.begin());
}

void VoiceColoursPresenter::reset() {
    const std::span<const std::uint8_t> defaults = resources::findBlob(platform::EnfViewSettings::kSettingId);
    for (int slot = 0; slot < kSlots; ++slot) {
        const std::size_t at = std::size_t(offsetOf(slot));
        // A slot whose four bytes are not all in the defaults keeps its present colour; this also
        // covers an empty blob.
        if (defaults.size() < at + 4) continue;
        // The bytes are stored lowest first, so FF 80 C0 reads as 0xC080FF; the fourth is left
        // out.
        m_colours[std::size_t(slot)] = std::uint32_t(defaults[at] | defaults[at + 1] << 8 | defaults[at + 2] << 16);
    }
}

void VoiceColoursPresenter::setAll(std::uint32_t colour) { m_colours.fill(colour & 0xFFFFFF); }

// Writes all five slots, changed or not, with a zero top byte. The other kind's offsets are not
// touched.
void VoiceColoursPresenter::store() const {
    for (int slot = 0; slot < kSlots; ++slot) settings().setU32(std::size_t(offsetOf(slot)), m_colours[std::size_t(slot)]);
}

VoiceColoursDialog::VoiceColoursDialog(VoiceColoursPresenter::Kind kind, QWidget* parent)
    : QDialog(parent), m_presenter(kind) {
    const bool voices = kind == VoiceColoursPresenter::Kind::Voices;
    setWindowTitle(voices ? tr("Define Voice Colors") : tr("Define Hidden Symbols Color"));
    auto* grid = new QGridLayout(this);
    auto* group = new QGroupBox(voices ? QString() : tr("Hidden Note Voice Color"), this);
    auto* voiceGrid = new QGridLayout(group);
    for (int slot = 0; slot < VoiceColoursPresenter::kSlots; ++slot) {
        auto* combo = new QComboBox(this);
        // A combo box doesn't take ownership of its delegate, so the combo is made its parent to
        // have it deleted.
        combo->setItemDelegate(new SwatchDelegate(combo));
        for (std::uint32_t c : VoiceColoursPresenter::kFixedColours) {
            combo->addItem(swatch(c), QString());
            combo->setItemData(combo->count() - 1, c, Qt::UserRole);
        }
        // Must be added after the fixed colours, to land at kOtherItem, and before showSlot, which
        // gives it its colour and icon.
        combo->addItem(platform::loadQString(kOtherTextId));
        combo->setIconSize(QSize(40, 12));
        m_combos[std::size_t(slot)] = combo;
        const QString label = slot < 4 ? tr("Voice &%1").arg(slot + 1) : voices ? tr("Voice &All") : tr("&General");
        auto* text = new QLabel(label, this);
        text->setBuddy(combo);
        if (slot < 4) {
            voiceGrid->addWidget(text, slot, 0);
            voiceGrid->addWidget(combo, slot, 1);
        } else {
            grid->addWidget(text, 1, 0);
            grid->addWidget(combo, 1, 1);
        }
        showSlot(slot);
        // The activated signal comes from the user's choice and not from setCurrentIndex, so
        // showSlot can move the selection without calling chosen again.
        connect(combo, &QComboBox::activated, this, [this, slot](int index) { chosen(slot, index); });
    }
    grid->addWidget(group, 0, 0, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* reset = buttons->addButton(tr("&Reset"), QDialogButtonBox::ResetRole);
    grid->addWidget(buttons, 2, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(reset, &QPushButton::clicked, this, &VoiceColoursDialog::resetColours);
}

// The "other" item carries the slot's colour; a fixed colour selects its own item.
void VoiceColoursDialog::showSlot(int slot) {
    QComboBox* combo = m_combos[std::size_t(slot)];
    const std::uint32_t c = m_presenter.colour(slot);
    combo->setItemData(kOtherItem, c, Qt::UserRole);
    combo->setItemIcon(kOtherItem, swatch(c));
    combo->setCurrentIndex(VoiceColoursPresenter::itemOf(c));
}

// For the "other" item, c starts as the slot's present colour, since showSlot put it there.
// Cancelling the colour dialog therefore keeps that colour, and showSlot moves the box back to the
// fixed item if it is one. A picked colour that equals a fixed one, say 0x00C000, likewise selects
// that item, here 2.
void VoiceColoursDialog::chosen(int slot, int index) {
    QComboBox* combo = m_combos[std::size_t(slot)];
    std::uint32_t c = combo->itemData(index, Qt::UserRole).toUInt();
    if (index == kOtherItem)
        if (const std::optional<std::uint32_t> picked = ChooseColour(c, this)) c = *picked;
    m_presenter.setColour(slot, c);
    showSlot(slot);
}

void VoiceColoursDialog::resetColours() {
    // Shift+Ctrl gives every box the first box's other colour.
    const bool all = platform::keyboard().isDown(platform::ModifierKey::Shift) &&
                     platform::keyboard().isDown(platform::ModifierKey::Control) &&
                     platform::beeper().beep(platform::BeepKind::Ok);
    // The first box's "other" item holds voice 1's present colour even when a fixed item is
    // selected.
    if (all) m_presenter.setAll(m_combos[0]->itemData(kOtherItem, Qt::UserRole).toUInt());
    else m_presenter.reset();
    for (int slot = 0; slot < VoiceColoursPresenter::kSlots; ++slot) showSlot(slot);
}

// The store comes before the base call, so the settings are already new when exec returns and the
// view is repainted.
void VoiceColoursDialog::accept() {
    m_presenter.store();
    QDialog::accept();
}

// The handlers keep a plain pointer to the view, so it must outlive them in the command map. Each
// run builds a new dialog, which reads the settings afresh.
void InstallVoiceColourCommands(CEMFView& view, framework::CommandMap& commands) {
    CEMFView* v = &view;
    for (auto [id, kind] : {std::pair{int(kCmdDefineVoiceColours), VoiceColoursPresenter::Kind::Voices},
                            std::pair{int(kCmdDefineHiddenColours), VoiceColoursPresenter::Kind::Hidden}})
        commands.on(id, [v, kind = kind] {
            VoiceColoursDialog dialog(kind, v);
            if (dialog.exec() == QDialog::Accepted) v->update();
        });
}

}  // namespace view
