/*
 * Cuts paths at their last '/' as plain text, without consulting the file system.
 */
#include "platform/path_helpers.h"

#include "platform/app_settings.h"

namespace platform {

QString ExtractFileName(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    // "a/b" gives "b"; "a/b/" gives an empty name.
    return slash < 0 ? path : path.mid(slash + 1);
}

QString ExtractFolder(const QString& path, bool withSeparator) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return {};
    // Without the separator, "/x" gives an empty folder, just like "x".
    return path.left(withSeparator ? slash + 1 : slash);
}

QString GetProgramFolder() {
    const QString& folder = ProgramFolder();
    if (folder.isEmpty()) return {};
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

}  // namespace platform
