// String tables read from property lists of any form (binary, XML or old-style text). They may
// refuse the bytes only with FormatError.

#include "FuzzInput.h"
#include "Reelcore/platform/PropertyList.h"

using namespace reelcore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        (void)platform::PropertyList::stringTable(bytes);
    } catch (const platform::PropertyList::FormatError&) {
    }
    return 0;
}
