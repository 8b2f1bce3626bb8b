#include "app/shell_resources.h"

#include <QStringList>
#include <map>
#include <vector>

#include "app/app_commands.h"
#include "app/command_table.h"
#include "platform/strings.h"

namespace app {

std::span<const framework::Accelerator> mainAccelerators() {
    static const std::vector<framework::Accelerator> table = [] {
        std::vector<framework::Accelerator> t;
        for (const Command& c : commandTable())
            if (!c.key.empty()) t.push_back({QKeySequence(QString::fromUtf8(c.key), QKeySequence::PortableText), c.id});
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
