#include "app/file_type.h"

#include <QStringList>

#include "platform/strings.h"

namespace app {

bool RegisterEnfFileType(std::uint32_t templateStringId, int, const QString*) {
    // The sixth field of the template string is the file-type id ("enffile").
    return !platform::loadQString(templateStringId).split(u'\n').value(5).isEmpty();
}

}  // namespace app
