// The score view's keyboard: text typed into the open text or lyric, and the single keys that
// choose palette commands and modes when no text is typed.
#include <QApplication>
#include <QClipboard>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include "document/score_document.h"
#include "framework/shell.h"
#include "model/area_selection.h"
#include "model/score_model.h"
#include "platform/services.h"
#include "platform/text_encoding.h"
#include "store/score_levels.h"
#include "view/palette_commands.h"
#include "view/palette_manager.h"
#include "view/score_view.h"
#include "view/edit_mode_commands.h"
#include "view/text_tools.h"

namespace view {

namespace {

// While text is being typed, onCommand takes these four ids for the open text; at other times they
// go on to the base view.
enum : int { kCmdCopy = 57634, kCmdCut = 57635, kCmdPaste = 57637, kCmdPasteReplace = 57639 };
constexpr int kTypedTextMargin = 10;  // page units around the editor's area that are redrawn

// The modifiers of the key event being handled, for the editor's Shift and Ctrl questions.
class EventKeyboard final : public platform::KeyboardState {
public:
    // Holds the modifiers the event itself carried, so the answers cannot change while that key is
    // being handled, even if the user lets go of Shift meanwhile.
    explicit EventKeyboard(Qt::KeyboardModifiers m) : m_modifiers(m) {}
    bool isDown(platform::ModifierKey key) const override {
        switch (key) {
            case platform::ModifierKey::Shift: return m_modifiers.testFlag(Qt::ShiftModifier);
            case platform::ModifierKey::Control: return m_modifiers.testFlag(Qt::ControlModifier);
            case platform::ModifierKey::Alt: return m_modifiers.testFlag(Qt::AltModifier);
        }
        return false;
    }

private:
    Qt::KeyboardModifiers m_modifiers;
};

// The clipboard's plain text as stored bytes.
class BytesClipboard final : public model::TextClipboard {
public:
    // Starts empty when Copy or Cut is to fill it, and with the converted clipboard text when
    // Paste is to read from it. The system clipboard is touched only by onCommand.
    explicit BytesClipboard(std::string bytes = {}) : m_bytes(std::move(bytes)) {}
    void setText(const std::string& bytes) override { m_bytes = bytes; }
    bool hasText() const override { return !m_bytes.empty(); }
    std::string text() const override { return m_bytes; }
    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Shift+Tab arrives from Qt as Backtab, so both become Tab and the direction has to come from the
// Shift flag passed beside the key. Z and Y are named whether or not Ctrl is down; typeKey sorts
// out which of them are letters.
TextKey textKeyOf(const QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Backspace: return TextKey::Back;
        case Qt::Key_Delete: return TextKey::Delete;
        case Qt::Key_Home: return TextKey::Home;
        case Qt::Key_End: return TextKey::End;
        case Qt::Key_Left: return TextKey::Left;
        case Qt::Key_Right: return TextKey::Right;
        case Qt::Key_Up: return TextKey::Up;
        case Qt::Key_Down: return TextKey::Down;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return TextKey::Tab;
        case Qt::Key_Return:
        case Qt::Key_Enter: return TextKey::Return;
        case Qt::Key_Escape: return TextKey::Escape;
        case Qt::Key_Z: return TextKey::Z;
        case Qt::Key_Y: return TextKey::Y;
        default: return TextKey::Other;
    }
}

// Asks for the platform's standard key sequences rather than fixed letters, so alternatives such
// as Ctrl+Insert for Copy count too.
bool isClipboardKey(const QKeyEvent* e) {
    return e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Paste);
}

// Shift with a digit gives the digit's shifted character on the usual layouts; the shortcut
// tables want the digit.
int unshiftedDigit(int key) {
    // The order matters: index i stands for digit i + 1, so Key_Percent at index 4 gives Key_5.
    // Shifted 0 has no entry and comes back unchanged, as does a key that is already a digit.
    static constexpr int kShifted[] = {Qt::Key_Exclam,  Qt::Key_At,        Qt::Key_NumberSign,
                                       Qt::Key_Dollar,  Qt::Key_Percent,   Qt::Key_AsciiCircum,
                                       Qt::Key_Ampersand, Qt::Key_Asterisk, Qt::Key_ParenLeft};
    for (int i = 0; i < 9; ++i)
        if (kShifted[i] == key) return Qt::Key_1 + i;
    return key;
}

}  // namespace

