// The Score Header dialog: title, composer and part name, a box for each that shows it, and the
// fonts of title and composer. Typing the first character into an empty text ticks its box.
#pragma once

#include <QDialog>

#include "framework/value_dialogs.h"

class QCheckBox;
class QFontDialog;
class QLineEdit;
class QPushButton;

namespace dialogs {

// The font dialog with its effects: the font and the text's colour (0x00BBGGRR), which the swatch
// button chooses in the program's colour dialog.
class FontAndColourDialog : public QDialog {
public:
    FontAndColourDialog(const QFont& font, std::uint32_t colour, QWidget* parent = nullptr);
    QFontDialog* fontChooser() const { return m_font; }
    QPushButton* colourButton() const { return m_colourButton; }
    QFont chosenFont() const;
    std::uint32_t colour() const { return m_colour; }
    void chooseColour();

private:
    void showColour();
    QFontDialog* m_font = nullptr;
    QPushButton* m_colourButton = nullptr;
    std::uint32_t m_colour;
};

class ScoreHeaderDialog : public QDialog {
public:
    ScoreHeaderDialog(const framework::ScoreHeaderRequest& request, QWidget* parent = nullptr);
    const framework::ScoreHeaderRequest& result() const { return m_r; }
    QLineEdit* titleEdit() const { return m_title; }
    QLineEdit* composerEdit() const { return m_composer; }
    QCheckBox* titleBox() const { return m_showTitle; }
    QCheckBox* composerBox() const { return m_showComposer; }
    void accept() override;

private:
    // "Set Font..." of the title or the composer: the font and colour of its style.
    void chooseFont(std::array<std::uint8_t, 132>& style);

    framework::ScoreHeaderRequest m_r;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_composer = nullptr;
    QLineEdit* m_partName = nullptr;
    QCheckBox* m_showTitle = nullptr;
    QCheckBox* m_showComposer = nullptr;
};

bool RunScoreHeaderDialog(framework::ScoreHeaderRequest& request, QWidget* parent);

}  // namespace dialogs
