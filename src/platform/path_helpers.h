// Splitting paths into folder and file name. The separator is '/'.
#pragma once

#include <QString>

namespace platform {

// The part after the last separator; the whole path when it has none.
QString ExtractFileName(const QString& path);
// The part before the last separator, with the separator when `withSeparator` is set; empty when
// the path has none.
QString ExtractFolder(const QString& path, bool withSeparator);
// The program folder (ProgramFolder) with a separator at its end; empty when it is not known.
QString GetProgramFolder();

}  // namespace platform
