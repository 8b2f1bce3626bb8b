/*
 * Shows the console's strips as rows of widgets on one content widget that is moved about inside a
 * scroll area. The model owns the strips and reports insertions, removals and rebuilds through
 * callbacks, and the pane keeps one StripRow for each strip in the same order. User input goes
 * from a widget through RouteControl to the model, addressed by the strip's id base plus the
 * control's kind. Changes come back through the strip's onChanged into sync, which sets the
 * widgets with their signals blocked so that nothing is routed twice. The pane also filters events
 * of the content and controls for shortcut keys and dragging.
 */
#include "playback_ui/console/strip_pane.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include "midi/document/mid_doc.h"
#include "midi/ports/port_settings.h"
#include "playback_ui/controls/bitmap_buttons.h"
#include "playback_ui/controls/control_bitmap_cache.h"
#include "playback_ui/controls/control_ids.h"
#include "playback_ui/controls/vl_combo_box.h"
#include "playback_ui/controls/vl_scroll_bar.h"

namespace playback_ui {
namespace {

constexpr int kRowLeft = CConsoleTrackStripDlg::kRowLeft;
constexpr int kCentreSlider = 3;  // the slider channel's inset at both ends

// Each component is clamped on its own, so a light face colour cannot overflow: 250 plus 10 gives
// 255.
QColor adjust(QColor c, int amount) {
    return QColor(std::clamp(c.red() + amount, 0, 255), std::clamp(c.green() + amount, 0, 255),
                  std::clamp(c.blue() + amount, 0, 255));
}

// Red is in bits 16 to 23, green in 8 to 15 and blue in the low byte; anything above is ignored.
QColor rgb(std::uint32_t v) { return QColor(int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)); }

// Paints the bands behind the rows.
class StripContent : public QWidget {
public:
    StripContent(StripPaneModel& model, QWidget* parent) : QWidget(parent), m_model(model) {}
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor face = palette().color(QPalette::Button);
        const QColor bands[2] = {adjust(face, 10), adjust(face, -5)};
        // Each entry is the row at which a band begins, so a band's last row is the one before the
        // next entry, or the model's last row for the final band.
        const std::vector<int> starts = m_model.BandStarts();
        int top = 0;
        for (std::size_t b = 0; b < starts.size(); ++b) {
            const int lastRow = (b + 1 < starts.size() ? starts[b + 1] : m_model.Count()) - 1;
            const int bandBottom = lastRow * CConsoleTrackStripDlg::kPitch + CConsoleTrackStripDlg::kRowHeight;
            int end;
            if (b + 1 < starts.size()) {
                // Two thirds of the way from this band's last row to the next band's first.
                end = (bandBottom + 2 * (starts[b + 1] * CConsoleTrackStripDlg::kPitch)) / 3;
            } else {
                // No next band to share a gap with, so the last one ends a fixed 5 pixels below
                // its row.
                end = bandBottom + 5;
            }
            p.fillRect(QRect(0, top, width(), end - top), bands[b % 2]);
            top = end;
        }
        // The space under the rows continues the alternation of the two colours. Without bands
        // this paints the whole widget in the first colour.
        p.fillRect(QRect(0, top, width(), height() - top), bands[starts.size() % 2]);
    }

private:
    StripPaneModel& m_model;
};

}  // namespace

