// Scanner tests run against the scanner library's built-in test device only.
#pragma once

namespace testing_support {

// Points the scanner library at a private configuration that lists only the test device, so no
// hardware is probed. Call before the library starts; later calls do nothing.
bool UseSaneTestDeviceOnly();

}  // namespace testing_support
