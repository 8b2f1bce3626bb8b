// "Changing font styles and sizes of chord symbols": the font dialog over the chord symbols' font
// of the score-view settings (model/chord_symbol_font.h).
#pragma once

#include <QFont>
#include <functional>
#include <optional>

#include "model/chord_symbol_font.h"

class QWidget;

namespace framework {
class CommandMap;
}

namespace view {

class CEMFView;

inline constexpr int kCmdChordSymbolFont = 63003;
using model::ChordSymbolLogFont;
using model::FontOfLogFont;
using model::kChordColourOffset;
using model::kChordFontOffset;
using model::kLogFontSize;
using model::LogFont;
using model::SetChordSymbolLogFont;
using model::StoreFontInLogFont;

// How the font is asked for (tests put their own answer here); the default is the font dialog.
using FontChooser = std::function<std::optional<QFont>(const QFont& initial, QWidget* parent)>;
void setFontChooser(FontChooser chooser);

// The command: on OK the font is stored and the views are drawn again; Cancel changes nothing.
void ChooseChordSymbolFont(CEMFView& view);
void InstallChordFontCommand(CEMFView& view, framework::CommandMap& commands);

}  // namespace view
