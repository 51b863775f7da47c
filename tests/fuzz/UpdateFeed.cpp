// The update feed decoder and the os-release reader on any text.

#include <climits>

#include "FuzzInput.h"
#include "Reelcore/platform/SystemVersion.h"
#include "Reelcore/system/Updates.h"

using namespace reelcore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)platform::systemVersionFromOsRelease(text);

    const auto feed = UpdateFeed::decode(text);
    if (!feed) return 0;
    (void)std::hash<UpdateFeed>{}(*feed);
    // The systems run from the default value through an ordinary 12.4.1 to the largest number in
    // each field, where adding one during a comparison would overflow.
    for (const platform::OperatingSystemVersion system :
         {platform::OperatingSystemVersion{}, platform::OperatingSystemVersion{12, 4, 1},
          platform::OperatingSystemVersion{INT64_MAX, INT64_MAX, INT64_MAX}}) {
        // The feed's own build is compared with itself, so the answer must be no whichever system
        // asks.
        fuzz::require(!feed->isNewer(feed->build, system), "a release is not newer than itself");
        (void)feed->isNewer(INT64_MIN, system);
    }
    return 0;
}
