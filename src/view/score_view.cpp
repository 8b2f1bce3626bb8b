/*
 * Shows the pages of a score in a scrolling window and turns mouse, wheel and key input into
 * edits, scrolling and commands. A full document update reads the page sizes, lays the pages out
 * and sets the scroll range; painting then copies from one kept picture per page and first draws
 * the parts marked in m_stale. Clicks are converted from window pixels to page units and go to the
 * mouse controller or a running gesture, whose answer returns through the document as a redraw
 * hint. The same class serves as the image pane of a split window, showing page images instead of
 * the score. The panes of a document pass zoom, page and scroll position to each other, with a
 * test for equal values that ends the exchange.
 */
#include "view/playback_option_commands.h"
#include "view/click_undo.h"
#include "view/voice_colours_dialog.h"
#include "view/score_view.h"
#include "view/edit_mode_commands.h"
#include "view/block_commands.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <tuple>
#include <typeinfo>

#include "document/score_document.h"
#include "framework/shell.h"
#include "model/selected_texts.h"
#include "model/beam_notes.h"
#include "model/draw/page_render.h"
#include "model/draw/symbols.h"
#include "model/model_hooks.h"
#include "model/painter.h"
#include "model/area_selection.h"
#include "model/score_model.h"
#include "model/score_text.h"
#include "midi/objects/name_sets.h"
#include "model/view_services.h"
#include "platform/app_settings.h"
#include "platform/text_encoding.h"
#include "playback_ui/controllers/controller_pane.h"
#include "playback_ui/controllers/score_tempo_buffer.h"
#include "playback_ui/controllers/tempo_score_hooks.h"
#include "playback_ui/midi_settings/auto_drum_track_dialog.h"
#include "view/mode_cursors.h"
#include "view/image_associations.h"
#include "view/marking_editor.h"
#include "view/page_images.h"
#include "view/palette_bars.h"
#include "view/playback_follow.h"
#include "view/score_mouse.h"
#include "view/score_playback_commands.h"
#include "view/score_print_commands.h"
#include "view/score_view_commands.h"
#include "view/selection_tracker.h"
#include "view/symbol_pick.h"
#include "model/stem_voice_commands.h"
#include "view/zoom_steps.h"

namespace view {

namespace {

using model::StemVoiceCommands;

const QColor kWorkspace(0x80, 0x80, 0x80);  // around the pages
const QColor kPaper(Qt::white);
constexpr int kStatusPage = 1, kStatusPointer = 2, kStatusSize = 3, kStatusZoom = 4;
constexpr int kPairedImagePaneHeight = 64;  // pixels of the image pane when a window first splits
constexpr std::size_t kCachedPageImages = 3;

// A colour of the view settings (0x00BBGGRR).
QRgb settingsColour(std::size_t offset) {
    // The lowest byte is red, the reverse of Qt's order, so 0x000000FF becomes pure red.
    const std::uint32_t c = platform::programSettings().enfView.u32(offset);
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
constexpr int kTrillCommand = 16440;  // the palette's Trill

// Reads the byte that SetZoomIndex writes, so a new view opens at the zoom last used. The clamp
// guards against a stored index outside the zoom table.
int storedZoomIndex() {
    const int index = platform::programSettings().imageView.u8(1);
    return clampZoomIndex(index);
}

}  // namespace

// Creates the scroll bars and buttons and registers the view's commands. No score is read here:
// the page layout waits for onInitialUpdate or the first resize. The percentage is held to at
// least 1, so that the zoom ratio cannot become 0.
CEMFView::CEMFView()
    : m_zoomIndex(storedZoomIndex()), m_zoom(std::max(1, zoomPercent(m_zoomIndex)), 100),
      m_hbar(new QScrollBar(Qt::Horizontal, this)), m_vbar(new QScrollBar(Qt::Vertical, this)) {
    // Qt erases no background for this widget, so paintEvent has to cover whatever is exposed,
    // including the corner beside the bars.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(120, 120);
    setMouseTracking(true);  // the editing staff and the note cursor follow the pointer
    m_keyInput = std::make_unique<ScoreKeyInput>(paletteManager());
    // The listener captures this view, so the destructor has to remove it by the token kept here.
    m_paletteListener = paletteManager().AddListener([this](bool chosen) { paletteChanged(chosen); });
    // A dragged thumb is a thumb-track request in units.
    connect(m_hbar, &QScrollBar::valueChanged, this, [this](int v) {
        // syncScrollBars sets the bars from m_scroll. Without this test, the resulting signal
        // would be taken for a drag of the thumb.
        if (m_syncingBars) return;
        platform::Point moved;
        // The code -1 leaves that axis alone; the other axis receives the thumb's new value.
        m_scroll.OnScroll(kThumbTrack, -1, v, 0, &moved);
        scrollContent(moved);
    });
    connect(m_vbar, &QScrollBar::valueChanged, this, [this](int v) {
        if (m_syncingBars) return;
        platform::Point moved;
        m_scroll.OnScroll(-1, kThumbTrack, 0, v, &moved);
        scrollContent(moved);
    });
    static const char* kTips[5] = {"Previous Page", "Next Page", "True Scrolling Off", "Vertical True Scrolling",
                                   "Horizontal True Scrolling"};
    static const char* kFaces[5] = {"\u25B2", "\u25BC", "\u25A1", "\u2195", "\u2194"};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromUtf8(kFaces[i]));
        b->setToolTip(QString::fromLatin1(kTips[i]));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        // The buttons rely on five consecutive command ids in the order of the tips: button 0
        // sends Previous Page and button 4 sends kCmdPreviousPage + 4.
        const int command = kCmdPreviousPage + i;
        connect(b, &QToolButton::clicked, this, [this, command] { onCommand(command); });
        m_buttons[i] = b;
    }
    // Turning the page first stores the text being typed.
    commands().on(kCmdPreviousPage, [this] { finishTypedText(); ShowPage(m_currentPage - 1); },
                  [this](framework::CommandUpdate& u) { u.enable(m_trueScrolling == kPageMode && m_currentPage > 1); });
    commands().on(kCmdNextPage, [this] { finishTypedText(); ShowPage(m_currentPage + 1); }, [this](framework::CommandUpdate& u) {
        u.enable(m_trueScrolling == kPageMode && m_currentPage < PageCount());
    });
    // The mode number is the offset of the command id, so the ids must follow the order of the
    // scrolling modes.
    for (int mode = 0; mode < 3; ++mode)
        // The first switch turns true scrolling off, or on (vertically) when it is off.
        commands().on(kCmdTrueScrollingOff + mode,
                      [this, mode] { SetTrueScrolling(mode == kPageMode && m_trueScrolling == kPageMode ? kVertical : mode); },
                      [this, mode](framework::CommandUpdate& u) {
                          u.enable();
                          u.setRadio(m_trueScrolling == mode);
                      });
    // The zoom commands form one block of ids: the distance from the first is the index into the
    // table of percentages, and the radio mark compares the same way.
    commands().onRange(
        kZoomCommandFirst, kZoomCommandFirst + int(kZoomPercents.size()) - 1,
        [this](int id) { SetZoomIndex(id - kZoomCommandFirst); },
        [this](framework::CommandUpdate& u) {
            u.enable();
            u.setRadio(u.id == kZoomCommandFirst + m_zoomIndex);
        });
    // Stem and voice commands on the selection, each one undo step of the score part.
    const auto stemCommand = [this](int (StemVoiceCommands::*op)()) {
        model::ScoreModel* m = Model();
        if (!m || !m->BeginUndoStep(kUndoScorePart)) return;
        const int changed = (StemVoiceCommands(*m).*op)();
        m->EndUndoStep(changed > 0 ? 1 : 0);
        if (changed > 0 && document()) {
            document()->setModifiedFlag(true);
            document()->updateAllViews(nullptr, 1, nullptr);
        }
    };
    const auto withScore = [this](framework::CommandUpdate& u) { u.enable(Model() != nullptr); };
    commands().on(kCmdFlipStem, [this, stemCommand] {
        model::ScoreModel* m = Model();
        if (m && m->m_nSelectedCount > 0) return stemCommand(&StemVoiceCommands::FlipStems);
        // Without a selection Flip Stem turns the direction of the notes yet to come.
        PaletteManager& palette = paletteManager();
        // The mask names two bits and the value is their complement, so both are inverted: with
        // both clear they become set, and the next use clears them again. Other mode bits stay as
        // they are.
        palette.SetEditMode(edit_mode::kFlipStem | edit_mode::kStemDown,
                            ~palette.EditMode() & (edit_mode::kFlipStem | edit_mode::kStemDown));
        palette.RefreshModeCursor(0);
        showModeCursor();
    }, [](framework::CommandUpdate& u) {
        u.enable();
        u.setCheck(paletteManager().EditMode() & edit_mode::kFlipStem);
    });
    commands().on(kCmdSwapStems, [stemCommand] { stemCommand(&StemVoiceCommands::SwapStems); }, withScore);
    commands().on(kCmdSplitVoices, [stemCommand] { stemCommand(&StemVoiceCommands::SplitVoices); }, withScore);
    commands().on(kCmdDefaultVoices, [stemCommand] { stemCommand(&StemVoiceCommands::SetDefaultVoices); }, withScore);
    // Edit > Special > Vertical Alignment: joins the selected columns, or splits one at its
    // selected stems; the selection is cleared afterwards either way.
    commands().on(kCmdVerticalAlignment, [this] {
        model::ScoreModel* m = Model();
        if (!m || m->m_nSelectedCount <= 0 || !m->BeginUndoStep(kUndoScorePart)) return;
        const int changed = StemVoiceCommands(*m).VerticalAlignment(0);
        // Every successful BeginUndoStep is matched by an EndUndoStep, also when nothing changed.
        // The selection is cleared after the step has ended.
        m->EndUndoStep(changed > 0 ? 1 : 0);
        model::ClearSelection(*m, 0, nullptr);
        if (changed > 0 && document()) document()->setModifiedFlag(true);
        // Redrawn even without a change, because the cleared selection must disappear from the
        // screen.
        if (document()) document()->updateAllViews(nullptr, 1, nullptr);
    }, withScore);
    // Edit > Special > Beam Notes: the selected notes of each staff join into beam groups.
    commands().on(kCmdBeamNotes, [this] {
        model::ScoreModel* m = Model();
        if (!m || !m->BeginUndoStep(kUndoScorePart)) return;
        const int beamed = model::BeamNotes(*m);
        // The step is closed before the views redraw, and a count of 0 ends it as one without a
        // change.
        m->EndUndoStep(beamed > 0 ? 1 : 0);
        if (beamed > 0 && document()) {
            document()->setModifiedFlag(true);
            document()->updateAllViews(nullptr, 1, nullptr);
        }
    }, withScore);
    // Edit > Special > Delete Selected Articulations: the marks of the selected stems go.
    commands().on(
        kCmdDeleteSelectedMarkings,
        [this] {
            model::ScoreModel* m = Model();
            // Null tells the editor that no point was clicked; editAtClick passes the click point
            // instead when a palette marking is to be added.
            if (m && MarkingEditor(*m, paletteManager()).Run(nullptr) && document()) {
                document()->setModifiedFlag(true);
                document()->updateAllViews(nullptr, 1, nullptr);
            }
        },
        [this](framework::CommandUpdate& u) { u.enable(Model() && Model()->m_nSelectedCount > 0); });
    commands().onRange(
        kCmdZoomWindowNone, kCmdZoomWindowToggle, [this](int id) { zoomWindowCommand(id); },
        [](framework::CommandUpdate& u) {
            // The window is a single one shared by the views. None is marked while it is hidden,
            // and a size or tracking option is marked only while it is visible and has that option
            // set.
            CZoomWnd& z = CZoomWnd::instance();
            u.enable();
            if (u.id == kCmdZoomWindowToggle) u.setCheck(z.isVisible());
            else if (u.id == kCmdZoomWindowNone) u.setRadio(!z.isVisible());
            else u.setRadio(z.isVisible() && z.IsOptionSet(CZoomWnd::FindOptionByCommand(u.id)) != 0);
        });
    InstallScorePlaybackCommands(*this, commands());
    InstallScorePrintCommands(*this, commands());
    InstallPreviewModeCommands(*this, commands());
    InstallScoreViewCommands(*this, commands());
    InstallNavigationCommands(*this, commands());
    InstallVoiceColourCommands(*this, commands());
    InstallPlaybackOptionCommands(*this, commands());
    InstallEditModeCommands(*this, commands());
    InstallBlockCommands(*this, commands());
    m_follow = new PlaybackFollow(*this);
    commands().on(kCmdAssociateImages, [this] {
        if (auto* doc = dynamic_cast<document::CEMFDoc*>(document())) RunAssociateImages(*doc);
    }, [this](framework::CommandUpdate& u) { u.enable(Model() != nullptr && associateImagesUi() != nullptr); });
    setMouseTracking(true);
    // The document decides whether a backup is due and whether anything (a long operation, an
    // edit bracket, a drag) must not be interrupted.
    connect(&m_autoSave, &QTimer::timeout, this, [this] {
        if (auto* doc = dynamic_cast<document::CEMFDoc*>(document())) doc->AutoSave();
    });
    // The timer starts with the view and runs on; a tick without a score document does nothing.
    m_autoSave.start(kAutoSaveMs);
}

