// The menus of the document windows. The main frame swaps its menu bar to the one of the active
// window's kind; items no handler takes show disabled.
#include "app/shell_resources.h"

namespace app {
namespace {

// One line is one menu entry, and two more spaces of indent put it in the submenu of the entry
// above. After the bar stands a command number, or a name with @ in front; an entry with neither,
// such as Edit Mode, opens a submenu, and a lone dash separates groups. The literal is raw, so \t
// in it stays a backslash and a letter rather than a tab, and its text begins with an empty line.
constexpr std::string_view kScoreOutline = R"(
&File
  &New ENF...|57600
  &Open...|57601
  &Import...|57367
  &Close|57602
  -
  &Save\tCtrl+S|57603
  Save &As...|57604
  Save as P&DF...|34106
  -
  Page Set&up...|32818
  &Print...\tCtrl+P|57607
  Print Pre&view|57609
  -
  &Recognize...|32863
  Scan &Music|@scan
  -
  CD &Writer|34103
  -
  Recent File|57616
  Recent File|57617
  Recent File|57618
  Recent File|57619
  -
  E&xit|57665
&Edit
  &Undo\tCtrl+Z|57643
  &Redo\tCtrl+Y|57644
  -
  Cu&t\tCtrl+X|57635
  &Copy\tCtrl+C|57634
  &Paste\tCtrl+V|57637
  Paste R&eplace\tCtrl+R|57639
  &Delete\tDel|57632
  Select &All\tCtrl+A|57642
  -
  Edit &Mode
    &Insert|32834
    &Change|32835
    Delete by &Group|32836
    Delete &Any|32854
    -
    &Select|32855
    &Hand|33207
    &Properties|33186
    &Edit Shape|32957
    &Zoom\tCtrl+Q|101
  &Line|98
  -
  S&ystem
    Insert &Above|32827
    Insert &Below|32830
    &Remove|32833
  &Special
    &Flip Stem\tS|32837
    &Beam Notes\tB|32895
    S&wap Stems\tL|61472
    S&plit Voices\tH|32936
    &Vertical Alignment\tY|32901
    &Delete Selected Articulations\tG|32900
  Default &Voices\tCtrl+U|32892
  &Join Voices|32856
  Unify Si&gnatures\tU|32853
  Tra&nspose...\tCtrl+T|32851
  -
  Score &Header...|32888
  Temp&o...|32889
  Arrange S&ystems...|63001
  &Format Score|32947
  -
  &Instrument Templates...\tCtrl+F|32816
  System &Manager...\tCtrl+M|32819
  &Bracketing
    &None|32951
    &Brace|32952
    &Grand Staff|32953
  -
  Error Chec&k\tCtrl+E|57351
&View
  &Navigator|32912
  &Quintavera Toolbar|32838
  &Text and Controllers Toolbar|32930
  Imag&e Toolbar|32799
  &Mini Console|32935
  &Print Preview Toolbar|34108
  &Status Bar|59393
  -
  &Zoom|@zoom
  Zoom &Window
    N&one|282
    &TIFF|283
    &ENF|284
    -
    Zoom &Normal|285
    Zoom &2x|286
    Zoom &3x|287
  -
  P&revious Page|32807
  Ne&xt Page|32808
  &Go To...\tCtrl+G|32876
  True &scrolling
    &Not Active|32809
    &Vertical|32810
    &Horizontal|32811
  -
  Show &Active Staff|32918
  Show Part N&ames
    &Do Not Show|32940
    Part &Numbers|32941
    Part Names &Only|32942
    Part Names and &Abbreviations|32943
  Pa&ge Numbers
    &All Pages|33179
    &Without First Page|33180
    &None|33181
    -
    &Middle|33182
    &Left|33183
    &Right|33184
  Rehearsal Mar&ks
    &Numbers|338
    &Letters|339
  &Hidden Symbols|33159
  Hint B&ox|337
  Step &Drawing|33211
  Cross-measure &Beams
    &Do Not Break|63002
  &Break Barlines|32796
  Cross-staff &voicing
    &Solid line|32787
    &Dotted line|32788
  -
  Image &Information...|32815
  Associate Image &Files...|32814
  -
  &Palettes|@palettes
  Reset Too&ls and Palettes|32928
  Open at Start&up|33172
  -
  &Convert MIDI to ENF...|32890
  Reset &Warnings|32926
&Options
  Auto &Save...|32893
  &Color Mode
    &Black|115
    &Voice|116
    &Part Color|117
  &Define Colors
    &Background
      &Image Pane...|32931
      &ENF Pane...|32932
    &Voices...|32933
    &Hidden Symbols...|32944
  Chord Symbol &Font...|63003
  &Measure Numbers
    &None|32858
    Every &Staff|32860
    Every &Measure|32859
    -
    Number &First Measure|32795
    S&tarting Measure...|33170
  &Overlap modes
    Overlap &Notes|32916
    Overlap &Accidentals|33178
  &Triplet Angle
    &None|32781
    &Round|32782
    &Flat|32783
    &Beamed|32784
  Accidentals Stacking &Rule
    &Zig-zag|32775
    &Diagonal|32776
  M&elisma
    &Dash|32886
    &Underline|32887
  Dynamics apply to s&ystem|32785
  Dynamics apply to &active staffline|32786
  Align &Lyrics to the Left|33130
  Align &Joined Voices|33177
  Automatic Dr&um Track...|33174
&Playback
  &Play-Pause\tSpacebar|32869
  &Stop|32870
  Re&wind\t,|22441
  -
  &Console...\tCtrl+9|32872
  Set Play &Range...|32881
  &Lock to Time Signature|32954
  &Midi Devices...|22433
  -
  Re&fresh MIDI|32937
  Sound &tone when inserting notes|32790
  &Drum Set...|32789
  Swi&ng|32794
  Sound &grace notes
    &On the Beat (Accaciatura)|32955
    &Before the Beat|32956
  Tr&ills
    &Up|32791
    &Down|32792
  Grap&hical Controller
    &Velocity|32988
    &Tempo|32989
    &Update Graphical Controllers in background|32990
    -
    Reset V&elocity|32991
    Reset Te&mpo|32992
    &Normalize Velocity
      20%|33140
      40%|33141
      60%|33142
      80%|33143
    Normali&ze Tempo
      20%|33144
      40%|33145
      60%|33146
      80%|33147
&Window
  &New Window|57648
  &Cascade|57650
  &Tile|57651
  &Arrange Icons|57649
  -
  &Zoom Window|288
&Help|@help
)";

// Commands shared with the score windows keep their numbers here, so one handler can serve both
// kinds: Save is 57603 in both outlines and Line is 98. A shared command that gets a new number
// has to get it in each outline that lists it. Page work replaces note work under Edit, with Crop,
// Rotate and the tools 97 to 100, and there is no Options or Playback menu.
constexpr std::string_view kImageOutline = R"(
&File
  &New ENF...|57600
  &Open...|57601
  &Import...|57367
  &Close|57602
  -
  &Save\tCtrl+S|57603
  Save &As...|57604
  Save as P&DF|34106
  -
  &Print...\tCtrl+P|57607
  -
  &Recognize...|32863
  Scan &Music|@scan
  -
  Recent File|57616
  Recent File|57617
  Recent File|57618
  Recent File|57619
  -
  E&xit|57665
&Edit
  &Undo\tCtrl+Z|57643
  &Redo\tCtrl+Y|57644
  -
  Cu&t\tCtrl+X|57635
  &Copy\tCtrl+C|57634
  &Paste\tCtrl+V|57637
  &Delete\tDel|57632
  Cr&op|32805
  -
  &Invert|32771
  Rot&ate
    &Any...|141
    &Left|142
    &Right|143
  Con&vert To B/W|34107
  Delete Pa&ge|36
  -
  &Selection|97
  &Line|98
  &Brush|99
  D&eskew|100
  Pe&n Color
    &Black|32798
    &White|32802
  Selection &Mode
    &Transparent|32797
    &Opaque|32801
&View
  &Navigator|32912
  &Quintavera Toolbar|32838
  Image &Toolbar|32799
  &Status Bar|59393
  -
  &Zoom|@zoom
  -
  P&revious Page|32807
  Ne&xt Page|32808
  -
  Image &Information...|32815
&Window
  &Cascade|57650
  &Tile|57651
  &Arrange Icons|57649
&Help|@help
)";

