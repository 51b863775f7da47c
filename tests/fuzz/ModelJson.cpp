// The JSON readers of the export model (clip ranges, pixel sizes) on any document.

#include <nlohmann/json.hpp>

#include "FuzzInput.h"
#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/JsonCoding.h"

using namespace reelcore;
using nlohmann::json;

namespace {

// Reads a T from j, or nothing when the reader refuses the document as it should.
template <typename T>
std::optional<T> read(const json& j) {
    try {
        return j.get<T>();
    } catch (const JsonCoding::DecodeError&) {
        return std::nullopt;
    }
}

template <typename T>
void readAndWriteBack(const json& j) {
    auto value = read<T>(j);
    if (!value) return;
    json written;
    try {
        written = *value;
    } catch (const JsonCoding::EncodeError&) {
        return;  // a number that is not finite is refused
    }
    fuzz::require(read<T>(written) == value, "what was read reads back the same after writing");
}

void readAll(const json& j) {
    readAndWriteBack<ClipRange>(j);
    readAndWriteBack<PixelSize>(j);
    // A list that is not an array is nlohmann's own refusal (type_error), not one of our readers'.
    if (j.is_array()) (void)read<std::vector<ClipRange>>(j);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const json document = json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) return 0;
    readAll(document);
    if (document.is_object() || document.is_array())
        for (const auto& element : document) readAll(element);
    return 0;
}
