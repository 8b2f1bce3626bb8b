/*
 * Holds the program's commands as one constant table and offers two ways to read it: the whole
 * table as a span, or a single row looked up by name. Each row ties a stable name to the numeric
 * id, the menu caption, the keys, the picture and a set of handler flags. The flags are combined
 * with "|" where several kinds of object can take a command, as Close does with the frame and the
 * score document. Nothing here runs a command. Names are the key for lookups, because an id can
 * stand in more than one row: 98 belongs to both ScoreLine and ImageLine.
 */
#include "app/command_table.h"

#include <algorithm>

#include "app/app_commands.h"

namespace app {
namespace {

// name, id, caption, key, score key, picture, handled by
constexpr Command kCommands[] = {
    // The File menu.
    {"NewENF", cmd::kFileNew, "&New ENF...", "Ctrl+N", "", "new-enf", kByApplication},
    {"Open", cmd::kFileOpen, "&Open...", "Ctrl+O", "", "open", kByApplication},
    {"Import", cmd::kFileImport, "&Import...", "", "", "", kByApplication},
    {"Close", cmd::kFileClose, "&Close", "", "", "", kByFrame | kByScoreDocument},
    {"Save", cmd::kFileSave, "&Save", "Ctrl+S", "", "save", kByScoreDocument | kByImageDocument | kByMidiDocument},
    {"SaveAs", cmd::kFileSaveAs, "Save &As...", "", "", "", kByScoreDocument | kByImageDocument | kByMidiDocument},
    {"SaveAsPDF", 34106, "Save as P&DF...", "", "", "", kByScoreView | kByImageView},
    {"PageSetup", 32818, "Page Set&up...", "", "", "", kByScoreDocument},
    {"Print", cmd::kFilePrint, "&Print...", "Ctrl+P", "", "print", kByScoreView | kByImageView},
    {"PrintPreview", 57609, "Print Pre&view", "", "", "", kByScoreView},
    {"Recognize", cmd::kRecognize, "&Recognize...", "", "", "recognize", kByApplication},
    {"CDWriter", cmd::kCdWriter, "CD &Writer", "", "", "", kByApplication},
    {"RecentFile1", cmd::kFileMruFirst, "Recent File", "", "", "", kByApplication},
    {"RecentFile2", 57617, "Recent File", "", "", "", kByApplication},
    {"RecentFile3", 57618, "Recent File", "", "", "", kByApplication},
    {"RecentFile4", cmd::kFileMruLast, "Recent File", "", "", "", kByApplication},
    {"Exit", cmd::kAppExit, "E&xit", "", "", "", kByApplication},

    // The Edit menu.
    {"Undo", cmd::kEditUndo, "&Undo", "Ctrl+Z", "", "", kByScoreDocument | kByImageDocument},
    {"Redo", cmd::kEditRedo, "&Redo", "Ctrl+Y", "", "", kByScoreDocument | kByImageDocument},
    {"Cut", cmd::kEditCut, "Cu&t", "Ctrl+X", "", "cut", kByScoreView | kByImageView},
    {"Copy", cmd::kEditCopy, "&Copy", "Ctrl+C", "", "copy", kByScoreView | kByImageView},
    {"Paste", cmd::kEditPaste, "&Paste", "Ctrl+V", "", "paste", kByScoreView | kByImageView},
    {"PasteReplace", 57639, "Paste R&eplace", "Ctrl+R", "", "", kByScoreView},
    {"Delete", 57632, "&Delete", "Del", "", "", kByScoreView | kByImageView},
    {"SelectAll", 57642, "Select &All", "Ctrl+A", "", "", kByScoreView},
    {"InsertMode", 32834, "&Insert", "", "", "insert-mode", kByScoreView},
    {"ChangeMode", 32835, "&Change", "", "", "change-mode", kByScoreView},
    {"DeleteByGroupMode", 32836, "Delete by &Group", "", "", "delete-by-group-mode", kByScoreView},
    {"DeleteAnyMode", 32854, "Delete &Any", "", "", "delete-any-mode", kByScoreView},
    {"SelectMode", 32855, "&Select", "", "", "select-mode", kByScoreView},
    {"HandMode", 33207, "&Hand", "", "", "hand-mode", kByScoreView},
    {"PropertiesMode", 33186, "&Properties", "", "", "properties-mode", kByScoreView},
    {"EditShapeMode", 32957, "&Edit Shape", "", "", "", kByScoreView},
    {"ZoomMode", 101, "&Zoom", "Ctrl+Q", "", "", kByScoreView},
    {"ScoreLine", 98, "&Line", "", "", "", kNoHandler},  // no handler in a score window
    {"SystemInsertAbove", 32827, "Insert &Above", "", "", "", kByScoreDocument},
    {"SystemInsertBelow", 32830, "Insert &Below", "", "", "", kByScoreDocument},
    {"SystemRemove", 32833, "&Remove", "", "", "", kByScoreDocument},
    {"FlipStem", 32837, "&Flip Stem", "", "S", "", kByScoreView},
    {"BeamNotes", 32895, "&Beam Notes", "", "B", "", kByScoreView},
    {"SwapStems", 61472, "S&wap Stems", "", "L", "", kByScoreView},
    {"SplitVoices", 32936, "S&plit Voices", "", "H", "", kByScoreView},
    {"VerticalAlignment", 32901, "&Vertical Alignment", "", "Y", "", kByScoreView},
    {"DeleteSelectedArticulations", 32900, "&Delete Selected Articulations", "", "G", "", kByScoreView},
    {"DefaultVoices", 32892, "Default &Voices", "Ctrl+U", "", "", kByScoreView},
    {"JoinVoices", 32856, "&Join Voices", "", "", "", kByScoreDocument},
    {"UnifySignatures", 32853, "Unify Si&gnatures", "", "U", "unify-signatures", kByScoreDocument},
    {"Transpose", 32851, "Tra&nspose...", "Ctrl+T", "", "transpose", kByScoreDocument},
    {"ScoreHeader", 32888, "Score &Header...", "", "", "", kByScoreDocument},
    {"EditTempo", 32889, "Temp&o...", "", "", "", kByScoreDocument},
    {"ArrangeSystems", 63001, "Arrange S&ystems...", "", "", "", kByScoreDocument},
    {"FormatScore", 32947, "&Format Score", "", "", "", kByScoreDocument},
    {"InstrumentTemplates", 32816, "&Instrument Templates...", "Ctrl+F", "", "", kByScoreDocument},
    {"SystemManager", 32819, "System &Manager...", "Ctrl+M", "", "", kByScoreDocument},
    {"BracketingNone", 32951, "&None", "", "", "", kByScoreDocument},
    {"BracketingBrace", 32952, "&Brace", "", "", "", kByScoreDocument},
    {"BracketingGrandStaff", 32953, "&Grand Staff", "", "", "", kByScoreDocument},
    {"ErrorCheck", 57351, "Error Chec&k", "Ctrl+E", "", "", kByScoreDocument},

    // The View menu.
    {"Navigator", cmd::kViewNavigator, "&Navigator", "", "", "", kByMainWindow},
    {"QuintaveraToolbar", cmd::kViewScoreToolbar, "&Quintavera Toolbar", "", "", "", kByMainWindow},
    {"TextAndControllersToolbar", cmd::kViewTextToolbar, "&Text and Controllers Toolbar", "", "", "", kByMainWindow},
    {"ImageToolbar", cmd::kViewImageToolbar, "Imag&e Toolbar", "", "", "", kByMainWindow},
    {"MiniConsole", cmd::kViewMiniConsole, "&Mini Console", "", "", "", kByMainWindow},
    {"PrintPreviewToolbar", cmd::kViewPrintPreviewToolbar, "&Print Preview Toolbar", "", "", "", kByMainWindow},
    {"StatusBar", cmd::kViewStatusBar, "&Status Bar", "", "", "", kByMainWindow},
    {"ZoomWindowNone", 282, "N&one", "", "", "", kByScoreView},
    {"ZoomWindowTiff", 283, "&TIFF", "", "", "", kByScoreView},
    {"ZoomWindowEnf", 284, "&ENF", "", "", "", kByScoreView},
    {"ZoomWindowNormal", 285, "Zoom &Normal", "", "", "", kByScoreView},
    {"ZoomWindow2x", 286, "Zoom &2x", "", "", "", kByScoreView},
    {"ZoomWindow3x", 287, "Zoom &3x", "", "", "", kByScoreView},
    {"PreviousPage", 32807, "P&revious Page", "", "", "", kByScoreView | kByImageDocument},
    {"NextPage", 32808, "Ne&xt Page", "", "", "", kByScoreView | kByImageDocument},
    {"GoTo", 32876, "&Go To...", "Ctrl+G", "", "", kByScoreView},
    {"TrueScrollingOff", 32809, "&Not Active", "", "", "", kByScoreView},
    {"TrueScrollingVertical", 32810, "&Vertical", "", "", "", kByScoreView},
    {"TrueScrollingHorizontal", 32811, "&Horizontal", "", "", "", kByScoreView},
    {"ShowActiveStaff", 32918, "Show &Active Staff", "", "", "", kByScoreView},
    {"PartNamesHidden", 32940, "&Do Not Show", "", "", "", kByScoreView},
    {"PartNumbers", 32941, "Part &Numbers", "", "", "", kByScoreView},
    {"PartNamesOnly", 32942, "Part Names &Only", "", "", "", kByScoreView},
    {"PartNamesAndAbbreviations", 32943, "Part Names and &Abbreviations", "", "", "", kByScoreView},
    {"PageNumbersAll", 33179, "&All Pages", "", "", "", kByScoreView},
    {"PageNumbersWithoutFirst", 33180, "&Without First Page", "", "", "", kByScoreView},
    {"PageNumbersNone", 33181, "&None", "", "", "", kByScoreView},
    {"PageNumbersMiddle", 33182, "&Middle", "", "", "", kByScoreView},
    {"PageNumbersLeft", 33183, "&Left", "", "", "", kByScoreView},
    {"PageNumbersRight", 33184, "&Right", "", "", "", kByScoreView},
    {"RehearsalNumbers", 338, "&Numbers", "", "", "", kByScoreView},
    {"RehearsalLetters", 339, "&Letters", "", "", "", kByScoreView},
    {"ViewHiddenSymbols", 33159, "&Hidden Symbols", "", "", "", kByScoreView},
    {"HintBox", 337, "Hint B&ox", "", "", "", kByScoreView},
    {"StepDrawing", 33211, "Step &Drawing", "", "", "", kByScoreDocument},
    {"BeamsDoNotBreak", 63002, "&Do Not Break", "", "", "", kByScoreView},
    {"BreakBarlines", 32796, "&Break Barlines", "", "", "", kByScoreDocument},
    {"CrossStaffSolidLine", 32787, "&Solid line", "", "", "", kByScoreDocument},
    {"CrossStaffDottedLine", 32788, "&Dotted line", "", "", "", kByScoreDocument},
    {"ImageInformation", 32815, "Image &Information...", "", "", "", kByScoreView | kByImageDocument},
    {"AssociateImageFiles", 32814, "Associate Image &Files...", "", "", "", kByScoreView},
    {"ResetToolsAndPalettes", cmd::kResetToolsAndPalettes, "Reset Too&ls and Palettes", "F1", "", "", kByMainWindow},
    {"OpenAtStartup", cmd::kPalettesOpenAtStartup, "Open at Start&up", "", "", "", kByMainWindow},
    {"ConvertMIDIToENF", cmd::kConvertMidiToEnf, "&Convert MIDI to ENF...", "", "", "", kByApplication},
    {"ResetWarnings", cmd::kResetWarnings, "Reset &Warnings", "", "", "", kByApplication},

    // The Options menu.
    {"AutoSave", cmd::kOptionsAutoSave, "Auto &Save...", "", "", "", kByFrame},
    {"ColorModeBlack", 115, "&Black", "", "", "", kByScoreView},
    {"ColorModeVoice", 116, "&Voice", "", "", "", kByScoreView},
    {"ColorModePart", 117, "&Part Color", "", "", "", kByScoreView},
    {"ImagePaneBackground", 32931, "&Image Pane...", "", "", "", kByScoreView},
    {"EnfPaneBackground", 32932, "&ENF Pane...", "", "", "", kByScoreView},
    {"VoiceColors", 32933, "&Voices...", "", "", "", kByScoreView},
    {"HiddenSymbolsColor", 32944, "&Hidden Symbols...", "", "", "", kByScoreView},
    {"ChordSymbolFont", 63003, "Chord Symbol &Font...", "", "", "", kByScoreView},
    {"MeasureNumbersNone", 32858, "&None", "", "", "", kByScoreView},
    {"MeasureNumbersEveryStaff", 32860, "Every &Staff", "", "", "", kByScoreView},
    {"MeasureNumbersEveryMeasure", 32859, "Every &Measure", "", "", "", kByScoreView},
    {"NumberFirstMeasure", 32795, "Number &First Measure", "", "", "", kByScoreDocument},
    {"StartingMeasure", 33170, "S&tarting Measure...", "", "", "", kByScoreDocument},
    {"OverlapNotes", 32916, "Overlap &Notes", "", "", "", kByScoreDocument},
    {"OverlapAccidentals", 33178, "Overlap &Accidentals", "", "", "", kByScoreDocument},
    {"TripletAngleNone", 32781, "&None", "", "", "", kByScoreDocument},
    {"TripletAngleRound", 32782, "&Round", "", "", "", kByScoreDocument},
    {"TripletAngleFlat", 32783, "&Flat", "", "", "", kByScoreDocument},
    {"TripletAngleBeamed", 32784, "&Beamed", "", "", "", kByScoreDocument},
    {"StackingZigZag", 32775, "&Zig-zag", "", "", "", kByScoreDocument},
    {"StackingDiagonal", 32776, "&Diagonal", "", "", "", kByScoreDocument},
    {"MelismaDash", 32886, "&Dash", "", "", "", kByScoreDocument},
    {"MelismaUnderline", 32887, "&Underline", "", "", "", kByScoreDocument},
    {"DynamicsApplyToSystem", 32785, "Dynamics apply to s&ystem", "", "", "", kByScoreDocument},
    {"DynamicsApplyToActiveStaffline", 32786, "Dynamics apply to &active staffline", "", "", "", kByScoreDocument},
    {"AlignLyricsToTheLeft", 33130, "Align &Lyrics to the Left", "", "", "", kByScoreDocument},
    {"AlignJoinedVoices", 33177, "Align &Joined Voices", "", "", "", kByScoreDocument},
    {"AutomaticDrumTrack", 33174, "Automatic Dr&um Track...", "", "", "automatic-drum-track", kByScoreDocument},

    // The Playback menu.
    {"PlayPause", 32869, "&Play-Pause", "", "Spacebar", "", kByScoreView},
    {"PlaybackStop", 32870, "&Stop", "", "", "", kByScoreView},
    {"Rewind", 22441, "Re&wind", "", ",", "", kByScoreView | kByMidiView},
    {"Console", 32872, "&Console...", "Ctrl+9", "", "console", kByMainWindow},
    {"SetPlayRange", 32881, "Set Play &Range...", "", "", "", kByScoreView | kByMidiView},
    {"LockToTimeSignature", 32954, "&Lock to Time Signature", "", "", "", kByScoreView},
    {"MidiDevices", 22433, "&Midi Devices...", "", "", "", kByScoreView | kByMidiView},
    {"RefreshMIDI", 32937, "Re&fresh MIDI", "", "", "refresh-midi", kByScoreDocument},
    {"SoundToneWhenInsertingNotes", 32790, "Sound &tone when inserting notes", "", "", "", kByScoreDocument},
    {"DrumSet", 32789, "&Drum Set...", "", "", "", kByScoreDocument},
    {"Swing", 32794, "Swi&ng", "", "", "", kByScoreView},
    {"GraceOnTheBeat", 32955, "&On the Beat (Accaciatura)", "", "", "", kByScoreView},
    {"GraceBeforeTheBeat", 32956, "&Before the Beat", "", "", "", kByScoreView},
    {"TrillsUp", 32791, "&Up", "", "", "", kByScoreView},
    {"TrillsDown", 32792, "&Down", "", "", "", kByScoreView},
    {"ControllerVelocity", 32988, "&Velocity", "", "", "controller-velocity", kByScoreView},
    {"ControllerTempo", 32989, "&Tempo", "", "", "controller-tempo", kByScoreView},
    {"UpdateGraphicalControllersInBackground", 32990, "&Update Graphical Controllers in background", "", "", "", kByScoreView},
    {"ResetVelocity", 32991, "Reset V&elocity", "", "", "", kByScoreDocument},
    {"ResetTempo", 32992, "Reset Te&mpo", "", "", "", kByScoreDocument},
    {"NormalizeVelocity20Percent", 33140, "20%", "", "", "", kByScoreDocument},
    {"NormalizeVelocity40Percent", 33141, "40%", "", "", "", kByScoreDocument},
    {"NormalizeVelocity60Percent", 33142, "60%", "", "", "", kByScoreDocument},
    {"NormalizeVelocity80Percent", 33143, "80%", "", "", "", kByScoreDocument},
    {"NormalizeTempo20Percent", 33144, "20%", "", "", "", kByScoreDocument},
    {"NormalizeTempo40Percent", 33145, "40%", "", "", "", kByScoreDocument},
    {"NormalizeTempo60Percent", 33146, "60%", "", "", "", kByScoreDocument},
    {"NormalizeTempo80Percent", 33147, "80%", "", "", "", kByScoreDocument},

    // The Window menu.
    {"NewWindow", cmd::kWindowNew, "&New Window", "", "", "", kByMainWindow},
    {"Cascade", cmd::kWindowCascade, "&Cascade", "", "", "", kByMainWindow},
    {"Tile", cmd::kWindowTile, "&Tile", "", "", "", kByMainWindow},
    {"ArrangeIcons", cmd::kWindowArrange, "&Arrange Icons", "", "", "", kByMainWindow},
    {"ZoomWindow", 288, "&Zoom Window", "", "", "", kByScoreView},

    // File > Scan Music.
    {"Acquire", cmd::kScanAcquire, "&Acquire...", "", "", "acquire", kByApplication},
    {"SelectScanner", cmd::kScanSelect, "&Select Scanner...", "", "", "", kByApplication},
    {"OwnScanInterface", cmd::kScanOwnInterface, "&Quintavera's", "", "", "", kByApplication},
    {"ScannerInterface", cmd::kScanDriverInterface, "&Your Scanner's", "", "", "", kByApplication},

    // View > Zoom.
    {"Zoom8Percent", 270, "8%", "", "", "", kByScoreView | kByImageView},
    {"Zoom10Percent", 271, "10%", "", "", "", kByScoreView | kByImageView},
    {"Zoom12Percent", 272, "12%", "", "", "", kByScoreView | kByImageView},
    {"Zoom14Percent", 273, "14%", "", "", "", kByScoreView | kByImageView},
    {"Zoom16Percent", 274, "16%", "", "", "", kByScoreView | kByImageView},
    {"Zoom20Percent", 275, "20%", "", "", "", kByScoreView | kByImageView},
    {"Zoom25Percent", 276, "25%", "", "", "", kByScoreView | kByImageView},
    {"Zoom33Percent", 277, "33%", "", "", "", kByScoreView | kByImageView},
    {"Zoom50Percent", 278, "50%", "", "", "", kByScoreView | kByImageView},
    {"Zoom100Percent", 279, "100%", "", "", "", kByScoreView | kByImageView},
    {"Zoom200Percent", 280, "200%", "", "", "", kByScoreView | kByImageView},
    {"Zoom400Percent", 281, "400%", "", "", "", kByScoreView | kByImageView},

    // View > Palettes.
    {"PaletteNotes", 16384, "&Notes", "", "", "", kByMainWindow},
    {"PaletteRests", 16385, "&Rests", "F2", "", "", kByMainWindow},
    {"PaletteArticulations", 16386, "&Articulations", "F3", "", "", kByMainWindow},
    {"PaletteClefs", 16387, "&Clefs", "F4", "", "", kByMainWindow},
    {"PaletteBarlines", 16388, "&Barlines && Repeats", "F5", "", "", kByMainWindow},
    {"PaletteSignatures", 16389, "&Signatures", "F6", "", "", kByMainWindow},
    {"PaletteRhythmicGroups", 16390, "Rhythmic &Groups", "F7", "", "", kByMainWindow},
    {"PaletteDynamics", 16391, "&Dynamics", "F8", "", "", kByMainWindow},
    {"PaletteTempo", 16392, "&Tempo", "F9", "", "", kByMainWindow},
    {"PaletteTextAndTools", 16393, "Te&xt and Tools", "", "", "", kByMainWindow},
    {"PalettesShowAll", cmd::kPalettesShowAll, "Sh&ow All", "", "", "", kByMainWindow},
    {"PalettesHideAll", cmd::kPalettesHideAll, "&Hide All", "", "", "", kByMainWindow},
    {"PalettesReset", cmd::kPalettesReset, "R&eset", "", "", "", kByMainWindow},
    {"Recycle", cmd::kPalettesRecycle, "Rec&ycle", "", "", "", kByMainWindow},

    // The Help menu.
    {"OnlineHelp", cmd::kHelpOnline, "&Online Help...", "", "", "", kByApplication},
    {"DownloadUtilities", cmd::kHelpDownloads, "&Download Utilities...", "", "", "", kNoHandler},  // hidden: no counterpart here
    {"CheckForUpdates", cmd::kHelpUpdates, "Check for &Updates...", "", "", "", kNoHandler},  // hidden: no counterpart here
    {"ManualOnline", cmd::kHelpManualOnline, "&Online...", "", "", "", kByApplication},
    {"ManualOnMyComputer", cmd::kHelpManualLocal, "On My &Computer...", "", "", "", kByApplication},
    {"About", cmd::kAppAbout, "&About Quintavera 3.4 Tarvo Edition ...", "", "", "about", kByApplication},

    // The image window's own commands; its tools share the ids 97 to 101 with score commands.
    {"Crop", 32805, "Cr&op", "", "", "crop", kByImageView},
    {"Invert", 32771, "&Invert", "", "", "invert", kByImageDocument},
    {"RotateAny", 141, "&Any...", "", "", "", kByImageDocument},
    {"RotateLeft", 142, "&Left", "", "", "rotate-left", kByImageDocument},
    {"RotateRight", 143, "&Right", "", "", "rotate-right", kByImageDocument},
    {"ConvertToBW", 34107, "Con&vert To B/W", "", "", "convert-to-bw", kByImageDocument},
    {"DeletePage", 36, "Delete Pa&ge", "", "", "", kByImageDocument},
    {"ImageSelection", 97, "&Selection", "", "", "selection", kByImageDocument},
    {"ImageLine", 98, "&Line", "", "", "line", kByImageDocument},
    {"ImageBrush", 99, "&Brush", "", "", "brush", kByImageDocument},
    {"ImageDeskew", 100, "D&eskew", "", "", "deskew", kByImageDocument},
    {"PenColorBlack", 32798, "&Black", "", "", "", kByImageDocument},
    {"PenColorWhite", 32802, "&White", "", "", "", kByImageDocument},
    {"SelectionTransparent", 32797, "&Transparent", "", "", "", kByImageDocument},
    {"SelectionOpaque", 32801, "&Opaque", "", "", "", kByImageDocument},

    // The MIDI window's own commands.
    {"InstrumentSettings", 22468, "&Instrument Settings...", "", "", "", kByMainWindow},
    {"RealtimePlay", 22439, "&Play", "", "", "", kByMidiView},
    {"RealtimeStop", 22440, "&Stop", "", "", "", kByMidiView},
    {"Loop", 22456, "&Loop", "", "", "", kByMidiView},
    {"Shuttle", 32924, "S&huttle", "", "", "", kByMidiDocument},

    // Commands of the control bars only.
    {"MiniConsoleBeginning", 1171, "", "", "", "console-beginning", kByMainWindow | kByMidiView},
    {"MiniConsoleStop", 1172, "", "", "", "console-stop", kByMainWindow | kByMidiView},
    {"MiniConsolePlayPause", 1173, "", "", "", "console-play-pause", kByMainWindow | kByMidiView},
    {"MiniConsoleRecord", 1174, "", "", "", "console-record", kByMainWindow},  // hidden on its bar
    {"ReturnToMainView", cmd::kReturnToMainView, "", "", "", "return-to-main-view", kByScoreView},
    {"VoiceVisibility", 33189, "", "", "", "voice-visibility", kByScoreView},
    {"VoiceColor", 32839, "", "", "", "voice-color", kByScoreView},
    {"TextBar16529", 16529, "", "", "", "text-t", kNoHandler},  // hidden on its bar
    {"TextBar16530", 16530, "", "", "", "text-la", kNoHandler},  // hidden on its bar
    {"TextBar16531", 16531, "", "", "", "text-c7", kNoHandler},  // hidden on its bar
    {"ControllersInvisible", 32980, "", "", "", "controllers-invisible", kByScoreView},
    {"ControllersBackground", 32981, "", "", "", "controllers-background", kByScoreView},
    {"ControllersFilledView", 32982, "", "", "", "controllers-filled-view", kByScoreView},
    {"ControllersLineView", 32983, "", "", "", "controllers-line-view", kByScoreView},
    {"PenSwitch", 33173, "", "", "", "pen-switch", kByImageDocument},
    {"OpenImage", cmd::kOpenImage, "", "", "", "open-image", kByApplication},
    {"OpenENF", cmd::kOpenEnf, "", "", "", "open-enf", kByApplication},
    {"NewMIDI", cmd::kNewMidi, "", "", "", "new-midi", kNoHandler},  // no handler
    {"MIDIInput", cmd::kMidiInput, "", "", "", "midi-input", kNoHandler},  // hidden on its bar
    {"Navigator22411", 22411, "", "", "", "", kNoHandler},  // hidden on its bar
    {"Navigator33134", 33134, "", "", "", "", kNoHandler},  // hidden on its bar
};

}  // namespace

// The span points straight at the constant array, which exists for the whole run of the program,
// so callers may keep it or pointers into it without owning anything. Its length comes from the
// array, so an added row is included without a count to update. Rows arrive in the order written
// above. Code that goes through them by id must expect repeats and tell the rows apart by their
// handler flags: id 98 has kNoHandler as ScoreLine and kByImageDocument as ImageLine. Captions
// repeat as well, "&None" among them, and carry "&" before the mnemonic letter, with "&&" for a
// literal ampersand.
std::span<const Command> commandTable() { return kCommands; }

// Finds a row by its name, not by its caption or picture: "SaveAs" finds the command captioned
// "Save &As...". The answer is a pointer into the constant table, to be neither freed nor changed,
// or null for an unknown name, which callers have to check before using it. Renaming a row
// therefore breaks the callers that ask for the old name, and the compiler does not notice, since
// the names are plain strings.
const Command* commandNamed(std::string_view name) {
    // Walks the table from the top and compares whole names with regard to case, so "Save" does
    // not match "SaveAs" and "save", which is a picture, matches no name. The first match wins: a
    // row added later under a name already in use would never be returned, so new names have to be
    // unique. The cost grows with the number of rows, as there is no index beside the table.
    const auto it = std::find_if(std::begin(kCommands), std::end(kCommands), [name](const Command& c) { return c.name == name; });
    // The end position refers to no row, so it is turned into null before anything is
    // dereferenced. Otherwise &*it turns the iterator into the address of the row inside the
    // table, not of a copy, which is why the pointer stays valid after the return.
    return it == std::end(kCommands) ? nullptr : &*it;
}

}  // namespace app
