#include "app/shell_resources.h"

#include <QStringList>
#include <functional>
#include <map>
#include <vector>

#include "app/app_commands.h"
#include "platform/strings.h"

namespace app {
namespace {

using framework::menuItem;
using framework::menuPopup;
using framework::menuSeparator;

// Menu captions.
enum : std::uint32_t {
    kFileMenu = 46100, kNewEnf, kOpen, kImport, kRecognize, kScanMusic, kAcquire, kSelectScanner,
    kChooseInterface, kOwnInterface, kScannerInterface, kCdWriter, kExit, kClose, kSave, kSaveAs,
    kViewMenu = 46120, kNavigator, kScoreToolbar, kTextToolbar, kImageToolbar, kMiniConsole,
    kPrintPreviewToolbar, kStatusBar, kPalettes, kPaletteNotes, kPaletteRests, kPaletteArticulations,
    kPaletteClefs, kPaletteBarlines, kPaletteSignatures, kPaletteGroups, kPaletteDynamics, kPaletteTempo,
    kPaletteText, kShowAll, kHideAll, kReset, kRecycle, kResetTools, kOpenAtStartup, kConvertMidi,
    kResetWarnings,
    kEditMenu = 46150, kUndo, kRedo, kOptionsMenu, kAutoSave,
    kHelpMenu = 46170, kOnlineHelp, kDownloads, kUpdates, kManual, kManualOnline, kManualLocal, kAbout,
    kRecentFile = 46190,
    kPrint = 46200, kPrintPreview, kSaveAsPdf, kPreviousPage, kNextPage, kTrueScrolling, kTrueScrollingOff,
    kTrueScrollingVertical, kTrueScrollingHorizontal, kShowActiveStaff, kHiddenSymbols, kColourMode, kColourBlack,
    kColourVoice, kColourPart, kMeasureNumbers, kMeasureNumbersNone, kMeasureNumbersEveryStaff,
    kMeasureNumbersEveryMeasure, kZoom = 46220, kZoomStepFirst,
};

}  // namespace

const framework::MenuNode& mainMenu() {
    static const framework::MenuNode menu = [] {
        std::vector<framework::MenuNode> palettes;
        for (int i = 0; i < 10; ++i) palettes.push_back(menuItem(cmd::kPaletteFirst + i, kPaletteNotes + i));
        palettes.push_back(menuSeparator());
        palettes.push_back(menuItem(cmd::kPalettesShowAll, kShowAll));
        palettes.push_back(menuItem(cmd::kPalettesHideAll, kHideAll));
        palettes.push_back(menuItem(cmd::kPalettesReset, kReset));
        palettes.push_back(menuItem(cmd::kPalettesRecycle, kRecycle));
        std::vector<framework::MenuNode> zoomSteps;
        for (int i = 0; i < 12; ++i) zoomSteps.push_back(menuItem(270 + i, kZoomStepFirst + i));
        return menuPopup(0, {
            menuPopup(kFileMenu, {
                menuItem(cmd::kFileNew, kNewEnf),
                menuItem(cmd::kFileOpen, kOpen),
                menuItem(cmd::kFileImport, kImport),
                menuItem(cmd::kFileClose, kClose),
                menuSeparator(),
                menuItem(cmd::kFileSave, kSave),
                menuItem(cmd::kFileSaveAs, kSaveAs),
                menuItem(34106, kSaveAsPdf),
                menuSeparator(),
                menuItem(cmd::kFilePrint, kPrint),
                menuItem(57609, kPrintPreview),
                menuSeparator(),
                menuItem(cmd::kRecognize, kRecognize),
                menuPopup(kScanMusic, {
                    menuItem(cmd::kScanAcquire, kAcquire),
                    menuItem(cmd::kScanSelect, kSelectScanner),
                    menuPopup(kChooseInterface, {
                        menuItem(cmd::kScanOwnInterface, kOwnInterface),
                        menuItem(cmd::kScanDriverInterface, kScannerInterface),
                    }),
                }),
                menuSeparator(),
                menuItem(cmd::kCdWriter, kCdWriter),
                menuSeparator(),
                menuItem(cmd::kFileMruFirst, kRecentFile),
                menuItem(cmd::kFileMruFirst + 1, kRecentFile),
                menuItem(cmd::kFileMruFirst + 2, kRecentFile),
                menuItem(cmd::kFileMruFirst + 3, kRecentFile),
                menuSeparator(),
                menuItem(cmd::kAppExit, kExit),
            }),
            menuPopup(kEditMenu, {
                menuItem(cmd::kEditUndo, kUndo),
                menuItem(cmd::kEditRedo, kRedo),
            }),
            menuPopup(kViewMenu, {
                menuItem(cmd::kViewNavigator, kNavigator),
                menuItem(cmd::kViewScoreToolbar, kScoreToolbar),
                menuItem(cmd::kViewTextToolbar, kTextToolbar),
                menuItem(cmd::kViewImageToolbar, kImageToolbar),
                menuItem(cmd::kViewMiniConsole, kMiniConsole),
                menuItem(cmd::kViewPrintPreviewToolbar, kPrintPreviewToolbar),
                menuItem(cmd::kViewStatusBar, kStatusBar),
                menuSeparator(),
                menuPopup(kZoom, std::move(zoomSteps)),
                menuItem(32807, kPreviousPage),
                menuItem(32808, kNextPage),
                menuPopup(kTrueScrolling, {
                    menuItem(32809, kTrueScrollingOff),
                    menuItem(32810, kTrueScrollingVertical),
                    menuItem(32811, kTrueScrollingHorizontal),
                }),
                menuItem(32918, kShowActiveStaff),
                menuItem(33159, kHiddenSymbols),
                menuSeparator(),
                menuPopup(kPalettes, std::move(palettes)),
                menuItem(cmd::kResetToolsAndPalettes, kResetTools),
                menuItem(cmd::kPalettesOpenAtStartup, kOpenAtStartup),
                menuSeparator(),
                menuItem(cmd::kConvertMidiToEnf, kConvertMidi),
                menuItem(cmd::kResetWarnings, kResetWarnings),
            }),
            menuPopup(kOptionsMenu, {
                menuItem(cmd::kOptionsAutoSave, kAutoSave),
                menuPopup(kColourMode, {
                    menuItem(115, kColourBlack),
                    menuItem(116, kColourVoice),
                    menuItem(117, kColourPart),
                }),
                menuPopup(kMeasureNumbers, {
                    menuItem(32858, kMeasureNumbersNone),
                    menuItem(32860, kMeasureNumbersEveryStaff),
                    menuItem(32859, kMeasureNumbersEveryMeasure),
                }),
            }),
            menuPopup(kHelpMenu, {
                menuItem(cmd::kHelpOnline, kOnlineHelp),
                menuItem(cmd::kHelpDownloads, kDownloads),
                menuItem(cmd::kHelpUpdates, kUpdates),
                menuPopup(kManual, {
                    menuItem(cmd::kHelpManualOnline, kManualOnline),
                    menuItem(cmd::kHelpManualLocal, kManualLocal),
                }),
                menuSeparator(),
                menuItem(cmd::kAppAbout, kAbout),
            }),
        });
    }();
    return menu;
}

framework::MenuNode mainMenuPart(std::string_view name) {
    const std::uint32_t textId = name == "palettes" ? std::uint32_t(kPalettes)
                                 : name == "help"   ? std::uint32_t(kHelpMenu)
                                 : name == "zoom"   ? std::uint32_t(kZoom)
                                 : name == "scan"   ? std::uint32_t(kScanMusic)
                                                    : 0;
    const std::function<const framework::MenuNode*(const framework::MenuNode&)> find =
        [&](const framework::MenuNode& n) -> const framework::MenuNode* {
        if (textId && n.textId == textId && !n.children.empty()) return &n;
        for (const framework::MenuNode& c : n.children)
            if (const framework::MenuNode* hit = find(c)) return hit;
        return nullptr;
    };
    const framework::MenuNode* hit = find(mainMenu());
    return hit ? *hit : framework::MenuNode{};
}

std::span<const framework::Accelerator> mainAccelerators() {
    static const std::vector<framework::Accelerator> table = [] {
        std::vector<framework::Accelerator> t = {
            {QKeySequence(Qt::CTRL | Qt::Key_N), cmd::kFileNew},
            {QKeySequence(Qt::CTRL | Qt::Key_O), cmd::kFileOpen},
            {QKeySequence(Qt::CTRL | Qt::Key_S), cmd::kFileSave},
            {QKeySequence(Qt::CTRL | Qt::Key_P), cmd::kFilePrint},
            {QKeySequence(Qt::CTRL | Qt::Key_Z), 57643},  // undo
            {QKeySequence(Qt::CTRL | Qt::Key_Y), 57644},  // redo
            {QKeySequence(Qt::CTRL | Qt::Key_X), cmd::kEditCut},
            {QKeySequence(Qt::CTRL | Qt::Key_C), cmd::kEditCopy},
            {QKeySequence(Qt::CTRL | Qt::Key_V), cmd::kEditPaste},
            {QKeySequence(Qt::CTRL | Qt::Key_R), 57639},  // paste replace
            {QKeySequence(Qt::CTRL | Qt::Key_A), 57642},  // select all
            {QKeySequence(Qt::Key_Delete), 57632},        // delete
            {QKeySequence(Qt::CTRL | Qt::Key_T), 32851},  // transpose
            {QKeySequence(Qt::CTRL | Qt::Key_Q), 101},    // zoom mode
            {QKeySequence(Qt::CTRL | Qt::Key_E), 57351},  // error check
            {QKeySequence(Qt::CTRL | Qt::Key_F), 32816},  // instrument templates
            {QKeySequence(Qt::CTRL | Qt::Key_M), 32819},  // system manager
            {QKeySequence(Qt::CTRL | Qt::Key_G), 32876},  // go to
            {QKeySequence(Qt::CTRL | Qt::Key_U), 32892},  // default voices
            {QKeySequence(Qt::CTRL | Qt::Key_9), 32872},  // playback console
            {QKeySequence(Qt::Key_F1), cmd::kResetToolsAndPalettes},
        };
        for (int bar = 1; bar <= 8; ++bar)  // F2-F9 show or hide palette bars 1-8
            t.push_back({QKeySequence(Qt::Key_F2 + (bar - 1)), cmd::kPaletteFirst + bar});
        return t;
    }();
    return table;
}

std::span<const int> toolbarButtons(int toolbarId) {
    static const std::map<int, std::vector<int>> bars = {
        {bar::kMainToolBar, {cmd::kFileNew, cmd::kFileOpen, cmd::kFileSave, 0, cmd::kEditCut, cmd::kEditCopy,
                             cmd::kEditPaste, 0, cmd::kFilePrint, 0, 32855, 0, cmd::kAppAbout}},
        {bar::kNavigator, {cmd::kScanAcquire, cmd::kOpenImage, cmd::kRecognize, cmd::kOpenEnf, cmd::kNewMidi,
                           cmd::kMidiInput, 22411, 33134}},
        {bar::kScoreToolBar, {33207, 33186, 32855, 32834, 32835, 32836, 32854, 0, 32851, 32853, 0, 33189, 32839, 0,
                              33174, 32937, 32872}},
        {bar::kTextToolBar, {16529, 16530, 16531, 32980, 32981, 32982, 32983, 0, 32988, 32989}},
        {bar::kImageToolBar, {32805, 32771, 0, 142, 143, 0, 99, 98, 97, 100, 0, 33173, 33194, 0, 34107}},
        {bar::kPrintPreviewToolBar, {cmd::kFilePrint, 0, cmd::kReturnToMainView}},
        {bar::kMiniConsole, {1171, 1172, 1173, 1174}},
    };
    auto it = bars.find(toolbarId);
    if (it == bars.end()) return {};
    return it->second;
}

framework::CommandTexts commandTexts(int commandId) {
    const QStringList parts = platform::loadQString(std::uint32_t(commandId)).split(u'\n');
    framework::CommandTexts t;
    t.prompt = parts.value(0);
    t.toolTip = parts.value(1);
    return t;
}

}  // namespace app
