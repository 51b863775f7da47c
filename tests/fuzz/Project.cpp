// The project decoder on any bytes. It may refuse them only with ProjectError; a project it
// accepts writes out and reads back as the same project.

#include "FuzzInput.h"
#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/model/Project.h"

using namespace reelcore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::optional<PreviewProject> project;
    try {
        project = PreviewProject::parse(bytes, "take.preview.json");
    } catch (const ProjectError& error) {
        fuzz::require(error.kind() == ProjectError::Case::invalid, "a project that cannot be read is invalid");
        return 0;
    }
    (void)std::hash<PreviewProject>{}(*project);
    (void)project->overlays();
    (void)project->sourceURL("/work/take.preview.json");
    if (project->music) (void)project->music->track("/work/take.preview.json");
    std::string written;
    try {
        written = project->encoded();
    } catch (const JsonCoding::EncodeError&) {
        fuzz::require(false, "a project that was read can be written");
    }
    fuzz::require(PreviewProject::parse(written, "again.preview.json") == *project,
                  "a project reads back the same after writing");
    return 0;
}