// The widgets of one strip, created on the content widget at a row.
class StripRow {
public:
    // Builds the controls in column order, then numbers them, fills them from the strip and only
    // then subscribes to its changes. The strip must exist as long as its controls can send input,
    // since the handlers reach it through this row.
    StripRow(CConsoleTrackStrip& strip, StripPaneModel& model, const StripColumns& columns, QWidget* parent, int top,
             QObject* keyFilter)
        : m_strip(strip), m_model(model) {
        const int h = CConsoleTrackStripDlg::kRowHeight;
        // Integer arithmetic: a 26-pixel row gives combo boxes of 20 pixels and bars of 23.
        const int comboHeight = h * 4 / 5;
        const int barHeight = (7 * h + 4) / 8;
        // A control of a fixed width stands in the middle of its column.
        auto cell = [&](int kind, int height) {
            const int w = columns.controlWidth(kind);
            // Half the spare width goes to the left of the control: 18 pixels in a column of 30
            // start 6 pixels in. Height is centred in the row in the same way.
            return QRect(kRowLeft + columns.x(kind) + (columns.width(kind) - w) / 2, top + (h - height) / 2, w, height);
        };
        // The id base is read when the control fires, not when it is connected, so a strip that
        // has moved to another row still routes under its current ids.
        auto route = [this](int kind, int code, int position) {
            m_model.RouteControl(m_strip.IdBase() + kind, code, position);
        };
        auto* number = new QLabel(QString::number(strip.Track()), parent);
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        number->setGeometry(cell(kStripTrackNumber, h - 4).translated(0, 2));
        m_controls[kStripTrackNumber] = number;

        auto* label = new CConsoleValueLabel(parent);
        label->CreateLabel(strip.LabelValue(), rgb(strip.LabelColour()), cell(kStripValueLabel, comboHeight), parent, 0);
        m_controls[kStripValueLabel] = label;
        // No position: the strip asks for the colour.
        QObject::connect(label, &CConsoleValueLabel::clicked, label, [route] { route(kStripValueLabel, 0, -1); });

        // Never shown; it only carries the applied name as its text, which sync keeps up to date.
        auto* hidden = new QLabel(parent);
        hidden->hide();
        m_controls[kStripHiddenName] = hidden;

        auto* edit = new QLineEdit(parent);
        edit->setGeometry(cell(kStripNameEdit, comboHeight));
        edit->setFrame(false);
        // Qt sends editingFinished on Return and on loss of focus, so the name is applied once per
        // edit and not at every key.
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [this, edit] { m_strip.ApplyNameEdit(edit->text().toStdString()); });
        m_controls[kStripNameEdit] = edit;