// Takes this view out of the places that hold a pointer to it: the controller windows, the palette
// listeners and the Zoom Window. The open count is lowered here only when closeFrame has not
// already done it.
CEMFView::~CEMFView() {
    if (model::ScoreModel* m = Model()) playback_ui::ReleaseControllerView(*m, this);
    paletteManager().RemoveListener(m_paletteListener);
    CZoomWnd::instance().RemoveView(this);
    if (m_countedOpen) ScoreViewClosed();
}

// The palettes go with the last score window when it closes, not when the window is deleted:
// a dialog opened meanwhile (Begin Recognition) runs an event loop of its own, which deletes
// nothing closed before it.
void CEMFView::closeFrame() {
    if (m_countedOpen) {
        // Cleared before the call, so the destructor does not count the same window as closed a
        // second time.
        m_countedOpen = false;
        ScoreViewClosed();
    }
    framework::View::closeFrame();
}

// Handles the whole range of Zoom Window commands: None hides it, the toggle hides or shows it,
// and an option command sets its option and then opens the window if it was hidden.
void CEMFView::zoomWindowCommand(int id) {
    CZoomWnd& z = CZoomWnd::instance();
    if (id == kCmdZoomWindowNone || (id == kCmdZoomWindowToggle && z.isVisible())) {
        z.hide();
        return;
    }
    if (id != kCmdZoomWindowToggle) {
        // A negative result means the option was not taken, so nothing opens. A window that is
        // already visible needs no opening either.
        if (z.SetOption(CZoomWnd::FindOptionByCommand(id)) < 0 || z.isVisible()) return;
    }
    z.show();
    // It opens on what the middle of this view shows, before the pointer moves over the view.
    z.BringViewToFront(this);
    const QRect content = ContentRect();
    QPoint pagePoint;
    // The Zoom Window works in page units without zoom. At 50 %, page pixel 100 becomes unit 200.
    if (PageAtClientPoint(content.center(), &pagePoint)) {
        const platform::Point unzoomed = m_zoom.UnscalePoint(pagePoint.x(), pagePoint.y());
        const QPoint centre(unzoomed.x, unzoomed.y);
        z.Refresh(&centre, 0, true);
    } else {
        z.Refresh(nullptr, 0, true);
    }
}

// Moves the Zoom Window to the pointer if its flags include one of the given tracking bits. A
// press passes the click and the move bit together, so either setting is enough; a move passes
// just its own.
void CEMFView::refreshZoomWindow(QPoint client, unsigned trackBit) {
    CZoomWnd& z = CZoomWnd::instance();
    if (!z.isVisible() || !(z.Flags() & trackBit)) return;
    QPoint pagePoint;
    if (!PageAtClientPoint(client, &pagePoint)) return;
    const platform::Point unzoomed = m_zoom.UnscalePoint(pagePoint.x(), pagePoint.y());
    const QPoint centre(unzoomed.x, unzoomed.y);
    z.BringViewToFront(this);
    z.Refresh(&centre, 1, false);
}

// The Zoom Window and the pointer read-out are updated in both kinds of pane; everything after
// that belongs to the score pane. A hand drag comes first, then a running gesture, and hovering
// happens only with no button held.
void CEMFView::mouseMoveEvent(QMouseEvent* e) {
    refreshZoomWindow(e->position().toPoint(), CZoomWnd::kTrackMouse);
    if (QPoint pagePoint; PageAtClientPoint(e->position().toPoint(), &pagePoint)) {
        const platform::Point at = m_zoom.UnscalePoint(pagePoint.x(), pagePoint.y());
        framework::shell().setStatusText(kStatusPointer, QStringLiteral("%1,%2").arg(at.x).arg(at.y));
    }
    if (IsImagePane()) return;
    if (m_handDragging && (e->buttons() & Qt::LeftButton)) {
        // The page follows the hand.
        const QPoint moved = e->position().toPoint() - m_handPress;
        platform::Point scrolled;
        // The distance is measured from the press, not from the last move, so rounding and stops
        // at the edge do not add up. Pressed at scroll position 50 and moved 10 pixels to the
        // right, the page goes to 40.
        m_scroll.ScrollToTruePosition(m_handScroll.x - moved.x(), m_handScroll.y - moved.y(), &scrolled);
        scrollContent(scrolled);
        return;
    }
    if (m_gesture.IsActive()) {
        // A move without the button while a drag runs ends it as a release would.
        gestureAt(e->position().toPoint(), e->buttons() == Qt::NoButton);
        return;
    }
    if (e->buttons() == Qt::NoButton) hoverAt(e->position().toPoint());
}

// Ends a gesture at the release point. The Hand needs a reset of its own, because its cursor
// changed at the press.
void CEMFView::mouseReleaseEvent(QMouseEvent* e) {
    if (m_gesture.IsActive()) gestureAt(e->position().toPoint(), true);
    if (!m_handDragging) return;
    m_handDragging = false;
    paletteManager().RefreshModeCursor(0);
    showModeCursor();
}

