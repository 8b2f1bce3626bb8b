// The program's commands, one row each: the name the menu outlines give it, the id its menu items,
// toolbar buttons and keys carry, the caption of its menu item, the key of the main window's
// accelerator table that runs it, the key the score view reads for it itself (shown beside the
// caption in the score window's menus only), its toolbar picture, the targets of the command chain
// that handle it, and its status prompt and tooltip. The buttons of each bar are listed by
// toolbarButtons (shell_resources.h).
//
// Two rows may share an id where windows of different kinds give it different commands (the image
// editor's tools have the ids of score commands): each window's menus name the row they show.
#pragma once

#include <span>
#include <string_view>

namespace app {

// Who answers a command along the chain view, document, frame, main window, application.
enum HandledBy : unsigned {
    kNoHandler = 0,  // shown disabled: nothing in the program runs it
    kByApplication = 1u << 0,
    kByMainWindow = 1u << 1,
    kByFrame = 1u << 2,  // the frame of any document window
    kByScoreDocument = 1u << 3,
    kByScoreView = 1u << 4,
    kByImageDocument = 1u << 5,
    kByImageView = 1u << 6,
    kByMidiDocument = 1u << 7,
    kByMidiView = 1u << 8,
};

struct Command {
    std::string_view name;
    int id;
    std::string_view caption;   // with its access letter; empty for commands of no menu
    std::string_view key;       // portable key text ("Ctrl+S"), bound in every window
    std::string_view scoreKey;  // shown as written ("Spacebar")
    std::string_view picture;   // a drawing of toolbar_icons.cpp; empty: a lettered face
    unsigned handledBy;
    std::string_view texts;  // "prompt\ntooltip"; commandTexts gives those of the id's first row with some
};

std::span<const Command> commandTable();
// The row a menu outline names; null when there is none.
const Command* commandNamed(std::string_view name);

}  // namespace app
