/*
 * Derives the main window's shortcuts, toolbar buttons and command texts from the command table.
 * The shortcut and toolbar tables are built on the first call and kept in static storage, which is
 * what keeps the returned spans valid. Toolbars are written as lists of command names and turned
 * into ids by barButtons, so a name missing from the command table stops the program.
 */
#include "app/shell_resources.h"

#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <map>
#include <vector>

#include "app/app_commands.h"
#include "app/command_table.h"

namespace app {

std::span<const framework::Accelerator> mainAccelerators() {
    static const std::vector<framework::Accelerator> table = [] {
        std::vector<framework::Accelerator> t;
        // Rows without a key give no accelerator. PortableText reads the key names the same way
        // whatever the user's language.
        for (const Command& c : commandTable())
            if (!c.key.empty()) t.push_back({QKeySequence(QString::fromUtf8(c.key), QKeySequence::PortableText), c.id});
        return t;
    }();
    return table;
}

namespace {

// A bar's buttons by the names of the command table, "|" a separator. The image bar's 33194 is the
// place the line-width list takes (control_bars.h).
std::vector<int> barButtons(std::string_view names) {
    std::vector<int> ids;
    while (!names.empty()) {
        // Without a further space find gives npos, which min cuts to the length left, so the last
        // name is taken whole.
        const std::size_t end = std::min(names.find(' '), names.size());
        const std::string_view name = names.substr(0, end);
        // Drops the name and its space: "Print | About" leaves "| About". The limit matters for
        // the last name, as removing more than is left is undefined.
        names.remove_prefix(std::min(end + 1, names.size()));
        // Two spaces in a row give an empty name, which is passed over.
        if (name.empty()) continue;
        if (name == "|") {
            ids.push_back(0);
        } else if (name == "33194") {
            ids.push_back(33194);
        } else {
            const Command* c = commandNamed(name);
            // The name is a view into a longer string with no terminator of its own, so its length
            // is passed along.
            if (!c) qFatal("A toolbar names the unknown command \"%.*s\"", int(name.size()), name.data());
            ids.push_back(c->id);
        }
    }
    return ids;
}

}  // namespace

std::span<const int> toolbarButtons(int toolbarId) {
    // All bars are built together, so an unknown name in one of them shows at the first call for
    // whichever toolbar. Adjacent literals join without a gap: each piece that goes on needs its
    // closing space, or two names would run into one.
    static const std::map<int, std::vector<int>> bars = {
        {bar::kMainToolBar, barButtons("NewENF Open Save | Cut Copy Paste | Print | SelectMode | About")},
        {bar::kNavigator, barButtons("Acquire OpenImage Recognize OpenENF NewMIDI MIDIInput Navigator22411 Navigator33134")},
        {bar::kScoreToolBar, barButtons("HandMode PropertiesMode SelectMode InsertMode ChangeMode DeleteByGroupMode "
                                        "DeleteAnyMode | Transpose UnifySignatures | VoiceVisibility VoiceColor | "
                                        "AutomaticDrumTrack RefreshMIDI Console")},
        {bar::kTextToolBar, barButtons("TextBar16529 TextBar16530 TextBar16531 ControllersInvisible ControllersBackground "
                                       "ControllersFilledView ControllersLineView | ControllerVelocity ControllerTempo")},
        {bar::kImageToolBar, barButtons("Crop Invert | RotateLeft RotateRight | ImageBrush ImageLine ImageSelection "
                                        "ImageDeskew | PenSwitch 33194 | ConvertToBW")},
        {bar::kPrintPreviewToolBar, barButtons("Print | ReturnToMainView")},
        {bar::kMiniConsole, barButtons("MiniConsoleBeginning MiniConsoleStop MiniConsolePlayPause MiniConsoleRecord")},
    };
    auto it = bars.find(toolbarId);
    if (it == bars.end()) return {};
    return it->second;
}

// The texts hold the prompt, a line break, then the tooltip. A part that is absent comes out as an
// empty string, since value() accepts an index past the end.
framework::CommandTexts rowTexts(const Command& row) {
    const QStringList parts = QString::fromUtf8(row.texts).split(u'\n');
    framework::CommandTexts t;
    t.prompt = parts.value(0);
    t.toolTip = parts.value(1);
    return t;
}

framework::CommandTexts commandTexts(int commandId) {
    const auto rows = commandTable();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [commandId](const Command& c) { return c.id == commandId && !c.texts.empty(); });
    return row == rows.end() ? framework::CommandTexts{} : rowTexts(*row);
}

}  // namespace app
