// Unify Score (which signature unifications Edit > Unify Signatures performs) and Unify after
// recognition (whether to unify key and time signatures, and whether to ask again).
#pragma once

#include <QDialog>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "document/unify_command.h"

class QCheckBox;
class QRadioButton;

namespace dialogs {

class UnifyScoreDialog : public QDialog {
public:
    explicit UnifyScoreDialog(const document::UnifyChoice& choice, QWidget* parent = nullptr);
    // The choice as the controls show it.
    document::UnifyChoice choice() const;

    QCheckBox* keyAndTimeBox() const { return m_keyAndTime; }
    QCheckBox* clefsBox() const { return m_clefs; }
    QCheckBox* emptyRestsBox() const { return m_emptyRests; }
    // Basis radios: 0 the first, 1 the second.
    QRadioButton* keyBasisButton(int i) const { return m_keyBasis[i & 1]; }
    QRadioButton* clefBasisButton(int i) const { return m_clefBasis[i & 1]; }

private:
    // The basis radios are enabled while their unification is checked; they keep their value.
    void updateEnables();

    QCheckBox* m_keyAndTime = nullptr;
    QCheckBox* m_clefs = nullptr;
    QCheckBox* m_emptyRests = nullptr;
    QRadioButton* m_keyBasis[2] = {};
    QRadioButton* m_clefBasis[2] = {};
};

// The choice in and, on OK, out; false on Cancel.
bool RunUnifyScoreDialog(document::UnifyChoice& choice, QWidget* parent);

class UnifyAfterRecognitionDialog : public QDialog {
public:
    // Bit 0 of the value checks "Yes", else "No".
    explicit UnifyAfterRecognitionDialog(int value, QWidget* parent = nullptr);
    // The value: bit 1 set while the dialog is open; on OK bit 0 from Yes and bit 1 cleared when
    // "Don't show this window again" is checked.
    int value() const { return m_value; }
    void accept() override;

    QRadioButton* yesButton() const { return m_yes; }
    QRadioButton* noButton() const { return m_no; }
    QCheckBox* dontShowBox() const { return m_dontShow; }

private:
    int m_value = 0;
    QRadioButton* m_yes = nullptr;
    QRadioButton* m_no = nullptr;
    QCheckBox* m_dontShow = nullptr;
};

// Shows the question with the remembered answer; answers the dialog's value (Cancel keeps bit 1,
// so the question comes again).
int RunUnifyAfterRecognitionDialog(bool rememberedYes, QWidget* parent);

// The program's option bit that shows the question after a recognition, and the remembered
// answer in the recognition options word (byte 42 of the document settings).
inline constexpr std::uint32_t kShowUnifyQuestionOption = 0x100000;
inline constexpr std::size_t kRecognitionOptionsOffset = 42;
inline constexpr std::uint16_t kUnifyAfterRecognitionBit = 0x0400;

// After a recognition, when the score holds signatures to unify (model::NeedsSignatureUnification):
// while the option is on, asks (through `ask`, the dialog by default) and
// keeps the answer and the show flag; when the remembered answer is yes, unifies the key and time
// signatures (document::UnifyAfterRecognition). True when the score changed.
using UnifyQuestion = std::function<int(bool rememberedYes)>;
bool OnUnifyAfterRecognition(document::CEMFDoc& doc, const UnifyQuestion& ask = {});

}  // namespace dialogs
