// The menus of the main window: its own, shown while no document window is open, and those of the
// score, image and MIDI windows, which it swaps in for the active window's kind. Items no handler
// takes show disabled. An item names its command's row (command_table.h), which gives its
// caption and key; a caption written here is the one this menu shows instead (an access letter
// free in this menu).
#include <QtGlobal>

#include "app/command_table.h"
#include "app/shell_resources.h"

namespace app {
namespace {

// An outline reads one line per item, and two more spaces of indent put a line inside the heading
// above it. A heading has no bar, as "&File". After a bar comes a command's name, so "|Open" takes
// its caption from the command's row, while "Part > &Black|ColorModeBlack" brings its own. A name
// starting with "@" inserts a shared pop-up, and "-" is a separator at its own depth. One command
// may read differently per window: ImageToolbar is "&Image Toolbar" here, "Image &Toolbar" in the
// image menu, and has its row's caption in the score menu.
constexpr std::string_view kMainOutline = R"(
&File
  |NewENF
  |Open
  |Import
  |Close
  -
  |Save
  |SaveAs
  |SaveAsPDF
  -
  |Print
  |PrintPreview
  -
  |Recognize
  Scan &Music|@scan
  -
  |CDWriter
  -
  |RecentFile1
  |RecentFile2
  |RecentFile3
  |RecentFile4
  -
  |Exit
&Edit
  |Undo
  |Redo
&View
  |Navigator
  |QuintaveraToolbar
  |TextAndControllersToolbar
  &Image Toolbar|ImageToolbar
  |MiniConsole
  |PrintPreviewToolbar
  |StatusBar
  -
  &Zoom|@zoom
  Pre&vious Page|PreviousPage
  |NextPage
  True Sc&rolling
    |TrueScrollingOff
    |TrueScrollingVertical
    |TrueScrollingHorizontal
  |ShowActiveStaff
  |ViewHiddenSymbols
  -
  &Palettes|@palettes
  |ResetToolsAndPalettes
  |OpenAtStartup
  -
  |ConvertMIDIToENF
  |ResetWarnings
&Options
  |AutoSave
  &Color Mode
    Part > &Black|ColorModeBlack
    |ColorModeVoice
    Part > &Color|ColorModePart
  &Measure Numbers
    |MeasureNumbersNone
    |MeasureNumbersEveryStaff
    |MeasureNumbersEveryMeasure
&Help|@help
)";

// The pop-ups the menus share, by the name their "@" lines give.
constexpr std::string_view kPalettesOutline = R"(
|PaletteNotes
|PaletteRests
|PaletteArticulations
|PaletteClefs
|PaletteBarlines
|PaletteSignatures
|PaletteRhythmicGroups
|PaletteDynamics
|PaletteTempo
|PaletteTextAndTools
-
|PalettesShowAll
|PalettesHideAll
|PalettesReset
|Recycle
)";

// Ends all four menu bars, so a change here shows in every window kind. "Quintavera &Manual (pdf)"
// has no bar and is therefore a submenu holding the two lines indented below it.
constexpr std::string_view kHelpOutline = R"(
|OnlineHelp
|DownloadUtilities
|CheckForUpdates
Quintavera &Manual (pdf)
  |ManualOnline
  |ManualOnMyComputer
-
|About
)";

// Used by the View menus of the main, score and image outlines; the MIDI one has no zoom. The
// lines start without indent because a pop-up is an outline of its own, whatever the depth of the
// "@zoom" line.
constexpr std::string_view kZoomOutline = R"(
|Zoom8Percent
|Zoom10Percent
|Zoom12Percent
|Zoom14Percent
|Zoom16Percent
|Zoom20Percent
|Zoom25Percent
|Zoom33Percent
|Zoom50Percent
|Zoom100Percent
|Zoom200Percent
|Zoom400Percent
)";

// Stands under File in the main, score and image outlines. The MIDI outline keeps Recognize but
// leaves this pop-up out.
constexpr std::string_view kScanOutline = R"(
|Acquire
|SelectScanner
&Choose Interface
  |OwnScanInterface
  |ScannerInterface
)";

// The one outline built with scoreWindow set, so its items can carry the keys of the score view.
// It also nests deepest: NormalizeVelocity20Percent has six spaces, as it lies under Playback,
// then the graphical controller, then the normalize heading. Losing two of them would move the
// item up into the controller submenu. The Window menu does not list the open windows, since the
// main window adds those itself.
constexpr std::string_view kScoreOutline = R"(
&File
  |NewENF
  |Open
  |Import
  |Close
  -
  |Save
  |SaveAs
  |SaveAsPDF
  -
  |PageSetup
  |Print
  |PrintPreview
  -
  |Recognize
  Scan &Music|@scan
  -
  |CDWriter
  -
  |RecentFile1
  |RecentFile2
  |RecentFile3
  |RecentFile4
  -
  |Exit
