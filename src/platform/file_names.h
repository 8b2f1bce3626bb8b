// File names between the file system, which holds bytes, and the QString the program carries
// them in.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace platform {

// Bytes that do not form UTF-8 are kept in the QString as the code points U+DC80..U+DCFF, one
// per byte, so that a name taken from the command line or a running instance opens and saves the
// file it names. fileNameBytes is the inverse; a UTF-8 name reads as its text in both forms.
QString fileNameFromBytes(std::string_view bytes);
std::string fileNameBytes(const QString& name);

}  // namespace platform