// Decides who takes a press: the Hand scrolls, a right press in Properties mode opens the menu,
// and other left or right presses go to editAtClick.
void CEMFView::mousePressEvent(QMouseEvent* e) {
    setFocus();
    refreshZoomWindow(e->position().toPoint(), CZoomWnd::kTrackClicks | CZoomWnd::kTrackMouse);
    const std::uint32_t mode = paletteManager().EditMode();
    if ((mode & edit_mode::kHand) && e->button() == Qt::LeftButton) {
        m_handDragging = true;
        m_handPress = e->position().toPoint();
        // The scroll position at the press is the fixed base from which the whole drag is
        // calculated.
        m_handScroll = m_scroll.GetTrueScrollPosition();
        paletteManager().RefreshModeCursor(1);
        showModeCursor();
        return;
    }
    if ((mode & edit_mode::kProperties) && e->button() == Qt::RightButton) {
        showSystemMenu(e->position().toPoint());
        return;
    }
    // A right press with the Text or Lyric tool acts as a left one; an open text or selected texts
    // are first shown as they stand, so that the press meets what the user sees.
    const int command = paletteManager().GetCurrentCommand();
    // SetStyleOfSelectedTexts is called inside the condition and acts on the score's texts, but
    // only when no text is being typed. repaint draws at once, while update would wait until after
    // the press had been handled.
    if (e->button() == Qt::RightButton && (command == kText || command == kLyric) &&
        (mode & (edit_mode::kInsert | edit_mode::kChange)))
        if (model::ScoreModel* m = Model(); IsTypingText() || (m && model::SetStyleOfSelectedTexts(*m, 0, true)))
            repaint();
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
        editAtClick(e->position().toPoint(), e->button() == Qt::RightButton);
}

// Makes the staff under the pointer the active one before it builds the menu, so that the enabled
// states and the commands refer to the place that was clicked.
void CEMFView::showSystemMenu(QPoint client) {
    platform::Point at;
    if (model::ScoreModel* m = Model(); m && scorePointAt(client, &at))
        ScoreMouseController(*m, paletteManager()).ActivateStaffAtPoint(PageAtClientPoint(client), at);
    QMenu menu(this);
    QMenu* system = menu.addMenu(tr("System"));
    QMenu* staff = menu.addMenu(tr("Staff"));
    QMenu* part = menu.addMenu(tr("Part"));
    // The submenu, the command id and the label of each entry. The labels repeat between the
    // submenus, so the id alone tells Insert Above for a staff from the one for a system.
    const std::tuple<QMenu*, int, const char*> items[] = {
        {system, kCmdSystemInsertAbove, "Insert Above"}, {system, kCmdSystemInsertBelow, "Insert Below"},
        {system, kCmdSystemRemove, "Remove"},
        {staff, 32917, "Insert Above"}, {staff, 32919, "Insert Below"}, {staff, 32921, "Remove"},
        {part, 32828, "Insert Above..."}, {part, 32829, "Insert Below..."}, {part, 32831, "Remove"}};
    for (const auto& [submenu, id, text] : items) {
        QAction* a = submenu->addAction(tr(text));
        // Enabled only where a handler (the view's or the document's) can act.
        framework::CommandUpdate u(id);
        // The view is asked first and the document only if the view has no handler; the triggered
        // action below follows the same order.
        if (!onUpdateCommand(u) && document()) document()->onUpdateCommand(u);
        a->setEnabled(u.enabled);
        connect(a, &QAction::triggered, this, [this, id = id] {
            if (!onCommand(id) && document()) document()->onCommand(id);
        });
    }
    menu.exec(mapToGlobal(client));
}

// A double-click leaves Edit Shape (posted, once the press's own drag is over); in the other
// modes the second click edits again, as a press does.
void CEMFView::mouseDoubleClickEvent(QMouseEvent* e) {
    if ((paletteManager().EditMode() & edit_mode::kEditShape) && e->button() == Qt::LeftButton) {
        QTimer::singleShot(0, this, [this] { onCommand(kCmdEditShapeMode); });
        return;
    }
    mousePressEvent(e);
}

// Converts a window position to page units without zoom and returns the page number, or 0 with
// scorePoint left untouched. A point beside the page is pulled to its edge: on a page 1000 units
// wide, x = 1005 becomes 999.
int CEMFView::scorePointAt(QPoint client, platform::Point* scorePoint) const {
    QPoint pagePoint;
    model::ScoreModel* m = Model();
    const int page = m ? PageAtClientPoint(client, &pagePoint) : 0;
    if (!page) return 0;
    const platform::Rect r = model::draw::ScorePageRect(*m, page, platform::ZoomRatio(1, 1));
    const platform::Point p = m_zoom.UnscalePoint(pagePoint.x(), pagePoint.y());
    *scorePoint = {std::clamp(p.x, 0, std::max(0, r.width() - 1)), std::clamp(p.y, 0, std::max(0, r.height() - 1))};
    return page;
}

// Tries the meanings of a press in a fixed order, and the first that applies ends the method:
// picking a symbol kind, pasting, dragging an object, marking the selected stems, and at last the
// controller's Press, which may start a band, change the zoom or edit the score. Moving a step
// changes which tool wins a click.
void CEMFView::editAtClick(QPoint client, bool rightButton) {
    // Page 0 hides the ledger preview, so it does not stay on the screen during the edit.
    followLedgerPreview(0, {});
    platform::Point at;
    const int page = scorePointAt(client, &at);
    model::ScoreModel* m = Model();
    if (!page || !m) return;
    ScoreMouseController mouse(*m, paletteManager());
    // A negative result means no staff at the point. Picking, pasting and dragging need a staff;
    // the marking and the plain press are still tried without one.
    const bool staffThere = mouse.ActivateStaffAtPoint(page, at) >= 0;
    // Ctrl without Shift picks up the kind of the symbol under the pointer (not while banding).
    const Qt::KeyboardModifiers keys = QGuiApplication::keyboardModifiers();
    if (staffThere && !rightButton && (keys & Qt::ControlModifier) && !(keys & Qt::ShiftModifier) &&
        !(paletteManager().EditMode() & edit_mode::kSelect) && PickSymbolKind(*m, paletteManager(), at)) {
        showModeCursor();
        return;
    }
    // The palette command's click edit from the press to the release point.
    auto insert = [this, page, at, rightButton](const platform::Rect& rect) {
        // The gesture may run this at the release, after editAtClick has returned. It therefore
        // holds copies of the page and the point and looks the model up again.
        model::ScoreModel* model = Model();
        if (!model) return MouseAnswer{};
        ScoreMouseController inserting(*model, paletteManager());
        // The staff at the press point is activated again, since the active staff may have changed
        // by the time of the release.
        if (inserting.ActivateStaffAtPoint(page, at) < 0) return MouseAnswer{};
        return inserting.EditAtPoint(rect, {!rightButton, rightButton}, m_zoom);
    };
    // A paste that takes the click ends it here, before a drag can start on the same point.
    if (staffThere && PasteAtClick(*this, at)) return;
    if (staffThere && m_gesture.BeginDrag(*m, paletteManager().EditMode(), page, at, m_zoom, !rightButton, insert,
                                          paletteManager().GetCurrentCommand()))
        return;
    // A marking pressed on the palette goes onto every selected stem at once.
    if (m->m_nSelectedCount > 0 && MarkingEditor(*m, paletteManager()).Run(&at)) {
        if (document()) {
            document()->setModifiedFlag(true);
            document()->updateAllViews(nullptr, 1, nullptr);
        }
        return;
    }
    // The range key has to be set before Press, which is the call that uses it.
    mouse.SetRangeKey(m_keyInput && m_keyInput->RangeKeyDown());
    const MouseAnswer answer = mouse.Press(page, at, {!rightButton, rightButton}, m_zoom);
    showModeCursor();
    followTextEditor();
    // Bit 0 of the track style means the press did not finish the edit and waits for a drag, so
    // the band takes over together with the insert function.
    if (mouse.PendingTrackStyle() & 1) {
        // A symbol dragged over the music goes in at the release, on the staff of the press.
        const bool trillStems = (paletteManager().EditMode() & edit_mode::kChange) &&
                                paletteManager().IsCommandPressedAndEnabled(kTrillCommand);
        m_gesture.BeginBand(*m, page, at, QGuiApplication::keyboardModifiers() & Qt::ControlModifier,
                            mouse.PendingTrackStyle(), insert, trillStems);
        return;
    }
    if (answer.kind == MouseAnswer::kZoomIn || answer.kind == MouseAnswer::kZoomOut) {
        // One step up or down the zoom table. SetZoomIndex clamps the index, so a click at the
        // last step changes nothing.
        SetZoomIndex(m_zoomIndex + (answer.kind == MouseAnswer::kZoomIn ? 1 : -1));
        return;
    }
    if (!document()) return;
    // A selection cleared by the press is shown at once; it changes nothing of the score.
    if (!answer.edited) {
        if (answer.kind == MouseAnswer::kRedrawAll) document()->updateAllViews(nullptr, 1, nullptr);
        return;
    }
    document()->setModifiedFlag(true);
    document::ViewUpdateHint hint;
    // Only kRedraw names an area. onDocumentUpdate takes a hint whose rectangle has no width or
    // height as a request to redraw everything shown.
    if (answer.kind == MouseAnswer::kRedraw)
        hint.rect[0] = answer.area.left, hint.rect[1] = answer.area.top, hint.rect[2] = answer.area.right,
        hint.rect[3] = answer.area.bottom;
    document()->updateAllViews(nullptr, 1, &hint);
}

