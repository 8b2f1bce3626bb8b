/*
 * Tests a version against the accepted ranges, newest first: 270 lies in a gap and fails.
 */
#include "document/enf/enf_format.h"

namespace document::enf {

bool isAcceptedEnfVersion(int version) {
    for (auto it = kAcceptedVersions.rbegin(); it != kAcceptedVersions.rend(); ++it)
        if (version >= it->lowest && version <= it->highest) return true;
    return false;
}

}  // namespace document::enf
