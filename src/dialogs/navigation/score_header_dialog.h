// The Score Header dialog: title, composer and part name, a box for each that shows it, and the
// fonts of title and composer. Typing the first character into an empty text ticks its box.
#pragma once

#include <QDialog>

#include "framework/value_dialogs.h"

class QCheckBox;
class QLineEdit;

namespace dialogs {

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