        auto makeCombo = [&](int kind) {
            auto* combo = new CVLComboBox(parent);
            combo->CreateComboWindow(false, cell(kind, comboHeight), parent, 0);
            combo->show();
            m_controls[static_cast<std::size_t>(kind)] = combo;
            return combo;
        };
        CVLComboBox* channel = makeCombo(kStripChannel);
        // Entry 0 reads " 1", so the list index is the zero-based channel. Both the routed value
        // here and SetCurSel in sync rely on that order.
        for (int c = 1; c <= 16; ++c) channel->AddString(QString::asprintf("%2d", c));
        QObject::connect(channel, &CVLComboBox::selectionChanged, channel,
                         [route](int index) { route(kStripChannel, kNotifySelChange, index); });
        CVLComboBox* port = makeCombo(kStripPort);
        fillPorts(*port);
        // Routes the port number kept as item data, not the index, because ports missing from the
        // output mask leave no gap in the list.
        QObject::connect(port, &CVLComboBox::selectionChanged, port, [route, port](int index) {
            route(kStripPort, kNotifySelChange, static_cast<int>(port->GetItemData(index)));
        });
        auto makeToggle = [&](int kind) {
            const QRect c = cell(kind, h);
            // The largest square that fits the cell, centred in it, so the toggle's bitmaps have
            // equal sides.
            const int side = std::min(c.width(), c.height());
            auto* toggle = new CBitmapToggleButton(parent);
            toggle->setGeometry(QRect(c.left() + (c.width() - side) / 2, c.top() + (c.height() - side) / 2, side, side));
            toggle->SetBitmaps(kBmpLockUp, kBmpLockPressed);
            toggle->SetMaskBitmap(kBmpLockMask);
            // Passes the state the button has after the click, so the model receives the wanted
            // setting and not a request to flip it.
            QObject::connect(toggle, &QAbstractButton::clicked, toggle,
                             [route, kind, toggle] { route(kind, kNotifyClicked, toggle->IsDown() ? 1 : 0); });
            m_controls[static_cast<std::size_t>(kind)] = toggle;
            return toggle;
        };
        makeToggle(kStripLock)->setVisible(strip.LockShown());
        CVLComboBox* instrument = makeCombo(kStripInstrument);
        instrument->SetTextAlign(Qt::AlignLeft | Qt::AlignVCenter);
        QObject::connect(instrument, &CVLComboBox::selectionChanged, instrument,
                         [route](int index) { route(kStripInstrument, kNotifySelChange, index); });
        makeToggle(kStripMute)->show();
        makeToggle(kStripSolo)->show();
        auto makeBar = [&](int kind) {
            auto* bar = new CVLScrollBar(parent);
            const QRect c = cell(kind, barHeight);
            bar->Create(Qt::Horizontal, c, parent, 0);
            bar->SetBitmaps(kBmpSlider, kBmpSliderThumb, kCentreSlider, 0, c.width() - kCentreSlider, c.height(),
                            kBmpSliderMask, kBmpSliderThumbMask, 0, 0);
            // Volume and pan share this range; for pan, position 64 is the centre, which the value
            // label shows as 0.
            bar->SetScrollRange(0, 127, false);
            QObject::connect(bar, &CVLScrollBar::scrolled, bar, [route, kind](int code, int position) { route(kind, code, position); });
            m_controls[static_cast<std::size_t>(kind)] = bar;
        };
        makeBar(kStripVolume);
        auto* volume = new QLabel(parent);
        volume->setGeometry(cell(kStripVolumeValue, h - 6));
        m_controls[kStripVolumeValue] = volume;
        makeBar(kStripPan);
        auto* pan = new QLabel(parent);
        pan->setGeometry(cell(kStripPanValue, h - 6));
        m_controls[kStripPanValue] = pan;
        CVLComboBox* transposition = makeCombo(kStripTransposition);
        // Runs downwards, so index 0 is 24, index 24 is 0 and index 48 is -24. The value itself is
        // kept as item data, and sync computes the index as 24 minus the transposition.
        for (int t = 24; t >= -24; --t) transposition->SetItemData(transposition->AddString(QString::number(t)), t);
        QObject::connect(transposition, &CVLComboBox::selectionChanged, transposition, [route, transposition](int index) {
            route(kStripTransposition, kNotifySelChange, static_cast<int>(transposition->GetItemData(index)));
        });
        for (QWidget* w : m_controls)
            if (w) {
                // Keys go to the control with the focus, so the pane has to filter every control
                // to see Escape and Space.
                w->installEventFilter(keyFilter);
                // Qt keeps a new child of a visible parent hidden until it is shown. The hidden
                // name must stay so, and the lock's visibility was already decided by LockShown.
                if (w->isHidden() && w != hidden && w != m_controls[kStripLock]) w->show();
            }
        renumber();
        sync(kStripValueLabel, kStripTransposition);
        // Set last, so that no change can reach sync while controls are still missing.
        strip.onChanged = [this](int first, int last) { sync(first, last); };
    }

    // The strip may already be gone (a rebuild drops the strips first), so it is not touched.
    ~StripRow() {
        // The widgets are the content widget's children and would otherwise stay on screen.
        // Deleting one also drops its connections, so no handler is left pointing at this row.
        for (QWidget* w : m_controls) delete w;
    }

    // Shifts the existing widgets instead of building them again, which keeps their focus and any
    // text being typed.
    void moveBy(int dy) {
        for (QWidget* w : m_controls)
            if (w) w->move(w->pos() + QPoint(0, dy));
    }

    // Needed whenever the row's position changes, because ids and track number derive from it.
    // Combo boxes take the id through their own setter, the other widgets through setControlId.
    void renumber() {
        for (int k = 0; k < kStripKinds; ++k) {
            QWidget* w = m_controls[static_cast<std::size_t>(k)];
            if (!w) continue;
            if (auto* combo = dynamic_cast<CVLComboBox*>(w)) combo->SetCtrlId(m_strip.IdBase() + k);
            else setControlId(w, m_strip.IdBase() + k);
        }
        static_cast<QLabel*>(m_controls[kStripTrackNumber])->setText(QString::number(m_strip.Track()));
    }

    QWidget* control(int kind) const { return m_controls[static_cast<std::size_t>(kind)]; }

    // Refreshes the kinds first to last, both included, clipped to the valid range. Kind 0 is
    // skipped because the track number is written by renumber.
    void sync(int first, int last) {
        for (int kind = std::max(first, 1); kind <= last && kind < kStripKinds; ++kind) {
            QWidget* w = m_controls[static_cast<std::size_t>(kind)];
            if (!w) continue;
            // Setting a value would otherwise emit the same signal as the user's action and route
            // it back to the model.
            const QSignalBlocker block(w);
            switch (kind) {
                case kStripValueLabel: {
                    auto* label = static_cast<CConsoleValueLabel*>(w);
                    label->SetColor(rgb(m_strip.LabelColour()));
                    label->update();
                    break;
                }
                case kStripHiddenName: static_cast<QLabel*>(w)->setText(QString::fromStdString(m_strip.AppliedName())); break;
                case kStripNameEdit: {
                    auto* edit = static_cast<QLineEdit*>(w);
                    // While the user is typing, the field is left alone so that a refresh does not
                    // overwrite the unfinished name.
                    if (!edit->hasFocus()) edit->setText(QString::fromStdString(m_strip.Name()));
                    break;
                }
                case kStripChannel: static_cast<CVLComboBox*>(w)->SetCurSel(m_strip.Channel()); break;
                case kStripPort: {
                    auto* combo = static_cast<CVLComboBox*>(w);
                    // The port is searched by item data, as the list may skip ports. If it is not
                    // offered, the selection stays as it was.
                    for (int i = 0; i < combo->GetCount(); ++i)
                        if (combo->GetItemData(i) == m_strip.Port()) combo->SetCurSel(i);
                    break;
                }
                case kStripLock: static_cast<CBitmapToggleButton*>(w)->SetDown(m_strip.Locked()); break;
                case kStripInstrument: {
                    auto* combo = static_cast<CVLComboBox*>(w);
                    // The list is refilled only when the strip's names differ from those last
                    // shown, which spares reloading it at each refresh. The selection is set
                    // afterwards, against the current list.
                    if (m_shownNames != m_strip.InstrumentNames()) {
                        m_shownNames = m_strip.InstrumentNames();
                        combo->ResetContent();
                        for (const std::string& name : m_shownNames) combo->AddString(QString::fromStdString(name));
                    }
                    combo->SetCurSel(m_strip.Program());
                    break;
                }
                case kStripMute: static_cast<CBitmapToggleButton*>(w)->SetDown(m_strip.Muted()); break;
                case kStripSolo: static_cast<CBitmapToggleButton*>(w)->SetDown(m_strip.Solo()); break;
                case kStripVolume: static_cast<CVLScrollBar*>(w)->SetScrollPos(m_strip.Volume()); break;
                case kStripVolumeValue: static_cast<QLabel*>(w)->setText(QString::asprintf("%3d", m_strip.Volume())); break;
                case kStripPan: static_cast<CVLScrollBar*>(w)->SetScrollPos(m_strip.Pan()); break;
                // Pan is held as 0 to 127 and shown as -64 to 63.
                case kStripPanValue: static_cast<QLabel*>(w)->setText(QString::number(m_strip.Pan() - 64)); break;
                case kStripTransposition: {
                    auto* combo = static_cast<CVLComboBox*>(w);
                    combo->SetCurSel(24 - m_strip.Transposition());
                    combo->setEnabled(m_strip.TranspositionEnabled());
                    break;
                }
                default: break;
            }
        }
    }

