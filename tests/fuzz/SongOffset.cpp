// A project's song read from the offset the project gives: any number the project file can hold
// (1e15 s, 1e300 s, far past the song) is converted into samples and stream time without
// overflow, and the song plays from there or, past its end, not at all. One short MP3 and one
// Opus song, made once by ffmpeg, stand for every song.

#include <vector>

#include "FuzzInput.h"
#include "Reelcore/model/Project.h"
#include "Reelcore/platform/Process.h"
#include "Reelcore/render/Music.h"

using namespace reelcore;

namespace {

std::vector<std::filesystem::path> songs;

std::filesystem::path makeSong(const std::string& name, const std::string& codec) {
    const auto path = std::filesystem::temp_directory_path() / ("reelsmith-fuzz-" + std::to_string(::getpid()) + "-" + name);
    const auto result = platform::Process::run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                "sine=frequency=300:sample_rate=48000:duration=1", "-c:a", codec,
                                                path.string()});
    fuzz::require(result.succeeded(), "ffmpeg makes the fuzz songs");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    songs = {makeSong("song.mp3", "libmp3lame"), makeSong("song.opus", "libopus")};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<PreviewProject> project;
    try {
        project = PreviewProject::parse(std::string_view(reinterpret_cast<const char*>(data), size), "p.preview.json");
    } catch (const ProjectError&) {
        return 0;
    }
    if (!project->music) return 0;
    const MusicTrack given = project->music->track("/work/p.preview.json");
    for (const auto& song : songs) {
        const MusicTrack track(song, given.offset(), given.volume(), given.fadeIn(), given.fadeOut());
        const PCMAudio sound = readSong(track, 2, 44'100);
        // Never more than asked for, and nothing at all from past the song's one second.
        fuzz::require(sound.frameCount() <= 2 * 44'100 + 1, "a song is read for the length asked");
        if (given.offset() > 1.5) fuzz::require(sound.frameCount() == 0, "nothing plays past the song's end");
        const PCMAudio mixed = PCMAudio{{}, 44'100}.mixed(sound, track, 100);
        fuzz::require(mixed.frameCount() == 100, "the mix has the asked length");
    }
    return 0;
}