// Feeds a pointer position to the running gesture, as a move or as its release, and passes the
// answer on. Positions are measured from the page on which the gesture began, so they may be
// negative or past its end when the pointer leaves that page.
void CEMFView::gestureAt(QPoint client, bool release) {
    model::ScoreModel* m = Model();
    const auto placed = std::find_if(m_layout.pages.begin(), m_layout.pages.end(),
                                     [&](const PlacedPage& p) { return p.number == m_gesture.Page(); });
    // If the model is gone or the page is no longer laid out, there is nothing to measure against.
    // The gesture is then ended at the band's top left corner, and its answer is ignored.
    if (!m || placed == m_layout.pages.end()) {
        m_gesture.Release({m_gesture.Band().left, m_gesture.Band().top});
        return;
    }
    // Past the window's edge the page scrolls after the band.
    if (!release && m_gesture.kind() == ScoreGesture::kBand) {
        const QRect content = ContentRect();
        // QRect's right and bottom are the last pixels inside, while this rectangle ends one past
        // them, hence the added 1: a content width of 800 has right() 799 and is passed as 800.
        const platform::Point step = ScoreGesture::AutoScrollStep({content.left(), content.top(), content.right() + 1, content.bottom() + 1},
                                                                  {client.x(), client.y()});
        if (step.x || step.y) {
            const platform::Point at = m_scroll.GetTrueScrollPosition();
            platform::Point moved;
            m_scroll.ScrollToTruePosition(at.x + step.x, at.y + step.y, &moved);
            scrollContent(moved);
        }
    }
    // Read after the automatic scrolling above, so the band's corner matches the page as it now
    // stands under the pointer.
    const platform::Point scroll = m_scroll.GetTrueScrollPosition();
    const platform::Point at = m_zoom.UnscalePoint(client.x() + scroll.x - placed->rect.left, client.y() + scroll.y - placed->rect.top);
    // Noted before Release, which can end the gesture and with it the kind that says a band has to
    // be erased.
    const bool band = m_gesture.kind() == ScoreGesture::kBand;
    const MouseAnswer answer = release ? m_gesture.Release(at) : m_gesture.Move(at);
    if (band) update();
    if (answer.kind == MouseAnswer::kNone || !document()) return;
    // The document is marked before the views are told, and a gesture that only changed the
    // selection does not mark it.
    if (answer.edited) document()->setModifiedFlag(true);
    if (answer.kind == MouseAnswer::kRedrawAll) {
        document()->updateAllViews(nullptr, 1, nullptr);
        return;
    }
    document::ViewUpdateHint hint;
    hint.rect[0] = answer.area.left, hint.rect[1] = answer.area.top, hint.rect[2] = answer.area.right,
    hint.rect[3] = answer.area.bottom;
    document()->updateAllViews(nullptr, 1, &hint);
}

// Follows the pointer while no button is down. Off the pages the page is 0: Hover is skipped, but
// the calls below still run, so that the cursor, the ledger preview and the image frame are
// brought up to date.
void CEMFView::hoverAt(QPoint client) {
    platform::Point at;
    model::ScoreModel* m = Model();
    const int page = m ? scorePointAt(client, &at) : 0;
    if (page) ScoreMouseController(*m, paletteManager()).Hover(page, at, {false, false}, m_keyInput->StaffHeld());
    showModeCursor();
    followLedgerPreview(page, at);
    followImageFrame(client);
}

// Moves the frame in the image pane. A width or height of 0 removes it, and an unchanged frame
// causes no repaint.
void CEMFView::DrawImageFrame(int x, int y, int w, int h) {
    if (!IsImagePane()) return;
    const QRect next = w > 0 && h > 0 ? QRect(x, y, w, h) : QRect();
    // Pointer moves arrive far more often than the frame changes, so an equal rectangle ends here.
    if (next == m_imageFrame) return;
    // The pen is two pixels wide, drawn on the frame's line.
    if (!m_imageFrame.isEmpty()) update(m_imageFrame.adjusted(-2, -2, 2, 2));
    m_imageFrame = next;
    if (!m_imageFrame.isEmpty()) update(m_imageFrame.adjusted(-2, -2, 2, 2));
}

void CEMFView::followImageFrame(QPoint client) {
    // 40 pixels on either side plus the centre pixel make 81, so the frame is symmetrical about
    // the pointer.
    constexpr int kFrameSize = 81, kFrameReach = 40;  // pixels, the pointer at the frame's centre
    auto* doc = dynamic_cast<document::CEMFDoc*>(document());
    if (!doc || IsImagePane()) return;
    const bool on = platform::programSettings().application.u32(0) & kAppHintBox;
    QPoint pagePoint;
    // With the option switched off the page stays 0, and the loop below then removes any frame
    // still showing.
    const int page = on ? PageAtClientPoint(client, &pagePoint) : 0;
    for (framework::DocumentView* v : doc->views()) {
        auto* image = dynamic_cast<CEMFView*>(v);
        if (!image || !image->IsImagePane()) continue;
        const auto placed = std::find_if(image->m_layout.pages.begin(), image->m_layout.pages.end(),
                                         [page](const PlacedPage& p) { return p.number == page; });
        if (!page || placed == image->m_layout.pages.end()) {
            image->DrawImageFrame(0, 0, 0, 0);
            continue;
        }
        // The same point of the page in the image pane, at its zoom.
        const int ours = std::max(1, zoomPercent(m_zoomIndex)), theirs = std::max(1, zoomPercent(image->m_zoomIndex));
        const platform::Point scroll = image->m_scroll.GetTrueScrollPosition();
        // Multiplied before dividing, to keep the precision. With this view at 50 % and the image
        // at 100 %, page pixel 30 lies at 30 * 100 / 50 = 60, and the image pane's own scroll
        // position is then taken off.
        const int x = placed->rect.left + pagePoint.x() * theirs / ours - scroll.x;
        const int y = placed->rect.top + pagePoint.y() * theirs / ours - scroll.y;
        image->DrawImageFrame(x - kFrameReach, y - kFrameReach, kFrameSize, kFrameSize);
    }
}

void CEMFView::leaveEvent(QEvent* e) {
    // The pointer left the score pane: the image panes' frames go.
    if (!IsImagePane())
        if (auto* doc = dynamic_cast<document::CEMFDoc*>(document()))
            for (framework::DocumentView* v : doc->views())
                if (auto* image = dynamic_cast<CEMFView*>(v); image && image != this) image->DrawImageFrame(0, 0, 0, 0);
    View::leaveEvent(e);
}

// Keeps the ledger preview under the pointer. It follows while a page is hit and the palettes want
// it, is hidden once when that ends, and otherwise the method returns without a repaint.
void CEMFView::followLedgerPreview(int page, platform::Point at) {
    model::ScoreModel* m = Model();
    LedgerPreview::Areas areas;
    if (page && m && !IsImagePane() && LedgerPreview::Wanted(paletteManager())) areas = m_ledger.Follow(*m, page, at, m_zoom);
    else if (m_ledger.Page()) areas = m_ledger.Hide();
    else return;
    const platform::Point scroll = m_scroll.GetTrueScrollPosition();
    // Two areas need painting, where the preview was and where it is now, and they may lie on
    // different pages. Both are in zoomed page pixels and are moved by the page's place and the
    // scroll position.
    for (const auto& [number, area] : {std::pair{areas.oldPage, areas.oldArea}, std::pair{areas.newPage, areas.newArea}})
        for (const PlacedPage& placed : m_layout.pages)
            if (placed.number == number && !area.isEmpty())
                update(area.translated(placed.rect.left - scroll.x, placed.rect.top - scroll.y));
}

// Called on each hover, so the last cursor id is remembered and the widget's cursor is set only
// when it differs.
void CEMFView::showModeCursor() {
    const int id = paletteManager().ModeCursor();
    if (id == m_shownCursor) return;
    m_shownCursor = id;
    setCursor(ModeCursorFor(id));
}

// Draws the surroundings of a page point for the Zoom Window, either from the score or from the
// page image. The centre is in page units without zoom, and the magnification multiplies this
// view's zoom. False means there was nothing to draw.
bool CEMFView::paintZoomed(QPainter& p, QSize size, QPoint centre, int magnification, bool imageMode) {
    model::ScoreModel* m = Model();
    if (!m || m_layout.pages.empty()) return false;
    const int n = std::max(1, zoomPercent(m_zoomIndex) * magnification);
    // The left edge of the section in zoomed pixels, rounded by the added 50. With the view at 50
    // % and a magnification of 2, n is 100; a centre at 300 in a window 200 wide gives 300 - 100 =
    // 200. The 64-bit product prevents overflow at large factors.
    const int ox = int((static_cast<long long>(centre.x()) * n + 50) / 100) - size.width() / 2;
    const int oy = int((static_cast<long long>(centre.y()) * n + 50) / 100) - size.height() / 2;
    const int page = m_trueScrolling == kPageMode ? m_currentPage : m_layout.pages[0].number;
    if (imageMode) {
        // The scanned page around the same point.
        imaging::CImagePane* pane = PageImagePane(page);
        if (!pane) return false;
        p.fillRect(QRect(QPoint(0, 0), size), kWorkspace);
        p.save();
        // Moves the drawing so that the section's corner falls on the window's origin. The image
        // pane then gets the same section in its own coordinates.
        p.translate(-ox, -oy);
        pane->Draw(p, QRect(QPoint(ox, oy), size), n);
        p.restore();
        return true;
    }
    p.save();
    p.translate(-ox, -oy);
    const platform::ZoomRatio zoom(n, 100);
    const platform::Rect r = model::draw::ScorePageRect(*m, page, zoom);
    p.fillRect(QRect(0, 0, r.width(), r.height()), kPaper);
    model::QtPainter painter(p);
    model::draw::RenderScorePage(*m, page, painter, zoom);
    p.restore();
    return true;
}