private:
    void fillPorts(CVLComboBox& combo) {
        // The console keeps no document: the ports offered are the current MIDI document's.
        midi::CMidDoc* doc = midi::CurrentMidiDoc();
        // Bit p of the mask stands for port p: a mask of 5 offers ports 0 and 2 as entries 0 and
        // 1. Without a document only port 0 is offered.
        const std::uint32_t mask = doc ? doc->GetOutputMask() : 1;
        const midi::PortSettingsTable& table = midi::portSettingsTable();
        for (int p = 0; p < table.portCount(); ++p) {
            if (!(mask >> p & 1u)) continue;
            QString name = QString::fromStdString(table.row(p).name);
            combo.SetItemData(combo.AddString(name.isEmpty() ? QString::number(p + 1) : name), p);
        }
        // Keeps the list from being empty when the mask matches no port in the table.
        if (combo.GetCount() == 0) combo.SetItemData(combo.AddString(QStringLiteral("1")), 0);
    }

    CConsoleTrackStrip& m_strip;
    StripPaneModel& m_model;
    std::array<QWidget*, kStripKinds> m_controls{};
    // The instrument names now in the combo box, kept so that sync can tell when the strip's list
    // has changed.
    std::vector<std::string> m_shownNames;
};

// Column widths are measured here from the pane's font and the current port and instrument names.
// The callbacks are set before the first Rebuild, which picks up the strips the model already has.
CConsoleTrackStripDlg::CConsoleTrackStripDlg(StripPaneModel& model, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_model(model),
      m_columns(fontMetrics(), StripPortNames(), StripInstrumentNames()),
      m_content(new StripContent(model, viewport())) {
    setFrameShape(QFrame::Box);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Presses on the bare content have no control to handle them; filtering them here lets the
    // pane be dragged by its background.
    m_content->installEventFilter(this);
    m_model.onInserted = [this](int row) { insertRow(row); };
    m_model.onRemoved = [this](int row) { removeRow(row); };
    m_model.onBuilt = [this] { Rebuild(); };
    Rebuild();
}

// The model's callbacks are cleared first, since they hold this pane. The rows then delete their
// widgets while the content widget that parents them still exists.
CConsoleTrackStripDlg::~CConsoleTrackStripDlg() {
    m_model.onInserted = nullptr;
    m_model.onRemoved = nullptr;
    m_model.onBuilt = nullptr;
    m_rows.clear();
}

int CConsoleTrackStripDlg::ContentWidth() const { return kRowLeft + m_columns.rowWidth() + kRowLeft; }

// Null for a row or kind out of range, so callers can probe without checking the count first.
QWidget* CConsoleTrackStripDlg::Control(int row, int kind) const {
    if (row < 0 || row >= RowCount() || kind < 0 || kind >= kStripKinds) return nullptr;
    return m_rows[static_cast<std::size_t>(row)]->control(kind);
}

// Old rows go before new ones are built. Their strips may no longer exist at this point, so
// nothing here may read them through the old rows. Painting is off meanwhile, which avoids showing
// a half-built pane.
void CConsoleTrackStripDlg::Rebuild() {
    m_content->setUpdatesEnabled(false);
    m_rows.clear();
    for (int row = 0; row < m_model.Count(); ++row)
        m_rows.push_back(std::make_unique<StripRow>(m_model.Strip(row), m_model, m_columns, m_content, row * kPitch, this));
    m_content->setUpdatesEnabled(true);
    placeRows();
}

// Called when the model already holds the new strip. The rows from that place on move down and
// take their new ids before the new row is put in: inserting at 1 among three rows shifts old rows
// 1 and 2 to places 2 and 3.
void CConsoleTrackStripDlg::insertRow(int row) {
    m_content->setUpdatesEnabled(false);
    for (std::size_t i = static_cast<std::size_t>(row); i < m_rows.size(); ++i) {
        m_rows[i]->moveBy(kPitch);
        m_rows[i]->renumber();
    }
    m_rows.insert(m_rows.begin() + row,
                  std::make_unique<StripRow>(m_model.Strip(row), m_model, m_columns, m_content, row * kPitch, this));
    m_content->setUpdatesEnabled(true);
    placeRows();
}

// Called after the model has dropped the strip. The row is erased first, so that index row then
// names the one that followed it and the loop covers exactly the rows that must move up.
void CConsoleTrackStripDlg::removeRow(int row) {
    m_content->setUpdatesEnabled(false);
    m_rows.erase(m_rows.begin() + row);
    for (std::size_t i = static_cast<std::size_t>(row); i < m_rows.size(); ++i) {
        m_rows[i]->moveBy(-kPitch);
        m_rows[i]->renumber();
    }
    m_content->setUpdatesEnabled(true);
    placeRows();
}

// The content is never smaller than the viewport, so the background is painted and can be dragged
// even with few rows. Each change of rows or size ends here.
void CConsoleTrackStripDlg::placeRows() {
    m_content->resize(std::max(ContentWidth(), viewport()->width()), std::max(ContentHeight(), viewport()->height()));
    m_content->update();
    updateScrollBars();
    if (onRowsChanged) onRowsChanged();
}

// The range is what does not fit: 500 pixels of content in a 300-pixel viewport scroll from 0 to
// 200, and content that fits gets 0. Qt pulls a position beyond a shrunken range back, which moves
// the content through scrollContentsBy.
void CConsoleTrackStripDlg::updateScrollBars() {
    verticalScrollBar()->setRange(0, std::max(0, ContentHeight() - viewport()->height()));
    verticalScrollBar()->setSingleStep(kPitch);
    verticalScrollBar()->setPageStep(5 * kPitch);
    horizontalScrollBar()->setRange(0, std::max(0, ContentWidth() - viewport()->width()));
    horizontalScrollBar()->setSingleStep(10);
    horizontalScrollBar()->setPageStep(100);
}

// Qt passes the shift of the content, negative when scrolling right or down. Moving the one
// content widget takes all rows along, and listeners get the same dx to follow sideways.
void CConsoleTrackStripDlg::scrollContentsBy(int dx, int dy) {
    m_content->move(m_content->pos() + QPoint(dx, dy));
    if (dx != 0 && onScrolledSideways) onScrolledSideways(dx);
}

void CConsoleTrackStripDlg::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    placeRows();
}

