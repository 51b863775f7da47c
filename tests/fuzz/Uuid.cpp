// Identifier parsing on any text.

#include "FuzzInput.h"
#include "Reelcore/platform/TextUtil.h"
#include "Reelcore/platform/Uuid.h"

using namespace reelcore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto uuid = Uuid::parse(text);
    if (!uuid) return 0;
    const std::string written = uuid->string();
    // Only case may differ: an identifier accepted with braces or spaces around it would be
    // written without them and fail here.
    fuzz::require(platform::text::equalsIgnoringCase(written, text),
                  "a parsed identifier is written as it was read, in upper case");
    // A failed second parse gives an empty result, which differs from the value held here.
    fuzz::require(Uuid::parse(written) == uuid, "a written identifier reads back the same");
    return 0;
}
