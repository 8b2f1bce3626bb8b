/*
 * Keeps one process-wide pointer to the installed choice, null at first, and swaps it without
 * owning it.
 */
#include "view/print_parts_choice.h"

#include <utility>

namespace view {
namespace {
PrintPartsChoice* g_choice = nullptr;
}  // namespace

PrintPartsChoice* printPartsChoice() { return g_choice; }

PrintPartsChoice* installPrintPartsChoice(PrintPartsChoice* choice) { return std::exchange(g_choice, choice); }

}  // namespace view
