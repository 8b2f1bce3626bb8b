/*
 * Asks which signature unifications to perform, and remembers the answer to the question put after
 * a recognition. Each dialog builds its controls in its constructor, and its Run function opens it
 * modally and hands the result back. OnUnifyAfterRecognition ties the second dialog to the
 * settings: it reads the remembered answer, asks while the option is on, stores the answer and the
 * show flag, and only then lets the document unify. That answer travels as an int of two flags,
 * kUnifyAnswerYes and kUnifyShowQuestion.
 */
#include "dialogs/unify/unify_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/score_model.h"
#include "model/unify_signatures.h"
#include "platform/app_settings.h"

namespace dialogs {
namespace {

QDialogButtonBox* okCancel(QDialog* dialog, QVBoxLayout* column) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    column->addWidget(buttons);
    // Both slots are virtual, so OK in UnifyAfterRecognitionDialog runs its own accept(), which
    // works out the value before the dialog closes.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// Two radios in their own group (so the two pairs do not exclude each other), index checked.
void radioPair(QDialog* dialog, QVBoxLayout* column, QRadioButton* (&pair)[2], const QString& first,
               const QString& second, int index) {
    auto* group = new QButtonGroup(dialog);
    for (int i = 0; i < 2; ++i) {
        pair[i] = new QRadioButton(i == 0 ? first : second, dialog);
        group->addButton(pair[i], i);
        column->addWidget(pair[i]);
    }
    // An index other than 0 checks the second radio, so a stored 5 acts like 1 and the pair never
    // starts without a selection.
    pair[index == 0 ? 0 : 1]->setChecked(true);
}

}  // namespace

UnifyScoreDialog::UnifyScoreDialog(const document::UnifyChoice& choice, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Unify Score"));
    auto* column = new QVBoxLayout(this);
    m_keyAndTime = new QCheckBox(tr("Unify &Key and Time"), this);
    m_keyAndTime->setChecked(choice.keyAndTime);
    column->addWidget(m_keyAndTime);
    radioPair(this, column, m_keyBasis, tr("Based on key signatures found in 1st system."),
              tr("Based on topmost staffline of each system."), choice.keyBasis);
    m_clefs = new QCheckBox(tr("Unify &Clefs"), this);
    m_clefs->setChecked(choice.clefs);
    column->addWidget(m_clefs);
    radioPair(this, column, m_clefBasis, tr("Based on &1st measure of each system"), tr("&Parse every measure"),
              choice.clefBasis);
    m_emptyRests = new QCheckBox(tr("Insert Empty &Rests"), this);
    m_emptyRests->setChecked(choice.emptyRests);
    column->addWidget(m_emptyRests);
    okCancel(this, column);
    // Connected once the controls exist, because updateEnables() goes through both radio arrays;
    // the direct call below sets the first state, which setChecked() above could not report.
    connect(m_keyAndTime, &QCheckBox::toggled, this, [this] { updateEnables(); });
    connect(m_clefs, &QCheckBox::toggled, this, [this] { updateEnables(); });
    updateEnables();
}

void UnifyScoreDialog::updateEnables() {
    for (QRadioButton* b : m_keyBasis) b->setEnabled(m_keyAndTime->isChecked());
    for (QRadioButton* b : m_clefBasis) b->setEnabled(m_clefs->isChecked());
}

document::UnifyChoice UnifyScoreDialog::choice() const {
    document::UnifyChoice c;
    c.keyAndTime = m_keyAndTime->isChecked();
    c.clefs = m_clefs->isChecked();
    // Reading the second radio is enough because the group is exclusive. A disabled pair is still
    // read, so its basis survives a run with the unification switched off.
    c.keyBasis = m_keyBasis[1]->isChecked() ? 1 : 0;
    c.clefBasis = m_clefBasis[1]->isChecked() ? 1 : 0;
    c.emptyRests = m_emptyRests->isChecked();
    return c;
}

bool RunUnifyScoreDialog(document::UnifyChoice& choice, QWidget* parent) {
    UnifyScoreDialog dialog(choice, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    choice = dialog.choice();
    return true;
}

// With the answer flag at 1 and the show flag at 2, a value of 1 starts as 3. Cancel does not pass
// through accept(), so value() then gives that starting value.
UnifyAfterRecognitionDialog::UnifyAfterRecognitionDialog(int value, QWidget* parent)
    : QDialog(parent), m_value(value | document::kUnifyShowQuestion) {
    setWindowTitle(tr("Unify after recognition"));
    auto* column = new QVBoxLayout(this);
    auto* question =
        new QLabel(tr("Do you want to Unify all key and time signatures based on the topmost staffline of each system?"), this);
    question->setWordWrap(true);
    column->addWidget(question);
    auto* group = new QButtonGroup(this);
    m_yes = new QRadioButton(tr("Yes"), this);
    m_no = new QRadioButton(tr("No"), this);
    group->addButton(m_yes);
    group->addButton(m_no);
    column->addWidget(m_yes);
    column->addWidget(m_no);
    (value & document::kUnifyAnswerYes ? m_yes : m_no)->setChecked(true);
    m_dontShow = new QCheckBox(tr("Don't show this window again"), this);
    column->addWidget(m_dontShow);
    okCancel(this, column);
}

void UnifyAfterRecognitionDialog::accept() {
    // Yes alone gives 3 and No alone 2; with the box checked the show flag is taken out again,
    // leaving 1 or 0.
    m_value = m_yes->isChecked() ? document::kUnifyAnswerYes | document::kUnifyShowQuestion : document::kUnifyShowQuestion;
    if (m_dontShow->isChecked()) m_value &= ~document::kUnifyShowQuestion;
    QDialog::accept();
}

int RunUnifyAfterRecognitionDialog(bool rememberedYes, QWidget* parent) {
    UnifyAfterRecognitionDialog dialog(rememberedYes ? document::kUnifyAnswerYes : 0, parent);
    dialog.exec();
    return dialog.value();
}

bool OnUnifyAfterRecognition(document::CEMFDoc& doc, const UnifyQuestion& ask) {
    // A score whose signatures already agree is not asked about.
    if (!doc.scoreModel() || !model::NeedsSignatureUnification(*doc.scoreModel())) return false;
    platform::ProgramSettings& settings = platform::programSettings();
    bool yes = settings.enfDocument.u16(kRecognitionOptionsOffset) & kUnifyAfterRecognitionBit;
    // With the option off the remembered answer decides by itself and no setting is written.
    if (settings.application.option(kShowUnifyQuestionOption)) {
        const int value = ask ? ask(yes) : RunUnifyAfterRecognitionDialog(yes, QApplication::activeWindow());
        yes = value & document::kUnifyAnswerYes;
        // The word is read afresh after the question, which may have run an event loop, and only
        // bit 0x0400 is changed: 0x0003 becomes 0x0403 for yes and stays 0x0003 for no.
        const std::uint16_t word = settings.enfDocument.u16(kRecognitionOptionsOffset);
        settings.enfDocument.setU16(kRecognitionOptionsOffset, yes ? word | kUnifyAfterRecognitionBit
                                                                   : word & ~kUnifyAfterRecognitionBit);
        settings.application.setOption(kShowUnifyQuestionOption, value & document::kUnifyShowQuestion);
    }
    return yes && document::UnifyAfterRecognition(doc);
}

}  // namespace dialogs
