/*
 * Runs Qt's colour dialog on 0x00BBGGRR values and carries one in-memory list of 16 custom colours
 * from call to call. ChooseColour puts the initial colour in that list, copies the list into the
 * dialog and adds the accepted colour afterwards.
 */
#include "view/colour_dialog.h"

#include <QColorDialog>

#include "model/painter.h"

namespace view {
namespace {

QColor toColor(std::uint32_t c) { return model::toQColor(c & 0xFFFFFF); }
std::uint32_t fromColor(const QColor& c) {
    return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}

}  // namespace

std::array<std::uint32_t, 16>& CustomColours() {
    static std::array<std::uint32_t, 16> colours = {
        0xF0FFFF, 0xFFF0F0, 0xFFF0FF, 0xF0FFF0, 0xFFFFF0, 0xF0F0FF, 0xF0F0F0,
        kFreeCustomColour, kFreeCustomColour, kFreeCustomColour, kFreeCustomColour, kFreeCustomColour,
        kFreeCustomColour, kFreeCustomColour, kFreeCustomColour, kFreeCustomColour,
    };
    return colours;
}

int AddCustomColor(std::uint32_t colour) {
    auto& list = CustomColours();
    for (std::uint32_t c : list)
        if (c != kFreeCustomColour && c == colour) return 1;
    for (std::uint32_t& c : list)
        if (c == kFreeCustomColour) {
            c = colour;
            return 0;
        }
    // With no free slot left, each further new colour lands in slot 0 and displaces the one put
    // there before.
    list[0] = colour;
    return 0;
}

std::optional<std::uint32_t> ChooseColour(std::uint32_t initial, QWidget* parent) {
    initial &= 0xFFFFFF;
    // Has to come before the copy below, or a new initial colour would be missing from the
    // dialog's custom colours.
    AddCustomColor(initial);
    const auto& list = CustomColours();
    for (int i = 0; i < int(list.size()); ++i)
        QColorDialog::setCustomColor(i, list[std::size_t(i)] == kFreeCustomColour ? QColor(Qt::white) : toColor(list[std::size_t(i)]));
    const QColor chosen = QColorDialog::getColor(toColor(initial), parent);
    if (!chosen.isValid()) return std::nullopt;
    const std::uint32_t value = fromColor(chosen);
    AddCustomColor(value);
    return value;
}

}  // namespace view
