// The scanner's own settings as a form: the settable options the open device describes, with
// their values, edited and then sent back to the device. SANE drivers bring no window of their
// own, so the program builds one from these.
#pragma once

#include <string>
#include <vector>

#include "platform/scanner/scan_source.h"

namespace imaging::scan {

struct ScannerOptionField {
    platform::scanner::ScanOption option;  // type Group: a heading only
    double number = 0;                      // Bool, Int, Fixed
    std::string text;                       // String
    bool changed = false;
};

class ScannerOptionsForm {
public:
    // The fields of the open device: group headings and the active, settable options of one
    // value (buttons and arrays are left to the device's defaults).
    void Load(platform::scanner::ScanSource& source);
    std::vector<ScannerOptionField>& fields() { return m_fields; }
    void SetNumber(std::size_t field, double value);
    void SetText(std::size_t field, const std::string& value);
    // Sends the changed values to the device in the order shown; the number refused, 0 when all
    // were taken. Fields are reloaded afterwards (a setting may change which others apply).
    int Apply(platform::scanner::ScanSource& source);

private:
    std::vector<ScannerOptionField> m_fields;
};

}  // namespace imaging::scan