// Needs a model, the text or lyric command, and an active editor together; an editor left open
// under another tool does not count. A true answer also guarantees a model, which lets callers
// dereference Model() without a test of their own.
bool CEMFView::IsTypingText() const {
    model::ScoreModel* m = Model();
    const int command = paletteManager().GetCurrentCommand();
    return m && (command == kText || command == kLyric) && m->m_TextEditor.IsActive();
}

// Keeps the input method enabled just while text is typed, so that single-key shortcuts are not
// swallowed by composition. The attribute doubles as the remembered state: if it already agrees,
// nothing is sent. The update makes Qt ask inputMethodQuery again, so both must give the same
// answer.
void CEMFView::followTextEditor() {
    const bool typing = IsTypingText();
    if (testAttribute(Qt::WA_InputMethodEnabled) == typing) return;
    setAttribute(Qt::WA_InputMethodEnabled, typing);
    QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

// An edit begun with one tool must not stay open under another. The document is marked modified
// and redrawn only when FinishEditOfOtherTool reports that it did something; the input method is
// then brought into line.
void CEMFView::paletteChanged(bool commandChosen) {
    model::ScoreModel* m = Model();
    if (!m || !document() || !TextTools(*m, paletteManager()).FinishEditOfOtherTool(commandChosen)) return;
    document()->setModifiedFlag(true);
    document()->updateAllViews(nullptr, 1, nullptr);
    followTextEditor();
}

// Commits the open edit from outside the keyboard path. A false answer from CommitTextEdit leaves
// the modified flag and the views as they were.
void CEMFView::finishTypedText() {
    model::ScoreModel* m = Model();
    if (!m || !document() || !m->CommitTextEdit()) return;
    document()->setModifiedFlag(true);
    document()->updateAllViews(nullptr, 1, nullptr);
    followTextEditor();
}

// An answer of 1 or less from the model brings no redraw. The modified flag is left alone, since a
// selection is not part of the score's content.
void CEMFView::clearSelection() {
    model::ScoreModel* m = Model();
    if (!m || !document()) return;
    platform::Rect area;
    if (model::ClearSelection(*m, store::kEditRow, &area) <= 1) return;
    document()->updateAllViews(nullptr, 1, nullptr);
}

// Marks the document modified as well as redrawing, so it belongs after an edit and not after a
// mere repaint.
void CEMFView::redrawTypedText() {
    model::ScoreModel* m = Model();
    if (!m || !document()) return;
    document()->setModifiedFlag(true);
    platform::Rect r = TextTools(*m, paletteManager()).InvalidRect();
    document::ViewUpdateHint hint;
    // With an area of 100, 200, 300, 220 the hint becomes 90, 190, 310, 230. An empty area is not
    // written at all; the margin would otherwise turn it into a 20 by 20 patch.
    if (r.right > r.left && r.bottom > r.top) {
        hint.rect[0] = r.left - kTypedTextMargin, hint.rect[1] = r.top - kTypedTextMargin;
        hint.rect[2] = r.right + kTypedTextMargin, hint.rect[3] = r.bottom + kTypedTextMargin;
    }
    document()->updateAllViews(nullptr, 1, &hint);
}

// Answers false only when no text is being typed. Otherwise the key is accepted and true returned
// even if it changed nothing, so that a stray key does not go on to act as a shortcut.
bool CEMFView::typeKey(QKeyEvent* e) {
    if (!IsTypingText()) return false;
    model::ScoreModel& m = *Model();
    TextTools tools(m, paletteManager());
    // Declared before the scoped keyboard so that it is destroyed after it; the editor's modifier
    // questions are answered from this object meanwhile.
    EventKeyboard modifiers(e->modifiers());
    platform::ScopedKeyboard scoped(modifiers);
    const bool ctrl = e->modifiers().testFlag(Qt::ControlModifier);
    const TextKey key = textKeyOf(e);
    bool changed = false;
    // Taken before the key is handled, because a key may close the editor without reporting a
    // change, and that still needs a redraw.
    const bool wasEditing = tools.IsEditing();
    // Z and Y are editing keys only with Ctrl; plain ones fall through to the text branch and are
    // typed. Any other Ctrl combination matches neither branch, so its control character is not
    // stored as text.
    if (key != TextKey::Other && !((key == TextKey::Z || key == TextKey::Y) && !ctrl)) {
        changed = tools.KeyDown({key, e->modifiers().testFlag(Qt::ShiftModifier), ctrl});
    } else if (!e->text().isEmpty() && !ctrl) {
        char32_t refused = 0;
        switch (tools.TypeText(e->text(), &refused)) {
            case TypedText::Stored: changed = true; break;
            case TypedText::Refused:
                platform::beeper().beep(platform::BeepKind::Error);
                framework::shell().setStatusText(
                    0, tr("The score text cannot hold %1.").arg(platform::describeCharacter(refused)));
                break;
            case TypedText::Ignored: break;
        }
    }
    // Once the editor has closed, the views are updated without a rectangle; while it stays open,
    // the area around the text is enough.
    if (changed || (wasEditing && !tools.IsEditing())) {
        if (!tools.IsEditing()) document()->updateAllViews(nullptr, 1, nullptr);
        else redrawTypedText();
        showModeCursor();
    }
    followTextEditor();
    e->accept();
    return true;
}

// Packs the event into a ViewKey and lets m_keyInput decide. Its answer can ask for a palette bar,
// a command, both or neither, with 0 meaning none, and these are carried out even when the key is
// reported as not handled.
bool CEMFView::shortcutKey(QKeyEvent* e) {
    ViewKey k;
    k.key = e->key();
    k.shift = e->modifiers().testFlag(Qt::ShiftModifier);
    k.ctrl = e->modifiers().testFlag(Qt::ControlModifier);
    k.alt = e->modifiers().testFlag(Qt::AltModifier);
    k.keypad = e->modifiers().testFlag(Qt::KeypadModifier);
    k.autoRepeat = e->isAutoRepeat();
    // Has to come before the key is looked up: Shift+5 on a US layout arrives as Key_Percent and
    // would miss the digit's entry.
    if (k.shift) k.key = unshiftedDigit(k.key);
    if (k.key == Qt::Key_Shift && k.autoRepeat) return true;
    // The range key's first press starts from no selection.
    const bool rangeKey = k.key == Qt::Key_M || (k.key == Qt::Key_Minus && k.keypad);
    // RangeKeyDown is asked before KeyDown sees this press, so it still tells whether the key was
    // already held. Without that test and the auto-repeat test, holding the key would keep wiping
    // the selection being made.
    if (rangeKey && !k.autoRepeat && !k.alt && !m_keyInput->RangeKeyDown()) clearSelection();
    const ViewKeyAnswer a = m_keyInput->KeyDown(k);
    if (a.showBar) {
        PaletteBarHost* host = paletteManager().BarHost();
        // The manager can only toggle a bar, so a visible one is left alone; toggling would hide
        // it. The host counts bars from 0, while the manager takes the full id.
        if (host && !host->IsBarVisible(a.showBar - kFirstPaletteBarId)) paletteManager().TogglePaletteBar(a.showBar);
    }
    if (a.command) {
        // Palette commands go to the manager. The view gets the first chance at the rest, and the
        // document is asked only if the view declines.
        if (IsPaletteCommand(a.command)) paletteManager().SelectCommand(a.command);
        else if (!onCommand(a.command) && document()) document()->onCommand(a.command);
    }
    showModeCursor();
    if (!a.handled) return false;
    e->accept();
    return true;
}

void CEMFView::keyReleaseEvent(QKeyEvent* e) {
    // Qt sends a release before each auto-repeated press. Passing those on to m_keyInput would
    // make a held key look let go, so only the final release counts.
    if (IsTypingText() || e->isAutoRepeat()) {
        View::keyReleaseEvent(e);
        return;
    }
    ViewKey k;
    k.key = e->key();
    k.alt = e->modifiers().testFlag(Qt::AltModifier);
    k.keypad = e->modifiers().testFlag(Qt::KeypadModifier);
    m_keyInput->KeyUp(k);
    // Escape drops the selection, unless a drag is under way.
    if (k.key == Qt::Key_Escape && !m_gesture.IsActive()) {
        clearSelection();
        onCommand(kCmdEscape);
    }
    showModeCursor();
    View::keyReleaseEvent(e);
}

bool CEMFView::event(QEvent* e) {
    // The readouts were written only while the view was active: a view that becomes active (its
    // window opened, chosen or raised) shows its own page, size and zoom.
    if (e->type() == QEvent::FocusIn) showReadouts();
    // Releases that happen after the focus has gone are delivered elsewhere, so held keys are
    // dropped here; otherwise they would still seem down when the view is active again.
    if (e->type() == QEvent::FocusOut) m_keyInput->ReleaseAll();
    // Tab held keeps the editing staff (the view's own key, not the keyboard focus's).
    if (!IsTypingText() && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab) {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    if (IsTypingText()) {
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // firing a shortcut. Clipboard keys are left to the shortcuts, whose commands have a
        // typing branch in onCommand.
        if (e->type() == QEvent::ShortcutOverride) {
            // Typing takes every key from the window's shortcuts except the clipboard's.
            auto* k = static_cast<QKeyEvent*>(e);
            if (!isClipboardKey(k)) {
                e->accept();
                return true;
            }
        }
        if (e->type() == QEvent::KeyPress) {
            // Tab moves between syllables, not the keyboard focus.
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
                keyPressEvent(k);
                return true;
            }
        }
    }
    return View::event(e);
}

// Only committed text is entered; an event with nothing but composition text goes to the base
// class. One commit may hold several characters, and the whole string goes to TypeText in a single
// call.
void CEMFView::inputMethodEvent(QInputMethodEvent* e) {
    if (!IsTypingText() || e->commitString().isEmpty()) {
        View::inputMethodEvent(e);
        return;
    }
    TextTools tools(*Model(), paletteManager());
    char32_t refused = 0;
    const TypedText result = tools.TypeText(e->commitString(), &refused);
    if (result == TypedText::Stored) redrawTypedText();
    if (result == TypedText::Refused) {
        platform::beeper().beep(platform::BeepKind::Error);
        framework::shell().setStatusText(0, tr("The score text cannot hold %1.").arg(platform::describeCharacter(refused)));
    }
    e->accept();
}

// Gives Qt the live typing state for ImEnabled, matching the attribute set by followTextEditor.
QVariant CEMFView::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImEnabled) return IsTypingText();
    return View::inputMethodQuery(query);
}