// Gives the model only when it also has a context, so callers need a single test for null before
// they use either.
model::ScoreModel* CEMFView::Model() const {
    auto* doc = dynamic_cast<document::CEMFDoc*>(document());
    model::ScoreModel* m = doc ? doc->scoreModel() : nullptr;
    return m && m->GetContext() ? m : nullptr;
}

// The area for pages, without the strips for the bars at the right and at the bottom. The strips
// are reserved even when there is nothing to scroll, so the page area does not jump when the zoom
// changes.
QRect CEMFView::ContentRect() const {
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return QRect(0, 0, std::max(0, width() - bar), std::max(0, height() - bar));
}

void CEMFView::setSplitterRow(int row, int rowCount) {
    m_splitterRow = row;
    m_splitterRows = rowCount;
    // The pane's row of score cursors follows its place in the splitter: row 0 uses kViewRow, row
    // 1 the one after it.
    m_pane = store::kViewRow + row;
    placeButtons();
    update();
}

// Prepares a view once its document is attached: it counts the window as open, takes over the
// state of a sister pane, measures the texts and then runs a full update. The order matters,
// because the update lays the pages out with the zoom, mode and page taken over here.
void CEMFView::onInitialUpdate() {
    // The flag keeps one view from being counted twice, and it tells closeFrame and the destructor
    // that a count has to be given back.
    if (!m_countedOpen) ScoreViewOpened();
    m_countedOpen = true;
    // A second pane shows what the first one shows.
    if (auto* doc = dynamic_cast<document::CEMFDoc*>(document())) {
        for (framework::DocumentView* v : doc->views()) {
            auto* other = dynamic_cast<CEMFView*>(v);
            if (!other || other == this) continue;
            // Set directly instead of through SetZoomIndex and its kin, which would lay out pages
            // not yet read and call back into the other pane.
            m_zoomIndex = other->m_zoomIndex;
            m_zoom = other->m_zoom;
            m_trueScrolling = other->m_trueScrolling;
            m_currentPage = other->m_currentPage;
            break;
        }
    }
    if (framework::ChildFrame* f = frame(); f && document()) f->setWindowTitle(document()->title());
    CZoomWnd::instance().AddView(this);
    // Every text box is measured with the fonts of this machine.
    if (model::ScoreModel* m = Model()) m->LayoutAllTextRecords();
    // Hint 0 matches none of the special cases, so it drops the kept pictures, reads the page
    // sizes and lays out the pages.
    onDocumentUpdate(nullptr, 0, nullptr);
    // Comes last, because a second pane created by the split copies this view's zoom, scrolling
    // mode and page.
    askForPairedMode();
}

void CEMFView::askForPairedMode() {
    // The first pane of a window asks to pair the score with its page images; the splitter splits
    // only when the page's image is found.
    auto* splitter = qobject_cast<document::CEMFSplitter*>(parentWidget());
    model::ScoreModel* m = Model();
    // A window that is already split has its pair, so only a single pane with a score asks.
    if (!splitter || splitter->rowCount() != 1 || !m) return;
    if (!SelectScorePage(*m, m_currentPage, m_pane)) return;
    splitter->requestSplit(kPairedImagePaneHeight);
}

// Returns the scanned image of a page, loading it on first use, or null when there is none. The
// null is kept in the map as well, so a page without an image is not searched for again at each
// paint; a full update empties the map.
imaging::CImagePane* CEMFView::PageImagePane(int number) {
    auto it = m_pageImages.find(number);
    if (it != m_pageImages.end()) return it->second.get();
    auto* doc = dynamic_cast<document::CEMFDoc*>(document());
    if (!doc || !Model()) return nullptr;
    // Makes room by dropping the page farthest from the one asked for. With 3, 4 and 9 kept and 5
    // wanted, the distances are 2, 1 and 4, so 9 goes.
    while (m_pageImages.size() >= kCachedPageImages) {
        auto far = std::max_element(m_pageImages.begin(), m_pageImages.end(), [number](const auto& a, const auto& b) {
            return std::abs(a.first - number) < std::abs(b.first - number);
        });
        m_pageImages.erase(far);
    }
    auto pane = std::make_unique<imaging::CImagePane>();
    if (!LoadPageImage(*doc, number, m_pane, *pane)) pane.reset();
    if (pane) {
        // Ink and paper take the colours of the view settings (black on white while unset).
        const QRgb ink = settingsColour(12), paper = settingsColour(4);
        // Equal ink and paper would hide the whole image, so in that case the palette it was
        // loaded with stays.
        if (ink != paper) {
            pane->SetPaletteEntry(0, ink);
            pane->SetPaletteEntry(1, paper);
        }
        pane->SetZoom(std::max(1, zoomPercent(m_zoomIndex)));
    }
    return m_pageImages.emplace(number, std::move(pane)).first->second.get();
}

// Paints the grey ground first and the page images over it. A page without an image is skipped, so
// the ground remains in its place.
void CEMFView::paintImagePane(QPainter& p, const QRect& exposed) {
    const QRect content = ContentRect();
    p.fillRect(exposed.intersected(content), kWorkspace);
    const platform::Point at = m_scroll.GetTrueScrollPosition();
    const QRect visible(at.x, at.y, content.width(), content.height());
    for (const PlacedPage& page : m_layout.pages) {
        const QRect r(page.rect.left, page.rect.top, page.rect.width(), page.rect.height());
        if (!r.intersects(visible) || (m_trueScrolling == kPageMode && page.number != m_currentPage)) continue;
        imaging::CImagePane* pane = PageImagePane(page.number);
        if (!pane) continue;
        const QRect target = r.translated(-at.x, -at.y);
        p.save();
        p.translate(target.topLeft());
        // The painter's origin is now the page's corner, so the exposed rectangle is moved by the
        // same amount before the pane uses it to limit its drawing.
        pane->Draw(p, exposed.intersected(content).translated(-target.topLeft()));
        p.restore();
    }
}

// Reads the page sizes at zoom 1:1, so a change of zoom does not need them again. Page n is stored
// at index n - 1.
void CEMFView::readPageSizes() {
    m_pageSizes.clear();
    model::ScoreModel* m = Model();
    if (!m) return;
    const platform::ZoomRatio unit(1, 1);
    const int count = model::draw::CountScorePages(*m);
    for (int n = 1; n <= count; ++n) {
        const platform::Rect r = model::draw::ScorePageRect(*m, n, unit);
        m_pageSizes.push_back({r.width(), r.height()});
    }
    // After pages have been removed the current page may be past the end. With no pages left it
    // becomes 1, not 0.
    m_currentPage = std::clamp(m_currentPage, 1, std::max(1, count));
}

