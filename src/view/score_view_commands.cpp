#include "view/score_view_commands.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>

#include "document/score_document.h"
#include "framework/command_target.h"
#include "framework/document.h"
#include "framework/shell.h"
#include "model/beam_passes.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/check_message_box.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "store/block_layouts.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "view/chord_font.h"
#include "view/click_undo.h"
#include "view/colour_dialog.h"
#include "view/page_images.h"
#include "view/palette_manager.h"
#include "view/score_view.h"
#include "view/voice_colours_dialog.h"
#include "model/stem_voice_commands.h"

namespace view {
namespace {

// The hints on entering and switching hidden symbols, shown as the mode is switched on until
// their box is ticked.
constexpr std::uint32_t kOptionHiddenSymbolHints = 0x10;
constexpr std::uint32_t kHiddenSymbolHintsText = 132;

using model::StemVoiceCommands;

using namespace view_settings;

platform::EnfViewSettings& settings() { return platform::programSettings().enfView; }

// The mode in force before Select was switched on.
std::uint32_t g_modeBeforeSelect = edit_mode::kInsert;


// The controller display byte with the tempo kind shown in the background of the staves.
constexpr std::uint8_t kTempoInBackground = 0x21;

// Bits of a score part's first flag byte that say its header is placed.
constexpr std::uint8_t kHeaderPlacedBits = 0x0C;

// The main window's Text and Controllers toolbar.
constexpr int kTextAndControllersBar = 131;

void updateViews(CEMFView& view, int hint) {
    if (framework::Document* doc = view.document()) doc->updateAllViews(nullptr, hint, nullptr);
    else view.onDocumentUpdate(nullptr, hint, nullptr);
}

void setOptionBits(std::uint16_t mask, std::uint16_t bits) {
    settings().setU16(0, std::uint16_t((settings().u16(0) & ~mask) | (bits & mask)));
}

bool hasSelection(CEMFView& view) {
    model::ScoreModel* m = view.Model();
    return m && (m->m_nSelectedCount > 0 || m->PartHasSelection(0));
}

// The controllers drawn over the staves (filled or line view).
bool controllersOverStaves() {
    const int display = settings().u8(kControllerDisplay) & 0x0F;
    return display == 2 || display == 3;
}

void setMode(std::uint32_t bits) {
    paletteManager().SetEditMode(edit_mode::kModeMask, bits);
    paletteManager().RefreshModeCursor(0);
}

}  // namespace

void ToggleSelectMode() {
    PaletteManager& palette = paletteManager();
    if (palette.EditMode() & edit_mode::kSelect) {
        palette.SetEditMode(edit_mode::kModeMask, g_modeBeforeSelect);
        if (palette.EditMode() & edit_mode::kSelect) palette.SetEditMode(edit_mode::kModeMask, edit_mode::kInsert);
    } else {
        g_modeBeforeSelect = palette.EditMode() & edit_mode::kModeMask;
        palette.SetEditMode(edit_mode::kModeMask, edit_mode::kSelect);
    }
    palette.RefreshModeCursor(0);
}

bool EnterVoicePick(CEMFView& view) {
    if (hasSelection(view) || (paletteManager().EditMode() & edit_mode::kVoicePick)) return false;
    setMode(edit_mode::kVoicePick);
    return true;
}

int ChooseVoice(CEMFView& view, int command) {
    model::ScoreModel* m = view.Model();
    if (!m) return 0;
    if (!hasSelection(view)) {
        m->m_nVoice = command - kCmdVoiceFirst + 1;
        return m->m_nVoice;
    }
    // With a selection the voice goes to the selected music; "no voice" changes nothing.
    if (command == kCmdVoiceLast || !m->BeginUndoStep(kUndoScorePart)) return 0;
    const int changed = StemVoiceCommands(*m).SetSelectionVoice(command - kCmdVoiceFirst);
    m->EndUndoStep(changed > 0 ? 1 : 0);
    if (changed > 0 && view.document()) view.document()->setModifiedFlag(true);
    updateViews(view, 1);
    return 0;
}

bool StepControllerHeight(int direction) {
    const std::uint8_t display = settings().u8(kControllerDisplay);
    if ((display & 0x0F) == 0) return false;
    const bool tempo = (display & 0x20) != 0;
    const std::uint8_t heights = settings().u8(kControllerHeights);
    const int shift = tempo ? 4 : 0;
    const int height = heights >> shift & 0x0F;
    const int next = height + direction;
    if (next < 0 || next > kMaxControllerHeight) return false;
    settings().setU8(kControllerHeights, std::uint8_t((heights & ~(0x0F << shift)) | next << shift));
    return true;
}

void SetControllerDisplayMode(int mode) {
    const std::uint8_t display = settings().u8(kControllerDisplay);
    const auto overStaves = [](int m) { return m == 2 || m == 3; };
    const bool wasOver = overStaves(display & 0x0F), over = overStaves(mode);
    settings().setU8(kControllerDisplay, std::uint8_t((display & 0xF0) | (mode & 0x0F)));
    PaletteManager& palettes = paletteManager();
    // The palettes are put aside as the controllers come over the staves and brought back as they
    // leave; between filled and line view the state put aside stays (taking it again would keep
    // the empty state and lose the user's).
    if (over && !wasOver) {
        palettes.SnapshotState();
        palettes.SetEditMode(edit_mode::kModeMask, 0);
        palettes.ReleaseButtons(true);
    } else if (!over && wasOver) {
        palettes.RestoreState();
    }
    palettes.RefreshModeCursor(0);
}

void InstallScoreViewCommands(CEMFView& view, framework::CommandMap& commands) {
    CEMFView* v = &view;
    const auto optionToggle = [v, &commands](int id, std::uint16_t bit) {
        commands.on(
            id,
            [v, bit] {
                settings().setU16(0, settings().u16(0) ^ bit);
                updateViews(*v, 1);
            },
            [bit](framework::CommandUpdate& u) {
                u.enable();
                u.setCheck(settings().u16(0) & bit);
            });
    };
    optionToggle(kCmdRecordRectangles, kRecordRectangles);
    // Controller windows over the staves highlight the active staff only while it is shown; they
    // learn of the change at once, as they are not drawn again with the page.
    commands.on(
        kCmdShowActiveStaff,
        [v] {
            settings().setU16(0, settings().u16(0) ^ kShowActiveStaff);
            if (model::ScoreModel* m = v->Model(); m && controllersOverStaves())
                m->SetActiveStaffDisplay((settings().u16(0) & kShowActiveStaff) ? 1 : 0);
            updateViews(*v, 1);
        },
        [](framework::CommandUpdate& u) {
            u.enable();
            u.setCheck(settings().u16(0) & kShowActiveStaff);
        });
    // Beams across bar lines: the option changes the beams of the whole score part, as one undo
    // step (the option itself stays as set).
    commands.on(
        kCmdCrossMeasureBeams,
        [v] {
            settings().setU16(0, settings().u16(0) ^ kKeepBeamsAcrossBarlines);
            if (model::ScoreModel* m = v->Model()) {
                const bool step = m->BeginUndoStep(kUndoScorePart) == 1;
                const int changed = model::RebeamScorePart(*m);
                if (step) m->EndUndoStep(changed > 0 ? 1 : 0);
                if (changed > 0 && v->document()) v->document()->setModifiedFlag(true);
            }
            updateViews(*v, 0);
        },
        [](framework::CommandUpdate& u) {
            u.enable();
            u.setCheck(settings().u16(0) & kKeepBeamsAcrossBarlines);
        });

    commands.onRange(
        kCmdPartNamesFirst, kCmdPartNamesLast,
        [v](int id) {
            setOptionBits(kPartNameBits, std::uint16_t((id - kCmdPartNamesFirst) << 2));
            // The names change the room left of the staves: the next layout places the header anew.
            if (model::ScoreModel* m = v->Model(); m && m->GetContext()) {
                const store::ScorePartBlockRef part = store::CurrentScorePartBlock(*m->GetContext(), store::kEditRow);
                if (part.data()) part.setFlags(std::uint8_t(part.flags() & ~kHeaderPlacedBits));
            }
            updateViews(*v, 1);
        },
        [](framework::CommandUpdate& u) {
            u.enable();
            u.setRadio(((settings().u16(0) & kPartNameBits) >> 2) == unsigned(u.id - kCmdPartNamesFirst));
        });
    commands.onRange(
        kCmdPageNumbersFirst, kCmdPageNumbersLast,
        [v](int id) {
            const int index = id - kCmdPageNumbersFirst;  // 0-2 which pages, 3-5 where
            const std::uint16_t word = settings().u16(kPageNumbers);
            const std::uint16_t next = index < 3 ? std::uint16_t((word & ~0x3) | index)
                                                 : std::uint16_t((word & ~0xC) | (index - 3) << 2);
            settings().setU16(kPageNumbers, next);
            updateViews(*v, 1);
        },
        [](framework::CommandUpdate& u) {
            const int index = u.id - kCmdPageNumbersFirst;
            const std::uint16_t word = settings().u16(kPageNumbers);
            u.enable();
            u.setRadio(index < 3 ? (word & 0x3) == index : (word >> 2 & 0x3) == index - 3);
        });
    commands.onRange(
        kCmdRehearsalNumbers, kCmdRehearsalLetters,
        [v](int id) {
            const std::uint8_t b = settings().u8(kRehearsal);
            settings().setU8(kRehearsal, id == kCmdRehearsalLetters ? b | 1 : b & ~1);
            paletteManager().ShowRehearsalButtons(1);
            paletteManager().RefreshModeCursor(0);
            v->update();
        },
        [](framework::CommandUpdate& u) {
            u.enable();
            u.setRadio((settings().u8(kRehearsal) & 1) == (u.id == kCmdRehearsalLetters ? 1 : 0));
        });
    commands.onRange(
        kCmdMeasureNumbersNone, kCmdMeasureNumbersEveryStaff,
        [v](int id) {
            const int value = id == kCmdMeasureNumbersNone ? 0 : id == kCmdMeasureNumbersEveryStaff ? 1 : 2;
            settings().setU8(kMeasureNumbers, std::uint8_t(value));
            updateViews(*v, 1);
        },
        [](framework::CommandUpdate& u) {
            const int value = u.id == kCmdMeasureNumbersNone ? 0 : u.id == kCmdMeasureNumbersEveryStaff ? 1 : 2;
            u.enable();
            u.setRadio(settings().u8(kMeasureNumbers) == value);
        });
    const auto setColourMode = [v](int mode) {
        setOptionBits(kColourModeBits, std::uint16_t(mode));
        updateViews(*v, 1);
    };
    commands.onRange(
        kCmdColourModeFirst, kCmdColourModeLast, [setColourMode](int id) { setColourMode(id - kCmdColourModeFirst); },
        [](framework::CommandUpdate& u) {
            u.enable();
            u.setRadio(int(settings().u16(0) & kColourModeBits) + kCmdColourModeFirst == u.id);
        });
    commands.on(kCmdVoiceVisibility,
                [setColourMode] { setColourMode((settings().u16(0) & kColourModeBits) != 0 ? 0 : 1); });
    commands.onRange(kCmdVoiceFirst, kCmdVoiceLast, [v](int id) { ChooseVoice(*v, id); });
    commands.on(
        kCmdVoiceColour,
        [v] {
            // With Ctrl the button defines the voice colours instead.
            if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) {
                if (!v->onCommand(kCmdDefineVoiceColours) && v->document()) v->document()->onCommand(kCmdDefineVoiceColours);
                return;
            }
            EnterVoicePick(*v);
            QMenu menu(v);
            const int current = v->Model() ? v->Model()->m_nVoice : 0;
            for (int voice = 1; voice <= 4; ++voice) {
                QAction* a = menu.addAction(QCoreApplication::translate("CEMFView", "Voice %1").arg(voice));
                a->setCheckable(true);
                a->setChecked(voice == current);
                QObject::connect(a, &QAction::triggered, v, [v, voice] { ChooseVoice(*v, kCmdVoiceFirst + voice - 1); });
            }
            menu.exec(QCursor::pos());
        },
        [](framework::CommandUpdate& u) {
            u.enable((settings().u16(0) & kColourModeBits) == 1);
            u.setCheck(paletteManager().EditMode() & edit_mode::kVoicePick);
        });
    commands.on(
        kCmdHiddenSymbols,
        [v] {
            paletteManager().SetEditMode(edit_mode::kShowHidden, paletteManager().EditMode() ^ edit_mode::kShowHidden);
            if (paletteManager().EditMode() & edit_mode::kShowHidden)
                platform::ShowHintsWhileOption(kOptionHiddenSymbolHints, kHiddenSymbolHintsText);
            paletteManager().RefreshModeCursor(0);
            updateViews(*v, 1);
        },
        [](framework::CommandUpdate& u) {
            u.enable();
            u.setCheck(paletteManager().EditMode() & edit_mode::kShowHidden);
        });
    commands.on(
        kCmdHintBox,
        [] {
            auto& app = platform::programSettings().application;
            app.setU32(0, app.u32(0) ^ kAppHintBox);
        },
        [](framework::CommandUpdate& u) {
            u.enable();
            u.setCheck(platform::programSettings().application.u32(0) & kAppHintBox);
        });
    const auto modeUpdate = [](std::uint32_t bit) {
        return [bit](framework::CommandUpdate& u) {
            u.enable();
            u.setRadio(paletteManager().EditMode() & bit);
        };
    };
    commands.on(
        kCmdSelectMode,
        [v] {
            ToggleSelectMode();
            updateViews(*v, 1);
        },
        modeUpdate(edit_mode::kSelect));
    commands.on(kCmdHandMode, [] { setMode(edit_mode::kHand); }, modeUpdate(edit_mode::kHand));
    commands.on(kCmdPropertiesMode, [] { setMode(edit_mode::kProperties); }, modeUpdate(edit_mode::kProperties));
    // The controllers' display in the low four bits: 0 hidden, 1 background, 2 filled, 3 line view.
    // The edits of every score's controller windows go into its score; over the staves the
    // Text and Controllers toolbar is shown.
    const auto showControllers = [v](int wanted) {
        const std::uint8_t display = settings().u8(kControllerDisplay);
        if ((display & 0x0F) == wanted) return;
        SetControllerDisplayMode(wanted);
        for (document::CEMFDoc* d : document::CEMFDoc::allDocuments()) {
            model::ScoreModel* m = d->scoreModel();
            if (!m) continue;
            if (m->CommitControllerEdits(1)) d->setModifiedFlag(true);
            d->updateAllViews(nullptr, 0, nullptr);
        }
        if (v->document() == nullptr) v->onDocumentUpdate(nullptr, 0, nullptr);
        if (wanted == 2 || wanted == 3)
            if (auto* bar = qobject_cast<QWidget*>(framework::shell().controlBar(kTextAndControllersBar)); bar && bar->isHidden())
                bar->show();
    };
    commands.onRange(
        kCmdControllerDisplayFirst, kCmdControllerDisplayLast,
        [showControllers](int id) { showControllers(id - kCmdControllerDisplayFirst); },
        [](framework::CommandUpdate& u) {
            u.enable();
            u.setRadio((settings().u8(kControllerDisplay) & 0x0F) + kCmdControllerDisplayFirst == u.id);
        });
    // The kind of controller shown: velocity (0x10) or tempo (0x20) in the high four bits. The kind
    // already shown chosen again hides its line view, or shows the line view from any other
    // display, so one button shows and hides the curve. Another kind keeps the display mode, or shows the line view when
    // the controllers were hidden, since choosing a kind means to see it; a kind neither of the two
    // (damaged settings) becomes velocity. Every score's engine applies the controller settings
    // again (its pane takes the kind's colours); the pane commits what the other kind's windows
    // hold when it sees the change at the next paint.
    commands.onRange(
        kCmdControllerVelocity, kCmdControllerTempo,
        [v, showControllers](int id) {
            const std::uint8_t display = settings().u8(kControllerDisplay);
            const int shown = display & 0xF0;
            const int chosen = id == kCmdControllerVelocity ? 0x10 : 0x20;
            if (shown == chosen) {
                showControllers((display & 0x0F) == kControllersInLineView ? 0 : kControllersInLineView);
                return;
            }
            const int kind = shown == 0x10 ? chosen : 0x10;
            settings().setU8(kControllerDisplay, std::uint8_t(kind | (display & 0x0F)));
            for (document::CEMFDoc* d : document::CEMFDoc::allDocuments())
                if (model::ScoreModel* m = d->scoreModel()) m->ApplyControllerSettings();
            if ((display & 0x0F) == 0)
                showControllers(kControllersInLineView);
            else
                updateViews(*v, 0);
        },
        [](framework::CommandUpdate& u) {
            // Hidden controllers show no kind as chosen.
            const std::uint8_t display = settings().u8(kControllerDisplay);
            u.enable();
            u.setRadio((display & 0x0F) != 0 && (display & 0xF0) == (u.id == kCmdControllerVelocity ? 0x10 : 0x20));
        });
    commands.onRange(
        kCmdControllerHigher, kCmdControllerLower,
        [v](int id) {
            if (StepControllerHeight(id == kCmdControllerHigher ? 1 : -1)) v->update();
        },
        [](framework::CommandUpdate& u) {
            const std::uint8_t display = settings().u8(kControllerDisplay);
            const int shift = (display & 0x20) ? 4 : 0;
            const int height = settings().u8(kControllerHeights) >> shift & 0x0F;
            u.enable((display & 0x0F) != 0 &&
                     (u.id == kCmdControllerHigher ? height < kMaxControllerHeight : height > 0));
        });
    // The tempo curve kept behind the staves is not drawn anew as tempo marks change: this brings
    // the score's tempo into it.
    commands.on(
        kCmdUpdateControllersInBackground,
        [v] {
            if (model::ScoreModel* m = v->Model())
                if (m->CommitControllerEdits(1) && v->document()) v->document()->setModifiedFlag(true);
            updateViews(*v, 0);
        },
        [](framework::CommandUpdate& u) { u.enable(settings().u8(kControllerDisplay) == kTempoInBackground); });
    // With Shift and Ctrl held (and the beep given) the same two commands choose the ink of
    // one-bit page images and the score's default symbol colour.
    commands.onRange(kCmdBackgroundImagePane, kCmdBackgroundScorePane, [v](int id) {
        const bool inks = platform::keyboard().isDown(platform::ModifierKey::Shift) &&
                          platform::keyboard().isDown(platform::ModifierKey::Control) &&
                          platform::beeper().beep(platform::BeepKind::Ok);
        const int offset = inks ? (id == kCmdBackgroundImagePane ? kImageInk : kSymbolColour)
                                : (id == kCmdBackgroundImagePane ? kImagePaneBackground : kScorePaneBackground);
        const std::optional<std::uint32_t> colour = ChooseColour(settings().u32(std::size_t(offset)), v);
        if (!colour) return;
        settings().setU32(std::size_t(offset), *colour);
        if (!inks && id == kCmdBackgroundScorePane) {
            settings().setU32(kControllerBackground, *colour);
            if (model::ScoreModel* m = v->Model()) m->ApplyControllerSettings();
        }
        updateViews(*v, 0);
    });
    commands.on(
        kCmdImageInformation,
        [v] {
            if (auto* doc = dynamic_cast<document::CEMFDoc*>(v->document()))
                ShowPageImageInfo(*doc, v->CurrentPage(), v->cursorRow());
        },
        [v](framework::CommandUpdate& u) {
            auto* doc = dynamic_cast<document::CEMFDoc*>(v->document());
            u.enable(doc && HasPageImagePath(*doc, v->CurrentPage(), v->cursorRow()));
        });
    InstallChordFontCommand(view, commands);
}

}  // namespace view