&Edit
  |Undo
  |Redo
  -
  |Cut
  |Copy
  |Paste
  |PasteReplace
  |Delete
  |SelectAll
  -
  Edit &Mode
    |InsertMode
    |ChangeMode
    |DeleteByGroupMode
    |DeleteAnyMode
    -
    |SelectMode
    |HandMode
    |PropertiesMode
    |EditShapeMode
    |ZoomMode
  |ScoreLine
  -
  S&ystem
    |SystemInsertAbove
    |SystemInsertBelow
    |SystemRemove
  &Special
    |FlipStem
    |BeamNotes
    |SwapStems
    |SplitVoices
    |VerticalAlignment
    |DeleteSelectedArticulations
  |DefaultVoices
  |JoinVoices
  |UnifySignatures
  |Transpose
  -
  |ScoreHeader
  |EditTempo
  |ArrangeSystems
  |FormatScore
  -
  |InstrumentTemplates
  |SystemManager
  &Bracketing
    |BracketingNone
    |BracketingBrace
    |BracketingGrandStaff
  -
  |ErrorCheck
&View
  |Navigator
  |QuintaveraToolbar
  |TextAndControllersToolbar
  |ImageToolbar
  |MiniConsole
  |PrintPreviewToolbar
  |StatusBar
  -
  &Zoom|@zoom
  Zoom &Window
    |ZoomWindowNone
    |ZoomWindowTiff
    |ZoomWindowEnf
    -
    |ZoomWindowNormal
    |ZoomWindow2x
    |ZoomWindow3x
  -
  |PreviousPage
  |NextPage
  |GoTo
  True &scrolling
    |TrueScrollingOff
    |TrueScrollingVertical
    |TrueScrollingHorizontal
  -
  |ShowActiveStaff
  Show Part N&ames
    |PartNamesHidden
    |PartNumbers
    |PartNamesOnly
    |PartNamesAndAbbreviations
  Pa&ge Numbers
    |PageNumbersAll
    |PageNumbersWithoutFirst
    |PageNumbersNone
    -
    |PageNumbersMiddle
    |PageNumbersLeft
    |PageNumbersRight
  Rehearsal Mar&ks
    |RehearsalNumbers
    |RehearsalLetters
  |ViewHiddenSymbols
  |HintBox
  |StepDrawing
  Cross-measure &Beams
    |BeamsDoNotBreak
  |BreakBarlines
  Cross-staff &voicing
    |CrossStaffSolidLine
    |CrossStaffDottedLine
  -
  |ImageInformation
  |AssociateImageFiles
  -
  &Palettes|@palettes
  |ResetToolsAndPalettes
  |OpenAtStartup
  -
  |ConvertMIDIToENF
  |ResetWarnings
&Options
  |AutoSave
  &Color Mode
    |ColorModeBlack
    |ColorModeVoice
    |ColorModePart
  &Define Colors
    &Background
      |ImagePaneBackground
      |EnfPaneBackground
    |VoiceColors
    |HiddenSymbolsColor
  |ChordSymbolFont
  &Measure Numbers
    |MeasureNumbersNone
    |MeasureNumbersEveryStaff
    |MeasureNumbersEveryMeasure
    -
    |NumberFirstMeasure
    |StartingMeasure
  &Overlap modes
    |OverlapNotes
    |OverlapAccidentals
  &Triplet Angle
    |TripletAngleNone
    |TripletAngleRound
    |TripletAngleFlat
    |TripletAngleBeamed
  Accidentals Stacking &Rule
    |StackingZigZag
    |StackingDiagonal
  M&elisma
    |MelismaDash
    |MelismaUnderline
  |DynamicsApplyToSystem
  |DynamicsApplyToActiveStaffline
  |AlignLyricsToTheLeft
  |AlignJoinedVoices
  |AutomaticDrumTrack
&Playback
  |PlayPause
  |PlaybackStop
  |Rewind
  -
  |Console
  |SetPlayRange
  |LockToTimeSignature
  |MidiDevices
  -
  |RefreshMIDI
  |SoundToneWhenInsertingNotes
  |DrumSet
  |Swing
  Sound &grace notes
    |GraceOnTheBeat
    |GraceBeforeTheBeat
  Tr&ills
    |TrillsUp
    |TrillsDown
  Grap&hical Controller
    |ControllerVelocity
    |ControllerTempo
    |UpdateGraphicalControllersInBackground
    -
    |ResetVelocity
    |ResetTempo
    &Normalize Velocity
      |NormalizeVelocity20Percent
      |NormalizeVelocity40Percent
      |NormalizeVelocity60Percent
      |NormalizeVelocity80Percent
    Normali&ze Tempo
      |NormalizeTempo20Percent
      |NormalizeTempo40Percent
      |NormalizeTempo60Percent
      |NormalizeTempo80Percent
&Window
  |NewWindow
  |Cascade
  |Tile
  |ArrangeIcons
  -
  |ZoomWindow
&Help|@help
)";

// The rows are shared with the other outlines, so changing a row's caption reaches this menu too,
// except where a caption is written here, as in "Save as P&DF|SaveAsPDF". Such a line needs its
// own edit.
constexpr std::string_view kImageOutline = R"(
&File
  |NewENF
  |Open
  |Import
  |Close
  -
  |Save
  |SaveAs
  Save as P&DF|SaveAsPDF
  -
  |Print
  -
  |Recognize
  Scan &Music|@scan
  -
  |RecentFile1
  |RecentFile2
  |RecentFile3
  |RecentFile4
  -
  |Exit