bool CEMFView::onCommand(int id) {
    if (IsTypingText() && (id == kCmdCopy || id == kCmdCut || id == kCmdPaste || id == kCmdPasteReplace)) {
        TextTools tools(*Model(), paletteManager());
        QClipboard* clipboard = QApplication::clipboard();
        if (id == kCmdCopy || id == kCmdCut) {
            BytesClipboard bytes;
            if (id == kCmdCopy) tools.Copy(bytes);
            else tools.Cut(bytes);
            // When no text was copied the system clipboard is left as it is, so an empty Copy does
            // not destroy what the user had there.
            if (!bytes.bytes().empty()) clipboard->setText(platform::cp1252ToQString(bytes.bytes()));
            if (id == kCmdCut) redrawTypedText();
            return true;
        }
        char32_t refused = 0;
        // The text is converted as a whole: a single character outside code page 1252 gives no
        // result, and nothing is pasted rather than a part. Paste and replace-paste take the same
        // path while typing.
        const std::optional<std::string> text = platform::qStringToCp1252Checked(clipboard->text(), &refused);
        if (!text) {
            platform::messageBoxes().show({tr("The clipboard's text holds %1, which a score text cannot hold. Nothing was pasted.")
                                               .arg(platform::describeCharacter(refused)),
                                           QString(), platform::MessageIcon::Warning});
            return true;
        }
        if (!tools.Paste(BytesClipboard(*text))) platform::beeper().beep(platform::BeepKind::Error);
        else redrawTypedText();
        return true;
    }
    return View::onCommand(id);
}

}  // namespace view