// This kind has no Edit menu and no print entries, and its transport commands are partly its own:
// Play is 22439 and Stop 22440, where the score menu has 32869 and 32870, while Rewind 22441 and
// Set Play Range 32881 are the same numbers in both. A change to playback therefore has to be
// checked against the two sets. registerFileCommands enables the conversion to ENF only while a
// MIDI view is active.
constexpr std::string_view kMidiOutline = R"(
&File
  &New ENF...|57600
  &Open...|57601
  &Import...|57367
  &Close|57602
  -
  &Save\tCtrl+S|57603
  Save &As...|57604
  -
  &Recognize...|32863
  -
  Recent File|57616
  Recent File|57617
  Recent File|57618
  Recent File|57619
  -
  E&xit|57665
&View
  &Navigator|32912
  &Quintavera Toolbar|32838
  &Mini Console|32935
  &Status Bar|59393
  -
  &Convert MIDI to ENF...|32890
&Options
  &Instrument Settings...|22468
  Midi &Devices...|22433
&Realtime
  &Play|22439
  &Stop|22440
  Re&wind|22441
  -
  &Loop|22456
  S&huttle|32924
  Set Play &Range...|32881
&Window
  &Cascade|57650
  &Tile|57651
  &Arrange Icons|57649
&Help|@help
)";

}  // namespace

// The tree is parsed on the first call and kept in a function-local static, so later calls return
// the same object and callers may hold the reference until the program ends. C++ makes the
// initialisation of such a static thread-safe.
const framework::MenuNode& scoreMenu() {
    // mainMenuPart goes in beside the text for the entries with @ names, here @scan, @zoom,
    // @palettes and @help, which the outline leaves without a body of their own.
    static const framework::MenuNode menu = framework::menuFromOutline(kScoreOutline, mainMenuPart);
    return menu;
}

// Holds a static tree of its own, so a shared entry such as Save exists once in each tree.
const framework::MenuNode& imageMenu() {
    static const framework::MenuNode menu = framework::menuFromOutline(kImageOutline, mainMenuPart);
    return menu;
}

// Same scheme as scoreMenu; of the named parts this outline uses only @help.
const framework::MenuNode& midiMenu() {
    static const framework::MenuNode menu = framework::menuFromOutline(kMidiOutline, mainMenuPart);
    return menu;
}

}  // namespace app
