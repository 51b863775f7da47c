// App Store locale lookups on any language tag.

#include "FuzzInput.h"
#include "Reelcore/model/StoreLocales.h"

using namespace reelcore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view tag(reinterpret_cast<const char*>(data), size);
    (void)AppStoreLocale::name(tag);
    // A tag without a code passes unchecked; a code that is found goes back through the name
    // lookup, so both lookups must agree on it.
    if (const auto code = AppStoreLocale::code(tag))
        fuzz::require(AppStoreLocale::name(*code).has_value(), "a tag maps to a known App Store code");
    return 0;
}
