/*
 * Keeps the built-in manual as one HTML text and shows it in a single browser window. ShowManual
 * creates the window on the first call, or again after it was closed, fills it from ManualHtml and
 * places it with PlaceClearOf beside the windows that stay on top. Later calls find it through a
 * static pointer and only scroll, raise and activate it. The topics passed in are anchor names of
 * that HTML, so the text and its callers have to agree on them.
 */
#include "app/help_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <QTextBrowser>
#include <QUrl>

#include "platform/services.h"
#include "platform/strings.h"

namespace app {
namespace {

constexpr int kWindowWidth = 640;   // pixels
constexpr int kWindowHeight = 720;
constexpr int kClearance = 8;  // pixels between the manual and the palettes beside it

}  // namespace

// The text is built once and returned by reference. A new section needs an anchor and a link in
// the contents with the same name, since links and topics find it by that name alone. The raw
// literal ends at the first closing bracket followed directly by a double quote, so the text must
// not contain that pair, and the arrow in a menu path is written as an entity.
const QString& ManualHtml() {
    static const QString html = QStringLiteral(R"(<html><head><title>Quintavera manual</title></head><body>
<h1><a name="index"></a>Quintavera</h1>
<p>Quintavera reads printed music from page images, keeps scores in its own ENF files, shows and edits
them page by page, plays them as MIDI and converts MIDI files into scores.</p>
<h2>Contents</h2>
<ul>
<li><a href="#files">Scores and files</a></li>
<li><a href="#editing">Editing, undo and redo</a></li>
<li><a href="#backup">Backup copies and recovery</a></li>
<li><a href="#windows">Score windows</a></li>
<li><a href="#tools">Edit tools and palettes</a></li>
<li><a href="#recognition">Recognising printed music</a></li>
<li><a href="#playback">Playback</a></li>
<li><a href="#transposition">Transposition</a></li>
<li><a href="#midi">MIDI files into scores</a></li>
<li><a href="#keys">Keys</a></li>
</ul>
<h2><a name="files"></a>Scores and files</h2>
<p><b>File &gt; New ENF</b> (Ctrl+N) makes a new score. <b>File &gt; Open</b> (Ctrl+O) opens ENF
scores, MIDI files and page images; several files may be chosen at once. The dialog starts with the
kind of file of the active window.</p>
<p><b>File &gt; Save</b> (Ctrl+S) writes the score to its file; <b>Save As</b> asks for a new name.
A save first writes the whole new file beside the old one and only then replaces it, so a full disk
or a folder you may not write to never destroys the previous file: you are told what went wrong and
the score stays marked as changed. <b>File &gt; Close</b> asks whether to save a changed score.</p>
<h2><a name="editing"></a>Editing, undo and redo</h2>
<p>Every change of a score is one step of its history. <b>Edit &gt; Undo</b> (Ctrl+Z) takes the
newest step back, <b>Edit &gt; Redo</b> (Ctrl+Y) brings it again. Changes to the structure of the
score (parts, systems, staves, page setup) each make a new version of the whole score; the newest
versions are kept. A change made after Undo drops the steps that could have been redone.</p>
<h2><a name="backup"></a>Backup copies and recovery</h2>
<p>While you work, each changed score keeps a backup copy of itself, written after a number of
changes or minutes (<b>Options &gt; Auto Save</b>). The copies live in a private folder of your
account (under <tt>~/.local/state/quintavera/autosave</tt>), so they survive a restart of the
computer. Saving or closing a score removes its own copy and no other.</p>
<p>If the program ended without closing its scores, the next start asks whether to retrieve your
latest work and then offers each backup copy under its score's name. Choosing a name keeps the copy
as that file; Cancel leaves the copy where it is, and the question comes back at the next start.</p>
<h2><a name="windows"></a>Score windows</h2>
<p>Each score has a window of its own. A score recognised from page images can show the page image
above the score; the two panes keep equal heights.</p>
<h2><a name="tools"></a>Edit tools and palettes</h2>
<p>The <b>palettes</b> are the small windows of music symbols beside the score: note and rest
values, accidentals, articulations, clefs, key and time signatures, bar lines, dynamics, lines and
texts. They stay above the other windows; F2 to F9 show them, <b>View &gt; Palettes</b> chooses
them and <b>View &gt; Reset Tools and Palettes</b> (F1) puts them back in their places. Click a
symbol on a palette to choose it, then click in the score with one of the edit tools below. The
digit keys choose the note values (3 a quarter, 4 an eighth), Shift with a digit the rests.
Ctrl+click on a symbol of the score chooses that symbol on the palette.</p>
<p>The <b>edit tools</b> are on the toolbar and under <b>Edit &gt; Edit Mode</b>:</p>
<ul>
<li><b>Insert</b> puts the chosen symbol where you click. A note goes to the staff position under
the pointer; the ledger lines it will need show while you point.</li>
<li><b>Change</b> turns the symbol you click into the chosen one (a quarter into an eighth, a
sharp into a flat). <b>Drag a note</b> up or down to move it to another staff position: it shows
where it goes while you drag and moves when you let go.</li>
<li><b>Select</b> (O) selects what you click, or everything inside a frame you drag; Ctrl adds to
the selection. A click on the paper where there is nothing clears the selection. The selection is
what Delete (Del), Copy, Cut, the markings of the palettes and <b>Edit &gt; Transpose</b> work on.</li>
<li><b>Delete by Group</b> deletes the symbols of the chosen palette group that you click;
<b>Delete Any</b> deletes whatever you click.</li>
<li><b>Edit Shape</b> moves and reshapes symbols with the mouse: drag a note column, bar line,
clef, key or time signature sideways; drag a dynamic, text or other mark anywhere; drag the ends
and curve points of ties and slurs, the ends of beams and tuplet brackets, the corners of hairpins.
Selected note columns move together as one block. A double-click leaves Edit Shape.</li>
<li><b>Hand</b> moves the page in the window; <b>Zoom</b> (Ctrl+Q) zooms in with a click and out
with a right click; <b>Properties</b> opens the settings of what you click.</li>
</ul>
<p><b>Moving selected notes.</b> Hold <b>Shift</b> and drag one of the selected notes (with Select
or Change): all selected notes move up or down together by whole staff positions, and selected
rests with them, as one step that Undo takes back. Without Shift only the note you press moves,
and only when it is not selected. With Shift held you can also drag a rest up or down by itself.</p>
<h2><a name="recognition"></a>Recognising printed music</h2>
<p><b>File &gt; Recognize</b> opens the <b>Begin Recognition</b> dialog, which already lists the
pages of the page images you have open, as their windows show them. <b>Add Files to List</b>
takes more page images: TIFF and BMP files, and PDF files, which are first converted into a TIFF
file beside them. Files may also be dropped on the list. Put the pages in playing order with <b>Move
Up</b> and <b>Move Down</b>; <b>Save As</b> gathers them into one TIFF file. The <b>Options</b> tab
says what to look for (texts, triplets, lyrics, endings and more). <b>Begin Recognition</b> reads
the pages one after another and opens the new score.</p>
<p>Pages read best at 300 to 400 dpi in black and white, straight and with the whole staff on the
page. The image editor (open a page image with <b>File &gt; Open</b>) can turn, deskew and
threshold a page before it is recognised. After recognition the score window can show the page
image above the score, so that the two can be compared while you correct the score.</p>
<h2><a name="playback"></a>Playback</h2>
<p><b>Playback &gt; Play-Pause</b> (Space) plays the score and, pressed again, pauses it; the
notes light up in the window while they sound. <b>Stop</b> ends playback,
<b>Rewind</b> (,) goes back to the beginning. <b>Set Play Range</b> plays chosen measures only,
once or in a loop. The mini console on the toolbar and the <b>Playback Console</b> (Ctrl+9) set
tempo, volume, pan and instrument for each part while it plays. <b>Midi Devices</b> chooses where
the sound goes: the built-in synthesizer, or MIDI ports of the computer.</p>
<h2><a name="transposition"></a>Transposition</h2>
<p><b>Edit &gt; Transpose</b> (Ctrl+T) has two pages. On <b>Type</b>, choose <b>Key</b> to move the
music into another key (with <b>Move notes</b> up, down or to the closest key; without it only the
key signature and the accidentals change), <b>Clef</b> to write the same notes under another clef,
or <b>Change Pitch</b> to move by a number of half steps. On <b>Limits</b>, choose the whole score,
the selected area or a range of measures, and one part or voice. The transposition is one step of
the history: Ctrl+Z takes it back.</p>
<h2><a name="midi"></a>MIDI files into scores</h2>
<p><b>File &gt; Open</b> opens a MIDI file (.mid or .rmi) in a MIDI window, where it can be played.
<b>View &gt; Convert MIDI to ENF</b> makes a score of it. The dialog says how staves and voices are
made (a staff for each MIDI channel, how many voices a staff may hold), how note starts and
lengths are rounded to the beat (<b>Quantise</b>, with tuplets read or not), and how many measures
go on a system and systems on a page (<b>Auto</b> lets the program choose). The new score opens in a window of its own and can be edited,
played and saved like any other.</p>
<h2><a name="keys"></a>Keys</h2>
<table border="1" cellpadding="4" cellspacing="0">
<tr><td>Ctrl+N</td><td>New score</td></tr>
<tr><td>Ctrl+O</td><td>Open</td></tr>
<tr><td>Ctrl+S</td><td>Save</td></tr>
<tr><td>Ctrl+Z / Ctrl+Y</td><td>Undo / Redo</td></tr>
<tr><td>Ctrl+P</td><td>Print</td></tr>
<tr><td>Del</td><td>Delete the selection</td></tr>
<tr><td>Ctrl+T</td><td>Transpose</td></tr>
<tr><td>Space</td><td>Play and pause</td></tr>
<tr><td>Ctrl+G</td><td>Go to a page or measure</td></tr>
</table>
</body></html>)");
    return html;
}

// Centres the window and moves it sideways only when something on top would cover it; the vertical
// position is not changed after that.
QRect PlaceClearOf(const QRect& area, QSize size, const std::vector<QRect>& onTop) {
    // A size larger than the area is cut down to it: 640 by 720 on an area 700 high becomes 640 by
    // 700. The clamp at the end relies on this.
    size = size.boundedTo(area.size());
    // On an area of 1024 by 768 at the origin the centre is (511, 383), so the window starts at
    // (191, 23) and spans x 191 to 830.
    QRect r(QPoint(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2), size);
    QRect covering;
    // Only windows over the centred place count, joined into one bounding rectangle; a palette at
    // the screen edge that leaves that place free is ignored. Uniting with the null start value
    // gives the other rectangle, and a null result below means nothing is in the way.
    for (const QRect& w : onTop)
        if (w.intersects(r)) covering = covering.united(w);
    if (covering.isNull()) return r;
    // QRect's right() is the last pixel inside, so these are the counts of free pixels on either
    // side. With a palette at x 200 to 299 on that area, 1023 - 299 = 724 are free on the right
    // and 200 on the left.
    const int roomRight = area.right() - covering.right();
    const int roomLeft = covering.left() - area.left();
    // The right is taken when window and gap fit there, or when it has at least as much room as
    // the left. 724 is enough for 640 + 8 = 648, so the left edge goes to 299 + 1 + 8 = 308. For a
    // palette at 750 to 849 only 174 are free on the right against 750, so the right edge goes to
    // 741 and the window starts at 102.
    if (roomRight >= size.width() + kClearance || roomRight >= roomLeft) r.moveLeft(covering.right() + 1 + kClearance);
    else r.moveRight(covering.left() - 1 - kClearance);
    // Staying inside the area comes before the gap: a palette at 400 to 599 asks for a left edge
    // of 608, and the clamp makes it 384. The upper bound cannot fall below the lower one, which
    // std::clamp requires, because the width was bounded to the area.
    r.moveLeft(std::clamp(r.left(), area.left(), area.right() + 1 - r.width()));
    return r;
}

void ShowManual(const QString& topic) {
    // Turns null when the window deletes itself on closing, so the next call makes a new one
    // instead of using a dead pointer.
    static QPointer<QTextBrowser> window;
    if (!window) {
        window = new QTextBrowser;
        window->setAttribute(Qt::WA_DeleteOnClose);
        // The browser follows the contents links itself; external ones are not passed to the
        // desktop.
        window->setOpenLinks(true);
        window->setOpenExternalLinks(false);
        window->setHtml(ManualHtml());
        window->setWindowTitle(platform::loadQString(platform::kAppTitleStringId));
        // The palettes stay on top of every window: the manual opens clear of them.
        std::vector<QRect> onTop;
        // The new browser is a top-level widget too, so it is left out explicitly. Hidden palettes
        // cover nothing, and frameGeometry is used because it counts the title bar and borders.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != window && w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) onTop.push_back(w->frameGeometry());
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a screen a fixed area stands in, so the placement still has numbers to work
        // with.
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        const QRect placed = PlaceClearOf(area, QSize(kWindowWidth, kWindowHeight), onTop);
        window->resize(placed.size());
        window->move(placed.topLeft());
    }
    if (!topic.isEmpty()) window->scrollToAnchor(topic);
    // Showing alone would not bring a window that is already open to the front, so raise and
    // activate follow.
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace app
