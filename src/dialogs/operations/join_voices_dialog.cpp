/*
 * Asks for one bounded integer in a modal window and hands it back by reference. The window keeps
 * its own copy in m_distance, which accept() refreshes from the field, and RunJoinVoicesDialog
 * copies it out only after OK.
 */
#include "dialogs/operations/join_voices_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "framework/ui/range_field.h"

namespace dialogs {

JoinVoicesDialog::JoinVoicesDialog(int distance, QWidget* parent) : QDialog(parent), m_distance(distance) {
    setWindowTitle(tr("Join Voices"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(tr("Set maximum horizontal distance for offset voices to be joined (1-20)."), this));
    m_field = new framework::RangeField(this);
    m_field->setRange(kMinDistance, kMaxDistance);
    m_field->setValue(distance);
    column->addWidget(m_field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &JoinVoicesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void JoinVoicesDialog::accept() {
    // The window closes only when read() returns true; a refused entry leaves it open for another
    // try.
    if (m_field->read(m_distance)) QDialog::accept();
}

bool RunJoinVoicesDialog(int& distance, QWidget* parent) {
    JoinVoicesDialog dialog(distance, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Reached on OK alone, so Cancel leaves the caller's number as it was.
    distance = dialog.distance();
    return true;
}

}  // namespace dialogs