// Handles what the document tells its views. The named hints do one small task and return, hint 1
// redraws the content with the layout unchanged, and any other value rebuilds the view from the
// page sizes up. A change in the number or size of pages therefore has to come with another hint
// than 1.
void CEMFView::onDocumentUpdate(framework::DocumentView*, int hint, void* object) {
    if (hint == document::kHintPaneSlots) {
        // The object is an array of view pointers indexed by cursor row; the view writes itself
        // into the slot of its own pane, and only if that row belongs to a view.
        if (object && m_pane >= store::kViewRow && m_pane <= store::kSecondViewRow) static_cast<framework::DocumentView**>(object)[m_pane] = this;
        return;
    }
    if (hint == document::kHintTitle) {
        if (framework::ChildFrame* f = frame(); f && document()) f->setWindowTitle(document()->title());
        return;
    }
    if (hint == document::kHintScrollToCurrentSystem) {
        ScrollToCurrentSystem();
        return;
    }
    if (hint == document::kHintShowMarkedPosition) {
        // The image pane of a paired window follows its score pane.
        if (!IsImagePane()) ShowMarkedPosition();
        return;
    }
    if (hint == document::kHintTempoMark) {
        if (!IsImagePane()) redrawTempoMark();
        return;
    }
    if (hint == document::kHintDialogDrawing) {
        // The object points to the flag's value, and a null object stands for 0.
        SetDialogDrawFlag(object ? *static_cast<const int*>(object) : 0, true);
        return;
    }
    // The image pane shows page images, which a redraw of the score content does not alter.
    if (hint == 1 && IsImagePane()) return;
    if (hint == 1) {
        // The pointer's next move repaints the Zoom Window anyway.
        if (CZoomWnd::instance().Flags() & CZoomWnd::kTrackMouse)
            CZoomWnd::instance().SetFlags(CZoomWnd::instance().Flags() | CZoomWnd::kSkipOnce);
        const auto* area = static_cast<const document::ViewUpdateHint*>(object);
        // A null hint or a rectangle without width or height means that the changed area is not
        // known.
        const bool hasRect = area && area->rect[2] > area->rect[0] && area->rect[3] > area->rect[1];
        if (!hasRect) {
            // The images of shown pages are kept and drawn again where the window shows them; the
            // rest of them waits until it is scrolled into view. A fresh page image costs more to
            // allocate and clear than the drawing itself.
            const QRect content = ContentRect();
            const platform::Point at = m_scroll.GetTrueScrollPosition();
            const QRect visible(at.x, at.y, content.width(), content.height());
            for (auto it = m_pages.begin(); it != m_pages.end();) {
                const auto shown = std::find_if(m_layout.pages.begin(), m_layout.pages.end(), [&](const PlacedPage& p) {
                    return p.number == it->first &&
                           QRect(p.rect.left, p.rect.top, p.rect.width(), p.rect.height()).intersects(visible);
                });
                // A kept picture outside the window is dropped together with its stale region;
                // pageImage makes it again when it is scrolled into view.
                if (shown == m_layout.pages.end() || it->second.isNull()) {
                    m_stale.erase(it->first);
                    it = m_pages.erase(it);
                    continue;
                }
                // The window's part of the page, in page pixels. A page whose top is at 1000, seen
                // in a window showing 1200 to 1800, is redrawn from 200 to 800.
                const QRect inPage = visible.translated(-shown->rect.left, -shown->rect.top).intersected(it->second.rect());
                // What is not redrawn now is recorded as stale, and paintEvent draws it when it is
                // exposed. Without this, old music would appear on scrolling.
                m_stale[it->first] = QRegion(it->second.rect()).subtracted(inPage);
                redrawPageArea(it->first, inPage);
                ++it;
            }
            update();
            return;
        }
        // The hint's rectangle is in page units of the view's page: only that area is drawn again.
        platform::Rect r{area->rect[0], area->rect[1], area->rect[2], area->rect[3]};
        // From page units to the pixels of the kept pictures, which are made at the view's zoom.
        m_zoom.ScaleRect(r);
        const QRect pageRect(r.left, r.top, r.width(), r.height());
        // The hint names no page. In page mode it is the current one; in the scrolling modes the
        // area is redrawn on every page laid out, and redrawPageArea skips pages without a kept
        // picture.
        for (const PlacedPage& page : m_layout.pages)
            if (page.number == m_currentPage || m_trueScrolling != kPageMode) {
                redrawPageArea(page.number, pageRect);
                if (m_trueScrolling == kPageMode) break;
            }
        const platform::Point at = m_scroll.GetTrueScrollPosition();
        update(pageRect.translated(-at.x, -at.y));
        return;
    }
    // The kept pictures and images go before the new sizes are read, since they belong to the old
    // pages.
    m_pages.clear();
    m_stale.clear();
    m_pageImages.clear();
    readPageSizes();
    relayout(true);
    update();
}

// Places the pages for the current sizes, mode, zoom and window, then brings the scroll range,
// bars, buttons and read-outs into line. With keepCentre the point in the middle of the window
// stays there, as a change of zoom needs.
void CEMFView::relayout(bool keepCentre) {
    const QRect content = ContentRect();
    // The old extent and position are taken before the calls below replace them; CenterOnPoint
    // needs them to find the same place in the new extent. On the first layout the extent is still
    // 0, and centring is left out.
    const platform::Point previousExtent = m_scroll.GetZoomedExtent();
    const platform::Point previousTrue = m_scroll.GetTrueScrollPosition();
    m_scroll.setClientSize(content.width(), content.height());
    m_layout = layoutPages(m_pageSizes, m_trueScrolling, m_currentPage, m_zoom, {content.width(), content.height()});
    m_scroll.SetScrollExtent(m_layout.extent.x, m_layout.extent.y, m_zoom);
    if (keepCentre && previousExtent.x > 0 && previousExtent.y > 0)
        m_scroll.CenterOnPoint(previousExtent, previousTrue);
    syncScrollBars();
    placeButtons();
    showReadouts();
}

// Copies the scroll state to the two bars. m_syncingBars is set meanwhile, so the bars' signals
// are not taken as scrolling by the user.
void CEMFView::syncScrollBars() {
    m_syncingBars = true;
    const ScrollAxis& x = m_scroll.x();
    const ScrollAxis& y = m_scroll.y();
    m_hbar->setRange(0, x.limit());
    // The bars count in units of factor pixels: a page of 600 pixels with a factor of 2 is a step
    // of 300. The lower limit of 1 keeps the bar movable when the division gives 0.
    m_hbar->setPageStep(std::max(1, x.page / x.factor));
    m_hbar->setSingleStep(std::max(1, x.line / x.factor));
    m_hbar->setValue(x.position);
    m_vbar->setRange(0, y.limit());
    m_vbar->setPageStep(std::max(1, y.page / y.factor));
    m_vbar->setSingleStep(std::max(1, y.line / y.factor));
    m_vbar->setValue(y.position);
    m_syncingBars = false;
}

void CEMFView::placeButtons() {
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QRect content = ContentRect();
    // Three squares below the vertical bar hold previous, next and the true-scrolling switch; the
    // vertical and horizontal switches share the squares of the first two.
    const int buttonsHeight = 3 * bar;
    // The vertical bar is shortened by the three squares for the buttons, and in a very low window
    // its height stops at 0.
    m_vbar->setGeometry(content.right() + 1, 0, bar, std::max(0, content.height() - buttonsHeight));
    m_hbar->setGeometry(0, content.bottom() + 1, content.width(), bar);
    const int top = std::max(0, content.height() - buttonsHeight);
    const bool paging = m_trueScrolling == kPageMode;
    for (int i = 0; i < 5; ++i) {
        // Buttons 0 to 2 take the squares in order; 3 and 4 start again at squares 0 and 1.
        const int square = i < 3 ? i : i - 3;
        m_buttons[i]->setGeometry(content.right() + 1, top + square * bar, bar, bar);
    }
    if (IsImagePane()) {
        // The image pane scrolls with the score pane; the buttons stay with the score.
        for (QToolButton* b : m_buttons) b->setVisible(false);
        return;
    }
    // Page mode shows Previous, Next and the vertical switch; the scrolling modes show only the
    // switch that turns them off.
    m_buttons[0]->setVisible(paging);
    m_buttons[1]->setVisible(paging);
    m_buttons[2]->setVisible(!paging);
    m_buttons[3]->setVisible(paging);
    m_buttons[4]->setVisible(false);
    if (paging) {
        // In page mode the third square switches true scrolling on.
        m_buttons[3]->setGeometry(content.right() + 1, top + 2 * bar, bar, bar);
    }
}

// The status bar is shared by all windows, so only the active view may write to it.
void CEMFView::showReadouts() {
    if (framework::shell().activeView() != this) return;
    framework::shell().setStatusText(kStatusPage, QStringLiteral("Page %1 / %2").arg(m_currentPage).arg(PageCount()));
    // m_pageSizes is indexed from 0 and may be empty while the current page is 1, so the range is
    // tested before the access.
    if (m_currentPage >= 1 && m_currentPage <= PageCount()) {
        const PageSize& s = m_pageSizes[m_currentPage - 1];
        framework::shell().setStatusText(kStatusSize, QStringLiteral("%1\u00D7%2").arg(std::abs(s.width)).arg(std::abs(s.height)));
    }
    framework::shell().setStatusText(kStatusZoom, QStringLiteral("%1%").arg(zoomPercent(m_zoomIndex)));
}

// Changes the zoom, stores it for views opened later and passes it on to the other panes. The
// comparison with the present index also ends the exchange: the other pane calls back here, finds
// the same value and returns.
void CEMFView::SetZoomIndex(int index) {
    index = clampZoomIndex(index);
    if (index == m_zoomIndex) return;
    m_zoomIndex = index;
    m_zoom = platform::ZoomRatio(std::max(1, zoomPercent(index)), 100);
    platform::programSettings().imageView.setU8(1, std::uint8_t(index));
    if (m_follow) m_follow->ResetFollowOffset();
    // The kept pictures have the size of the old zoom and the stale regions are in their pixels,
    // so both maps are emptied together.
    m_pages.clear();
    m_stale.clear();
    relayout(true);
    update();
    // The other pane of the window shows the same zoom.
    if (auto* doc = dynamic_cast<document::CEMFDoc*>(document()))
        for (framework::DocumentView* v : doc->views())
            if (auto* other = dynamic_cast<CEMFView*>(v); other && other != this) other->SetZoomIndex(index);
}

// Switches between single pages and a continuous row or column of them. The old centre has no
// counterpart in the new arrangement, so the layout does not keep it; instead the view scrolls to
// the current page.
void CEMFView::SetTrueScrolling(int mode) {
    mode = std::clamp(mode, 0, 2);
    if (mode == m_trueScrolling) return;
    m_trueScrolling = mode;
    if (m_follow) m_follow->ResetFollowOffset();
    m_pageImages.clear();
    relayout(false);
    if (mode != kPageMode) {
        // Scroll to where the current page lies in the layout.
        for (const PlacedPage& p : m_layout.pages)
            if (p.number == m_currentPage) {
                platform::Point moved;
                // Only the axis along which the pages are lined up gets a target; the other starts
                // at 0.
                m_scroll.ScrollToTruePosition(mode == kHorizontal ? p.rect.left : 0, mode == kVertical ? p.rect.top : 0,
                                              &moved);
                syncScrollBars();
            }
    }
    update();
}

