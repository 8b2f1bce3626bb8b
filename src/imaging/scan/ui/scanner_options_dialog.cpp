/*
 * Turns a loaded form of device options into a scrollable column of controls, choosing the kind of
 * control from the option's type and its list of permitted values. Each control starts from the
 * form's value and writes later changes straight back by field index. The accept and reject
 * results therefore only say whether to scan; the edits are already in the form by then, and
 * Cancel does not take them back.
 */
#include "imaging/scan/ui/scanner_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace imaging::scan::ui {

namespace sc = platform::scanner;

namespace {

// Units not listed, and options without one, get an empty suffix, so the control shows the bare
// number.
QString unitSuffix(sc::ScanUnit unit) {
    switch (unit) {
        case sc::ScanUnit::Pixel: return QStringLiteral(" px");
        case sc::ScanUnit::Bit: return QStringLiteral(" bit");
        case sc::ScanUnit::Mm: return QStringLiteral(" mm");
        case sc::ScanUnit::Dpi: return QStringLiteral(" dpi");
        case sc::ScanUnit::Percent: return QStringLiteral(" %");
        case sc::ScanUnit::Microsecond: return QStringLiteral(" µs");
        default: return {};
    }
}

}  // namespace

CScannerOptionsDlg::CScannerOptionsDlg(ScannerOptionsForm& form, const QString& device, QWidget* parent)
    : QDialog(parent), m_form(form) {
    setWindowTitle(tr("Scanner Settings - %1").arg(device));
    // Has no parent yet; the scroll area takes ownership in setWidget() below.
    auto* inner = new QWidget;
    auto* layout = new QFormLayout(inner);
    std::vector<ScannerOptionField>& fields = m_form.fields();
    // The handlers capture the index i, not the field, so the form must outlive the dialog and its
    // fields must keep their order while it is open.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const ScannerOptionField& f = fields[i];
        const sc::ScanOption& o = f.option;
        const QString title = QString::fromStdString(o.title.empty() ? o.name : o.title);
        if (o.type == sc::ScanOptionType::Group) {
            // The title comes from the device and is put into rich text, so it is escaped first; a
            // "<" in it would otherwise be read as markup.
            auto* heading = new QLabel(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()), inner);
            layout->addRow(heading);
            continue;
        }
        QWidget* control = nullptr;
        if (o.type == sc::ScanOptionType::Bool) {
            auto* box = new QCheckBox(title, inner);
            box->setChecked(f.number != 0);
            // Connected after the initial value is set, as with the controls below, so that merely
            // opening the dialog writes nothing into the form.
            connect(box, &QCheckBox::toggled, this, [this, i](bool on) { m_form.SetNumber(i, on ? 1 : 0); });
            layout->addRow(box);
            continue;
        }
        if (o.type == sc::ScanOptionType::String) {
            if (!o.strings.empty()) {
                auto* combo = new QComboBox(inner);
                for (const std::string& s : o.strings) combo->addItem(QString::fromStdString(s));
                combo->setCurrentText(QString::fromStdString(f.text));
                connect(combo, &QComboBox::currentTextChanged, this,
                        [this, i](const QString& t) { m_form.SetText(i, t.toStdString()); });
                control = combo;
            } else {
                auto* edit = new QLineEdit(QString::fromStdString(f.text), inner);
                // textEdited fires for the user's typing only, not for text set by code.
                connect(edit, &QLineEdit::textEdited, this, [this, i](const QString& t) { m_form.SetText(i, t.toStdString()); });
                control = edit;
            }
        } else if (!o.words.empty()) {
            auto* combo = new QComboBox(inner);
            for (double w : o.words) {
                // The exact value travels as item data, because the visible text is formatted and
                // carries the unit: 300 in Dpi shows as "300 dpi", while the handler reads back
                // 300.0.
                combo->addItem(QString::number(w) + unitSuffix(o.unit), w);
                if (w == f.number) combo->setCurrentIndex(combo->count() - 1);
            }
            connect(combo, &QComboBox::currentIndexChanged, this,
                    [this, i, combo](int at) { m_form.SetNumber(i, combo->itemData(at).toDouble()); });
            control = combo;
        } else if (o.type == sc::ScanOptionType::Fixed) {
            auto* spin = new QDoubleSpinBox(inner);
            spin->setDecimals(2);
            // An option without a range still needs limits, since a spin box would otherwise keep
            // its own default maximum of 99.99.
            spin->setRange(o.hasRange ? o.min : -1e9, o.hasRange ? o.max : 1e9);
            // The quantum only sets the step of the arrows; a typed value is not snapped to it
            // here.
            if (o.hasRange && o.quant > 0) spin->setSingleStep(o.quant);
            spin->setSuffix(unitSuffix(o.unit));
            spin->setValue(f.number);
            connect(spin, &QDoubleSpinBox::valueChanged, this, [this, i](double v) { m_form.SetNumber(i, v); });
            control = spin;
        } else {
            auto* spin = new QSpinBox(inner);
            constexpr int kLimit = std::numeric_limits<int>::max();
            spin->setRange(o.hasRange ? int(std::lround(o.min)) : -kLimit, o.hasRange ? int(std::lround(o.max)) : kLimit);
            // A quantum below 1 would truncate to a step of 0 and leave the arrows without effect,
            // so the default step of 1 stays.
            if (o.hasRange && o.quant >= 1) spin->setSingleStep(int(o.quant));
            spin->setSuffix(unitSuffix(o.unit));
            spin->setValue(int(std::lround(f.number)));
            connect(spin, &QSpinBox::valueChanged, this, [this, i](int v) { m_form.SetNumber(i, v); });
            control = spin;
        }
        layout->addRow(title + QLatin1Char(':'), control);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    // The button's AcceptRole is what makes the box emit accepted(), connected below to accept().
    buttons->addButton(tr("&Scan"), QDialogButtonBox::AcceptRole)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(scroll);
    outer->addWidget(buttons);
    resize(460, 520);
}

}  // namespace imaging::scan::ui
