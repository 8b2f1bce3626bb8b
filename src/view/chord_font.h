// The font of chord symbols: a Windows LOGFONTA of 60 bytes kept in the score-view settings, with
// its colour beside it, chosen in the font dialog. Bytes the dialog cannot show (escapement,
// orientation, precisions, quality, pitch) are kept as they are.
//
//    0 i32 height (negative: character height)   20 italic  21 underline  22 strike-out
//    4 i32 width   8 i32 escapement  12 i32 orientation   23 character set 24-27 precisions,
//   16 i32 weight                                           quality, pitch  28 face name[32]
#pragma once

#include <QFont>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace framework {
class CommandMap;
}

namespace view {

class CEMFView;

inline constexpr int kCmdChordSymbolFont = 63003;
inline constexpr int kChordFontOffset = 110;    // in the score-view settings
inline constexpr int kChordColourOffset = 170;  // 0x00BBGGRR
inline constexpr int kLogFontSize = 60;

using LogFont = std::array<std::uint8_t, kLogFontSize>;

QFont FontOfLogFont(const LogFont& bytes);
// The font's face, height, weight and styles written over `bytes`; the rest stays.
void StoreFontInLogFont(LogFont& bytes, const QFont& font);

LogFont ChordSymbolLogFont();
void SetChordSymbolLogFont(const LogFont& bytes);

// How the font is asked for (tests put their own answer here); the default is the font dialog.
using FontChooser = std::function<std::optional<QFont>(const QFont& initial, QWidget* parent)>;
void setFontChooser(FontChooser chooser);

// The command: on OK the font is stored and the views are drawn again; Cancel changes nothing.
void ChooseChordSymbolFont(CEMFView& view);
void InstallChordFontCommand(CEMFView& view, framework::CommandMap& commands);

}  // namespace view
