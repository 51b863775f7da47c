#pragma once

#include <cstdint>
#include <string_view>

namespace reelcore::platform {

// A system version as major, minor and patch numbers.
struct OperatingSystemVersion {
    int64_t majorVersion = 0;
    int64_t minorVersion = 0;
    int64_t patchVersion = 0;

    friend bool operator==(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
    friend auto operator<=>(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
};

// The running system's version. On Linux this is the VERSION_ID of os-release(5)
// (/etc/os-release, else /usr/lib/os-release) read as dotted numbers: a missing part, or
// one that is not a number, is 0, and a system without VERSION_ID is 0.0.0. The update
// feed served to Linux builds states its minimum system in these terms.
OperatingSystemVersion runningSystemVersion();

// The version that an os-release text's VERSION_ID states, read as above.
OperatingSystemVersion systemVersionFromOsRelease(std::string_view osRelease);

}  // namespace reelcore::platform
