// The ".enf" file type with the desktop. The installation registers it: a desktop entry that opens
// files with the program and a shared-mime-info type for ".enf" (see install/ and the install rules
// of this folder). Nothing is written or run at start-up.
#pragma once

#include <QString>
#include <cstdint>

namespace app {

// Kept for the start-up sequence; the registration is the installation's, so this only checks
// that the template string names a file type and answers whether it does.
bool RegisterEnfFileType(std::uint32_t templateStringId, int iconIndex, const QString* shellNewFile);

}  // namespace app
