/*
 * Turns the open device's option list into editable fields and sends the edits back. Load reads
 * the values, SetNumber and SetText change them and mark the field, and Apply sends the marked
 * fields and then loads again, so the form ends up showing what the device reports.
 */
#include "imaging/scan/scanner_options_form.h"

namespace imaging::scan {

namespace sc = platform::scanner;

void ScannerOptionsForm::Load(sc::ScanSource& source) {
    m_fields.clear();
    for (sc::ScanOption& o : source.listOptions()) {
        ScannerOptionField f;
        if (o.type == sc::ScanOptionType::Group) {
            // A heading with nothing under it is dropped below.
        } else if (!o.active || !o.settable || o.type == sc::ScanOptionType::Button) {
            continue;
        } else if (o.type == sc::ScanOptionType::String) {
            if (source.getString(o.name, f.text) != sc::ScanStatus::Good) continue;
        } else if (source.getNumber(o.name, f.number) != sc::ScanStatus::Good) {
            continue;  // an array or an option that cannot be read
        }
        // Two headings in a row mean the first has no fields: for Group A, Group B, Int x, A is
        // popped when B arrives. A heading left last is popped after the loop.
        if (!m_fields.empty() && m_fields.back().option.type == sc::ScanOptionType::Group &&
            o.type == sc::ScanOptionType::Group)
            m_fields.pop_back();
        f.option = std::move(o);
        m_fields.push_back(std::move(f));
    }
    if (!m_fields.empty() && m_fields.back().option.type == sc::ScanOptionType::Group) m_fields.pop_back();
}

void ScannerOptionsForm::SetNumber(std::size_t field, double value) {
    if (field >= m_fields.size()) return;
    ScannerOptionField& f = m_fields[field];
    // Once marked, a field stays marked even if its first value is typed back, and is then sent
    // again.
    f.changed = f.changed || f.number != value;
    f.number = value;
}

void ScannerOptionsForm::SetText(std::size_t field, const std::string& value) {
    if (field >= m_fields.size()) return;
    ScannerOptionField& f = m_fields[field];
    f.changed = f.changed || f.text != value;
    f.text = value;
}

int ScannerOptionsForm::Apply(sc::ScanSource& source) {
    int refused = 0;
    for (ScannerOptionField& f : m_fields) {
        if (!f.changed) continue;
        sc::ScanStatus s = sc::ScanStatus::Good;
        if (f.option.type == sc::ScanOptionType::String) {
            std::string v = f.text;
            s = source.setString(f.option.name, v);
        } else {
            double v = f.number;
            s = source.setNumber(f.option.name, v);
        }
        if (s != sc::ScanStatus::Good) ++refused;
    }
    // The field list is rebuilt here, so indexes and references taken before Apply no longer hold,
    // and a refused edit gives way to the value read from the device.
    Load(source);
    return refused;
}

}  // namespace imaging::scan