// Turns to a page, numbered from 1. A number outside the score is ignored, so callers may pass the
// current page plus or minus 1 without a test of their own.
void CEMFView::ShowPage(int number) {
    if (number < 1 || number > PageCount()) return;
    m_currentPage = number;
    if (m_trueScrolling == kPageMode) {
        // In page mode the layout is made for the current page, so it is renewed before the view
        // goes to the page's top left corner.
        relayout(false);
        m_scroll.OnScroll(kTop, kTop);
        syncScrollBars();
    } else {
        // The scrolling modes lay out the whole score in page order, so page n is at index n - 1.
        // Only the axis along the pages moves, and the reader's place across them is kept.
        const PlacedPage& p = m_layout.pages[number - 1];
        m_scroll.ScrollToTruePosition(m_trueScrolling == kHorizontal ? p.rect.left : m_scroll.GetTrueScrollPosition().x,
                                      m_trueScrolling == kVertical ? p.rect.top : m_scroll.GetTrueScrollPosition().y);
        syncScrollBars();
    }
    showReadouts();
    update();
    // The other pane of a paired window shows the same page.
    if (auto* doc = dynamic_cast<document::CEMFDoc*>(document()); doc && m_splitterRows == 2)
        for (framework::DocumentView* v : doc->views())
            if (auto* other = dynamic_cast<CEMFView*>(v); other && other != this && other->m_currentPage != number)
                other->ShowPage(number);
}

// Takes one scroll code per axis, a negative one leaving that axis alone. The content moves only
// if OnScroll reports a change.
void CEMFView::ScrollRequest(int horizontal, int vertical) {
    if (horizontal < 0 && vertical < 0) return;
    platform::Point moved;
    if (m_scroll.OnScroll(horizontal, vertical, 0, 0, &moved)) scrollContent(moved);
}

// Finishes a scroll that m_scroll has already carried out: the bars are set first, even when
// nothing moved, then the pixels are shifted and the other pane follows.
void CEMFView::scrollContent(platform::Point moved) {
    syncScrollBars();
    if (moved.x == 0 && moved.y == 0) return;
    // Only the strip that comes into view is painted; the rest moves.
    scroll(moved.x, moved.y, ContentRect());
    otherViewFollows();
}

// Brings the other pane of a split window to the same position. It sets that pane's scroll state
// and repaints it without going through scrollContent, so the other pane does not answer with a
// scroll of its own.
void CEMFView::otherViewFollows() {
    auto* doc = dynamic_cast<document::CEMFDoc*>(document());
    if (!doc || m_splitterRows != 2) return;
    const platform::Point at = m_scroll.GetTrueScrollPosition();
    for (framework::DocumentView* v : doc->views())
        if (auto* other = dynamic_cast<CEMFView*>(v); other && other != this && other->m_scroll.GetTrueScrollPosition() != at) {
            platform::Point moved;
            other->m_scroll.ScrollToTruePosition(at.x, at.y, &moved);
            other->syncScrollBars();
            other->update();
        }
}

// Finds the page under a window position; 0 means none. The search runs along one axis only, so
// pagePoint can lie beside the page, even at negative values; scorePointAt clamps it for editing.
int CEMFView::PageAtClientPoint(QPoint client, QPoint* pagePoint) const {
    if (m_layout.pages.empty()) return 0;
    const platform::Point at = m_scroll.GetTrueScrollPosition();
    const platform::Point p{client.x() + at.x, client.y() + at.y};
    const int index = m_layout.LocatePageAtPoint(m_trueScrolling == kHorizontal ? p.x : p.y);
    if (index < 0) return 0;
    const PlacedPage& page = m_layout.pages[index];
    if (pagePoint) *pagePoint = QPoint(p.x - page.rect.left, p.y - page.rect.top);
    return page.number;
}

// Returns the kept picture of a page, or makes an empty one whose whole area is marked stale. The
// picture therefore has no valid content until the stale part has been drawn, as paintEvent does
// before it copies from it.
const QImage& CEMFView::pageImage(int number) {
    auto it = m_pages.find(number);
    if (it != m_pages.end()) return it->second;
    // Pages far from the one asked for give way, so a long score keeps a few images only.
    while (m_pages.size() >= 4) {
        auto far = std::max_element(m_pages.begin(), m_pages.end(), [number](const auto& a, const auto& b) {
            return std::abs(a.first - number) < std::abs(b.first - number);
        });
        // The stale entry is removed first, because the page number in far is gone once the
        // picture is erased.
        m_stale.erase(far->first);
        m_pages.erase(far);
    }
    // Nothing is drawn yet: the paint draws the parts it shows, so a page at a high zoom costs
    // only what is looked at (and the memory of the untouched rest is never committed).
    QImage image;
    if (model::ScoreModel* m = Model()) {
        const platform::Rect r = model::draw::ScorePageRect(*m, number, m_zoom);
        // An empty page rectangle leaves the image null. It is kept that way, and paintEvent skips
        // it.
        if (!r.isEmpty()) {
            image = QImage(r.width(), r.height(), QImage::Format_RGB32);
            m_stale[number] = QRegion(image.rect());
        }
    }
    return m_pages.emplace(number, std::move(image)).first->second;
}

// Sets the flag that redrawPageArea hands to the page drawing. Kept pictures were drawn under the
// old value, so they are dropped if a redraw is asked for.
void CEMFView::SetDialogDrawFlag(int value, bool redraw) {
    m_dialogDrawFlag = value;
    if (!redraw) return;
    // The kept pictures are drawn anew when shown.
    m_pages.clear();
    m_stale.clear();
    update();
}

// Redraws part of a page's kept picture and then its place in the window. A null area instead
// forgets the picture, except for the page being shown in page mode.
void CEMFView::RedrawPageArea(int pageNumber, const QRect& area) {
    if (area.isNull()) {
        if (!(m_trueScrolling == kPageMode && pageNumber == m_currentPage)) {
            m_pages.erase(pageNumber);
            m_stale.erase(pageNumber);
        }
        return;
    }
    redrawPageArea(pageNumber, area);
    const platform::Point at = m_scroll.GetTrueScrollPosition();
    for (const PlacedPage& page : m_layout.pages)
        if (page.number == pageNumber) update(area.translated(page.rect.left - at.x, page.rect.top - at.y));
}

void CEMFView::ScrollToTruePoint(platform::Point point) {
    platform::Point moved;
    m_scroll.ScrollToTruePosition(point.x, point.y, &moved);
    scrollContent(moved);
}

// The place where score drawing enters a kept picture, in zoomed page pixels. Only the given area
// changes: it is cut to the picture, cleared to paper and drawn again. It neither repaints the
// window nor touches m_stale; both are left to the caller.
void CEMFView::redrawPageArea(int number, const QRect& pageRect) {
    auto it = m_pages.find(number);
    if (it == m_pages.end()) return;  // drawn in full when it is next shown
    model::ScoreModel* m = Model();
    QImage& image = it->second;
    const QRect area = pageRect.intersected(image.rect());
    if (!m || area.isEmpty()) return;
    QPainter qp(&image);
    // The page drawing is handed the whole page. The clip keeps it off the parts outside the area,
    // where it would draw over marks already there without clearing them first.
    qp.setClipRect(area);
    qp.fillRect(area, kPaper);
    model::QtPainter painter(qp);
    // Controllers over the staves become windows of this view where the page shows them.
    playback_ui::AttachControllerView(*m, this, dynamic_cast<document::CEMFDoc*>(document()), number, m_zoomIndex);
    model::draw::RenderScorePage(*m, number, painter, m_zoom, store::kViewRow, m_dialogDrawFlag != 0);
    // Closes what AttachControllerView opened; the page has to be drawn between the two calls.
    playback_ui::EndControllerPage(*m);
    // Adds the pixels drawn to a running total, with the product formed in 64 bits.
    m_drawnArea += static_cast<long long>(area.width()) * area.height();
}

// Draws the tempo mark alone over the kept picture of page 1, without clearing any paper, and then
// repaints that page's place in the window.
void CEMFView::redrawTempoMark() {
    // The mark stands on the first page; a first page not kept is drawn whole when next shown.
    auto it = m_pages.find(1);
    model::ScoreModel* m = Model();
    if (!m || it == m_pages.end() || it->second.isNull()) return;
    QPainter qp(&it->second);
    model::QtPainter painter(qp);
    // This is state of the whole application, not of the view, so it is set just around this one
    // drawing and taken back straight after.
    framework::AppStateFlags() |= framework::state::kTempoMarkOnly;
    model::draw::RenderScorePage(*m, 1, painter, m_zoom);
    // A page that could not be drawn leaves the bit to nobody.
    framework::AppStateFlags() &= ~framework::state::kTempoMarkOnly;
    const platform::Point at = m_scroll.GetTrueScrollPosition();
    for (const PlacedPage& page : m_layout.pages)
        if (page.number == 1) update(QRect(page.rect.left - at.x, page.rect.top - at.y, page.rect.width(), page.rect.height()));
}

