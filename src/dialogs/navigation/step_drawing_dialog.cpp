/*
 * Lets the drawing of a page pause at a record and ask whether to go on. The hooks test a bit in
 * the application's state flags, look up the record's tag in the staff block of its row, and clear
 * the bit to end the stepping. The answer comes from a replaceable function, by default a modal
 * dialog.
 */
#include "dialogs/navigation/step_drawing_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "framework/shell.h"
#include "model/score_model.h"

namespace dialogs {
namespace {
// Out of the way of the page being drawn, as the drawing happens under it.
constexpr QPoint kAsidePosition{1024, -512};
}  // namespace

QString StepDrawingCaption(int offset, store::TagWord tag) {
    QString letters;
    for (int i = 0; i < 4; ++i) {
        // The lowest byte is the first character: 0x6D657473 reads "stem".
        const char c = char((tag >> (8 * i)) & 0xFF);
        letters += c >= 0x20 && c < 0x7F ? QChar(c) : QChar('?');
    }
    return QString::asprintf("%04d - ", offset) + letters;
}

StepDrawingDialog::StepDrawingDialog(int offset, store::TagWord tag, QWidget* parent) : QDialog(parent) {
    setWindowTitle(StepDrawingCaption(offset, tag));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* column = new QVBoxLayout(this);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    move(kAsidePosition);
}

bool RunStepDrawingDialog(int offset, store::TagWord tag, QWidget* parent) {
    StepDrawingDialog dialog(offset, tag, parent);
    return dialog.exec() == QDialog::Accepted;
}

StepDrawingHooks::StepDrawingHooks(Ask ask) : m_ask(std::move(ask)) {
    // The fallback keeps m_ask callable, so StepDrawingStop() can call it without a test.
    if (!m_ask)
        m_ask = [](int offset, store::TagWord tag) { return RunStepDrawingDialog(offset, tag, QApplication::activeWindow()); };
}

bool StepDrawingHooks::StepDrawingOn(model::ScoreModel&) {
    return (framework::AppStateFlags() & framework::state::kStepDrawing) != 0;
}

bool StepDrawingHooks::StepDrawingStop(model::ScoreModel& model, int row, int offset) {
    const store::StaffBlockRef block = model.GetRowStaffBlock(row);
    const store::TagWord tag = block.data() ? store::loadTag(block.record(offset)) : 0;
    return m_ask(offset, tag);
}

void StepDrawingHooks::EndStepDrawing(model::ScoreModel&) {
    // Only the step bit is cleared; the other state flags are shared and must survive.
    framework::AppStateFlags() &= ~framework::state::kStepDrawing;
}

}  // namespace dialogs
