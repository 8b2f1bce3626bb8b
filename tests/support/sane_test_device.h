// Scanner tests run against the scanner library's built-in test device only.
#pragma once

namespace testing_support {

// Points the scanner library at a private configuration that lists only the test device, so no
// hardware is probed, and keeps that device's module loaded for the life of the process: the
// library unloads it at exit while its own globals still hold memory, which the leak checker
// would otherwise blame on us. Call before the library starts; later calls do nothing.
bool UseSaneTestDeviceOnly();

}  // namespace testing_support