bool CConsoleTrackStripDlg::viewportEvent(QEvent* event) { return QAbstractScrollArea::viewportEvent(event); }

// True means the key is used up. Space starts or stops playing except in a name field, where it is
// text; it is consumed even without a document, so it cannot press a focused button.
bool CConsoleTrackStripDlg::handleKey(QKeyEvent* e, QObject* target) {
    if (e->key() == Qt::Key_Escape) {
        if (onEscape) onEscape();
        return true;
    }
    if (e->key() == Qt::Key_Space && !qobject_cast<QLineEdit*>(target)) {
        if (midi::CMidDoc* doc = midi::CurrentMidiDoc()) doc->TogglePlay(false);
        return true;
    }
    return false;
}

bool CConsoleTrackStripDlg::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: return handleKey(static_cast<QKeyEvent*>(event), watched);
        case QEvent::MouseButtonPress:
            if (watched == m_content && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                m_dragging = true;
                // Global coordinates, because local ones would shift if the window moves under the
                // mouse during the drag.
                m_dragOrigin = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (watched == m_content && m_dragging) {
                const QPoint now = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
                if (onDrag) onDrag(now - m_dragOrigin);
                // The origin follows the mouse, so each call to onDrag gets only the step since
                // the last one: from (100, 50) to (104, 50) it is (4, 0).
                m_dragOrigin = now;
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (watched == m_content && m_dragging) {
                m_dragging = false;
                return true;
            }
            break;
        default: break;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

}  // namespace playback_ui
