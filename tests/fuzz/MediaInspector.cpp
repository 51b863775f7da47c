// The media inspector and the preflight check on any file named .mp4 (seeded with small movies,
// cut short, with flipped bytes, a broken avcC and an absurd box size). They may refuse it only
// with InspectionError, and a report they make can be written as JSON.

#include <nlohmann/json.hpp>

#include "FuzzInput.h"
#include "Reelcore/model/MediaInspector.h"
#include "Reelcore/model/Preflight.h"

using namespace reelcore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto path = fuzz::scratchFile("take.mp4", std::string_view(reinterpret_cast<const char*>(data), size));
    MediaReport media;
    try {
        media = MediaInspector::inspect(path);
    } catch (const InspectionError&) {
        return 0;
    }
    fuzz::require(media.fileSize == int64_t(size), "the file size is the input's");
    const PreflightReport report = Preflight::run(media);
    try {
        (void)nlohmann::json(report).dump();
        (void)nlohmann::json(media).dump();
    } catch (const std::exception&) {
        fuzz::require(false, "a report can be written as JSON");
    }
    return 0;
}