// Paints the exposed part of the window from back to front: the ground, the pages from their kept
// pictures, the ledger preview, then the band of a running selection. Stale parts are drawn into
// the pictures only as far as they are exposed, so the cost follows what is seen.
void CEMFView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    if (IsImagePane()) {
        paintImagePane(p, e->rect());
        if (!m_imageFrame.isEmpty()) {
            // An inverting frame: the page image stays readable under it.
            p.setCompositionMode(QPainter::CompositionMode_Difference);
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(m_imageFrame);
        }
        return;
    }
    const QRect content = ContentRect();
    // The squares under the vertical bar and the corner: the flat buttons there paint no ground of
    // their own and the view paints opaquely, so nothing else would.
    for (const QRect& r : e->region().subtracted(content)) p.fillRect(r, palette().window());
    // From here the pages cannot paint over the strips with the bars and buttons.
    p.setClipRegion(e->region().intersected(content));
    p.fillRect(e->rect().intersected(content), m_trueScrolling == kPageMode ? kPaper : kWorkspace);
    const platform::Point at = m_scroll.GetTrueScrollPosition();
    const QRect visible(at.x, at.y, content.width(), content.height());
    for (const PlacedPage& page : m_layout.pages) {
        const QRect r(page.rect.left, page.rect.top, page.rect.width(), page.rect.height());
        if (!r.intersects(visible)) continue;
        const QImage& image = pageImage(page.number);
        if (image.isNull()) continue;
        const QRect target = r.translated(-at.x, -at.y);
        // The part of the page to paint, still in window pixels. A page at 1000 with the view
        // scrolled to 900 starts at row 100, so exposed rows 100 to 300 are rows 0 to 200 of its
        // picture.
        const QRect exposed = e->rect().intersected(target);
        if (auto stale = m_stale.find(page.number); stale != m_stale.end()) {
            const QRegion due = stale->second.intersected(exposed.translated(-target.topLeft()));
            for (const QRect& part : due) redrawPageArea(page.number, part);
            // Only the parts just drawn leave the stale region; the rest stays recorded until it
            // is exposed in a later paint.
            stale->second -= due;
        }
        p.drawImage(exposed.topLeft(), image, exposed.translated(-target.topLeft()));
        if (m_trueScrolling != kPageMode) {
            // A border and a shadow set the page off the workspace.
            p.setPen(Qt::black);
            // In the scrolling modes the border lies one pixel outside the page, so it covers none
            // of the music.
            p.drawRect(target.adjusted(-1, -1, 0, 0));
            p.fillRect(QRect(target.right() + 1, target.top() + kPageFrame, kPageFrame - 1, target.height()), Qt::black);
            p.fillRect(QRect(target.left() + kPageFrame, target.bottom() + 1, target.width(), kPageFrame - 1), Qt::black);
        }
    }
    for (const PlacedPage& page : m_layout.pages)
        if (page.number == m_ledger.Page()) m_ledger.Paint(p, QPoint(page.rect.left - at.x, page.rect.top - at.y));
    if (m_gesture.kind() == ScoreGesture::kBand) {
        for (const PlacedPage& page : m_layout.pages) {
            if (page.number != m_gesture.Page()) continue;
            platform::Rect band = m_gesture.Band();
            // The band is kept in page units and has to be brought to the view's zoom before it is
            // moved to the page's place.
            m_zoom.ScaleRect(band);
            band.offset(page.rect.left - at.x, page.rect.top - at.y);
            SelectionTracker frame;
            frame.SetRect(band);
            frame.DrawFrame(p);
        }
    }
    // The corner under the buttons.
    p.setClipping(false);
    // The controller windows move with the pages once the paint is over.
    QMetaObject::invokeMethod(this, [this] { showControllerWindows(); }, Qt::QueuedConnection);
}

// Puts the controller windows where their pages now lie. The function passed along turns a page
// number into the page's corner in the window, or into nothing if that page is not laid out.
void CEMFView::showControllerWindows() {
    model::ScoreModel* m = Model();
    if (!m) return;
    const platform::Point at = m_scroll.GetTrueScrollPosition();
    playback_ui::ShowControllerWindows(*m, this, ContentRect(), [this, at](int number) -> std::optional<QPoint> {
        for (const PlacedPage& page : m_layout.pages)
            if (page.number == number) return QPoint(page.rect.left - at.x, page.rect.top - at.y);
        return std::nullopt;
    });
}

// A new window size changes the scroll range and the places of the bars and buttons, while the
// kept pictures remain valid because the zoom is the same.
void CEMFView::resizeEvent(QResizeEvent*) {
    relayout(false);
}

void CEMFView::wheelEvent(QWheelEvent* e) {
    const QPoint delta = e->angleDelta();
    const bool horizontal = delta.x() != 0 && delta.y() == 0;
    // Qt reports 120 for one notch of a usual wheel, so 240 gives two line steps. A sideways
    // movement counts only when there is no vertical one.
    const int steps = (horizontal ? delta.x() : delta.y()) / 120;
    for (int i = 0; i < std::abs(steps); ++i) {
        const int code = steps > 0 ? kLineUp : kLineDown;
        // A positive delta scrolls back, towards the top or the left. The unused axis gets -1,
        // which ScrollRequest leaves alone.
        ScrollRequest(horizontal ? code : -1, horizontal ? -1 : code);
    }
    e->accept();
}

void CEMFView::keyPressEvent(QKeyEvent* e) {
    // Text being typed and the shortcuts are offered the key first; otherwise arrows, Home or the
    // space bar would scroll or start playback in the middle of a text.
    if (typeKey(e) || shortcutKey(e)) return;
    switch (e->key()) {
        case Qt::Key_Up: ScrollRequest(-1, kLineUp); break;
        case Qt::Key_Down: ScrollRequest(-1, kLineDown); break;
        case Qt::Key_Left: ScrollRequest(kLineUp, -1); break;
        case Qt::Key_Right: ScrollRequest(kLineDown, -1); break;
        case Qt::Key_PageUp:
            // Page Up turns to the previous page only when the view is already at the very top,
            // both in whole units and in the remainder; before that it scrolls within the page.
            if (m_trueScrolling == kPageMode && m_scroll.y().position == 0 && m_scroll.y().offset == 0)
                ShowPage(m_currentPage - 1);
            else
                ScrollRequest(-1, kPageUp);
            break;
        case Qt::Key_PageDown: ScrollRequest(-1, kPageDown); break;
        case Qt::Key_Home: ScrollRequest(kTop, kTop); break;
        case Qt::Key_End: ScrollRequest(-1, kBottom); break;
        case Qt::Key_Space: onCommand(kCmdScoreSpacePlay); break;
        default: View::keyPressEvent(e); return;
    }
    e->accept();
}

namespace {

// What the record cursors ask of the view: the plain form of score texts; the rest answers as
// the null services until the palettes and the text tools take it over.
class ViewRecordServices final : public model::NullRecordViewServices {
public:
    std::string PlainText(const char* stored) override { return model::CScoreText(stored).GetPlainText(); }
    int PaletteGlyph(store::TagWord tag, int value) override { return model::draw::PaletteGlyphOf(tag, value); }
    int FitTextBox(model::ScoreModel& model, int row, int offset) override { return model.LayoutTextRecord(row, offset); }
};

// The engines' controllers, and the edit-mode word the drawing reads is the palettes'.
class ViewModelHooks final : public playback_ui::ControllerModelHooks {
public:
    // The drawing and the palettes thereby share one mode word, and no copy has to be kept in
    // step.
    std::uint32_t EditModeWord() override { return paletteManager().EditMode(); }
    void SetEditModeBits(std::uint32_t mask, std::uint32_t bits) override {
        paletteManager().SetEditMode(mask, bits);
        // A change of mode that comes from the model also has to refresh the cursor that the
        // palettes choose for it.
        paletteManager().RefreshModeCursor(0);
    }
    // Names of the name sets, in the score's Windows-1252.
    std::string InstrumentNameText(int bank, int program) override {
        // The name set takes the program before the bank, the reverse of this method's parameters.
        return platform::utf8ToCp1252(midi::GetInstrumentName(program, bank));
    }
    std::string DrumNameText(int bank, int key) override { return platform::utf8ToCp1252(midi::GetDrumName(key, bank)); }
};

}  // namespace

// Sets up what score windows need and tells the splitter how to create its views. It has to run
// before the first score window is opened, since the splitter uses this factory to make its panes.
void installScoreView() {
    playback_ui::InstallScoreDrumTracks();
    playback_ui::InstallTempoControllerHooks();
    document::CEMFSplitter::setViewFactory([](document::CEMFDoc&) -> framework::View* {
        // The services and hooks are static because the model is given their addresses and goes on
        // using them after this function has returned.
        static ViewRecordServices services;
        static bool installed = false;
        static ViewModelHooks hooks;
        if (!installed) {
            // Installed by the first view, not the root: engines made before any score shows keep
            // the null controllers. Only over the null hooks: a subsystem with its own keeps them.
            model::installRecordViewServices(&services);
            // Compares the exact type, so hooks derived from the null ones also count as a
            // subsystem's own and are left in place.
            if (typeid(model::modelHooks()) == typeid(model::NullModelHooks)) model::installModelHooks(&hooks);
            installed = true;
        }
        return new CEMFView;
    });
}

}  // namespace view
