// Command ids the application shell handles or places in its menus and toolbars, and the ids of
// its control bars and status panes.
#pragma once

namespace app::cmd {

// Application and framework commands.
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileSave = 57603;
inline constexpr int kFilePrint = 57607;
inline constexpr int kReturnToMainView = 33199;
inline constexpr int kFileImport = 57367;
inline constexpr int kRecognize = 32863;
inline constexpr int kScanAcquire = 32867;
inline constexpr int kScanSelect = 32868;
inline constexpr int kScanOwnInterface = 32949;
inline constexpr int kScanDriverInterface = 32950;
inline constexpr int kCdWriter = 34103;
// First and last bound a run with both ends included, here four ids. The position in the list is
// the id minus the first, so 57618 is entry 2 counting from 0.
inline constexpr int kFileMruFirst = 57616;
inline constexpr int kFileMruLast = 57619;
inline constexpr int kAppExit = 57665;
inline constexpr int kAppAbout = 57664;
inline constexpr int kNewMidi = 32923;
inline constexpr int kMidiInput = 32913;
inline constexpr int kOpenEnf = 32914;
inline constexpr int kOpenImage = 32915;
inline constexpr int kConvertMidiToEnf = 32890;
inline constexpr int kResetWarnings = 32926;
// The help ids run from 330 to 336 without 333 and are not in order here, so they should be
// compared by name and not as a range.
inline constexpr int kHelpOnline = 331;
inline constexpr int kHelpDownloads = 332;
inline constexpr int kHelpManualOnline = 334;
inline constexpr int kHelpManualLocal = 335;
inline constexpr int kHelpUpdates = 336;
inline constexpr int kHelpManualPresent = 330;  // the manual, as the program's help index finds it
inline constexpr int kHelpIndex = 57666;
inline constexpr int kFileClose = 57602;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kEditUndo = 57643;
inline constexpr int kEditRedo = 57644;
inline constexpr int kOptionsAutoSave = 32893;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditPaste = 57637;
inline constexpr int kWindowNew = 57648;
inline constexpr int kWindowArrange = 57649;
inline constexpr int kWindowCascade = 57650;
inline constexpr int kWindowTile = 57651;
// The same number as app::bar::kStatusBar, which is written there as 0xE801: the command and the
// bar share one id.
inline constexpr int kViewStatusBar = 59393;

// The main frame's own commands.
inline constexpr int kViewNavigator = 32912;
inline constexpr int kViewImageToolbar = 32799;
inline constexpr int kViewScoreToolbar = 32838;
inline constexpr int kViewTextToolbar = 32930;
inline constexpr int kViewMiniConsole = 32935;
inline constexpr int kViewPrintPreviewToolbar = 34108;
// Eleven ids, both ends included. The next number, 16395, is already app::bar::kNavigator
// (0x400B), so the range cannot grow upwards without a clash.
inline constexpr int kPaletteFirst = 16384;
inline constexpr int kPaletteLast = 16394;
inline constexpr int kPalettesShowAll = 32897;
inline constexpr int kPalettesHideAll = 32898;
// Lies far outside the palette range above, so a range test does not catch it.
inline constexpr int kPalettesRecycle = 99;
inline constexpr int kPalettesReset = 32877;
inline constexpr int kResetToolsAndPalettes = 32928;
inline constexpr int kPalettesOpenAtStartup = 33172;
// The order in the run is fixed by position: 1171 plus 2 is play/pause.
inline constexpr int kMiniConsoleFirst = 1171;  // jump to the beginning, stop, play/pause, record
inline constexpr int kMiniConsoleLast = 1174;

// Status panes (their strings give the widths).
inline constexpr int kPaneZoom = 16;
inline constexpr int kPanePosition = 17;
inline constexpr int kPaneSize = 18;
inline constexpr int kPanePart = 21;
inline constexpr int kPanePage = 22;

}  // namespace app::cmd

namespace app::bar {
inline constexpr int kMainToolBar = 128;
inline constexpr int kTextToolBar = 131;
inline constexpr int kImageToolBar = 133;
inline constexpr int kScoreToolBar = 134;
inline constexpr int kPrintPreviewToolBar = 901;
// Directly below the console's own commands, which start at 1171. Its show command,
// kViewMiniConsole, is a separate number.
inline constexpr int kMiniConsole = 1170;
inline constexpr int kNavigator = 0x400B;
inline constexpr int kStatusBar = 0xE801;
}  // namespace app::bar