&Edit
  |Undo
  |Redo
  -
  |Cut
  |Copy
  |Paste
  |Delete
  |Crop
  -
  |Invert
  Rot&ate
    |RotateAny
    |RotateLeft
    |RotateRight
  |ConvertToBW
  |DeletePage
  -
  |ImageSelection
  |ImageLine
  |ImageBrush
  |ImageDeskew
  Pe&n Color
    |PenColorBlack
    |PenColorWhite
  Selection &Mode
    |SelectionTransparent
    |SelectionOpaque
&View
  |Navigator
  |QuintaveraToolbar
  Image &Toolbar|ImageToolbar
  |StatusBar
  -
  &Zoom|@zoom
  -
  |PreviousPage
  |NextPage
  -
  |ImageInformation
&Window
  |Cascade
  |Tile
  |ArrangeIcons
&Help|@help
)";

// InstrumentSettings appears in this outline alone, which matches its update handler: that enables
// it only while a MIDI document is active. MidiDevices is the same command as in the score's
// Playback menu, here with a caption of its own.
constexpr std::string_view kMidiOutline = R"(
&File
  |NewENF
  |Open
  |Import
  |Close
  -
  |Save
  |SaveAs
  -
  |Recognize
  -
  |RecentFile1
  |RecentFile2
  |RecentFile3
  |RecentFile4
  -
  |Exit
&View
  |Navigator
  |QuintaveraToolbar
  |MiniConsole
  |StatusBar
  -
  |ConvertMIDIToENF
&Options
  |InstrumentSettings
  Midi &Devices...|MidiDevices
&Realtime
  |RealtimePlay
  |RealtimeStop
  |Rewind
  -
  |Loop
  |Shuttle
  |SetPlayRange
&Window
  |Cascade
  |Tile
  |ArrangeIcons
&Help|@help
)";

// The item of a command row; the score window's menus show the keys its view reads.
framework::MenuNode commandItem(std::string_view name, bool scoreWindow) {
    // The match is by name, so renaming a command in the table means renaming it in each outline
    // that uses it.
    const Command* c = commandNamed(name);
    // qFatal ends the program, so a misspelt name shows up when its menu is first built, not when
    // compiling. The length is passed along with the pointer because a string_view need not end in
    // a null character.
    if (!c) qFatal("The menus name the unknown command \"%.*s\"", int(name.size()), name.data());
    framework::MenuNode node;
    node.commandId = c->id;
    node.caption = QString::fromUtf8(c->caption);
    // Qt menus draw the text after a tab in the shortcut column. The key is thus only shown here,
    // not bound, and pressing it still depends on the view that reads it.
    if (scoreWindow && !c->scoreKey.empty()) node.caption += u'\t' + QString::fromUtf8(c->scoreKey);
    node.texts = rowTexts(*c);
    return node;
}

// Hands the parser two callbacks: mainMenuPart for the "@" names and commandItem for the plain
// ones. mainMenuPart comes back here for the pop-up's own outline, so a pop-up naming itself,
// directly or through another, would recurse without end. The four shared outlines hold no "@"
// lines, which keeps the depth at one.
framework::MenuNode fromOutline(std::string_view outline, bool scoreWindow = false) {
    return framework::menuFromOutline(outline, mainMenuPart,
                                      [scoreWindow](std::string_view name) { return commandItem(name, scoreWindow); });
}

}  // namespace

// Builds a new node tree on each call, so every menu bar holds its own copy of a shared pop-up.
framework::MenuNode mainMenuPart(std::string_view name) {
    // A new shared pop-up needs a branch here as well as its outline. A name outside these four
    // raises no error at this point but yields an empty outline.
    const std::string_view outline = name == "palettes" ? kPalettesOutline
                                     : name == "help"   ? kHelpOutline
                                     : name == "zoom"   ? kZoomOutline
                                     : name == "scan"   ? kScanOutline
                                                        : std::string_view();
    // scoreWindow keeps its default of false, so items of the shared pop-ups get no score key
    // text, even inside the score menu.
    return fromOutline(outline);
}

// The tree is built on the first call and kept until the program ends, so the reference stays
// valid and later calls cost nothing. Changes to the command table after that call do not reach
// it.
const framework::MenuNode& mainMenu() {
    static const framework::MenuNode menu = fromOutline(kMainOutline);
    return menu;
}

// Passing true is what sets this menu apart: commandItem then appends a row's scoreKey, if it has
// one, to the caption.
const framework::MenuNode& scoreMenu() {
    static const framework::MenuNode menu = fromOutline(kScoreOutline, true);
    return menu;
}

// Built on first use, so a wrong name in the image outline stays unnoticed until this is called.
const framework::MenuNode& imageMenu() {
    static const framework::MenuNode menu = fromOutline(kImageOutline);
    return menu;
}

// Kept apart from the other trees, though its items come from the same command rows.
const framework::MenuNode& midiMenu() {
    static const framework::MenuNode menu = fromOutline(kMidiOutline);
    return menu;
}

}  // namespace app
