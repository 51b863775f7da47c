#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Small movies made by the `ffmpeg` program from its lavfi sources, each made once and kept
// in TEST_BINARY_DIR/fixtures for every later test process of the run.
namespace reelcore::testing {

enum class FixtureAudio { none, stereo, mono };

struct MovieSpec {
    std::string name;  // the file name, extension included; it chooses the container
    int width = 886;
    int height = 1920;
    double fps = 30;
    double duration = 1;
    std::vector<std::string> videoCodec{"-c:v", "libx264", "-preset", "superfast", "-profile:v", "high",
                                        "-level:v", "4.0", "-pix_fmt", "yuv420p"};
    bool hasVideo = true;
    std::string videoSource = "testsrc2";  // a lavfi video source; "color=black" for still screens
    FixtureAudio audio = FixtureAudio::stereo;
    int audioTracks = 1;            // how many copies of the sound track, when there is audio
    int sampleRate = 44100;
    std::vector<std::string> audioCodec{"-c:a", "aac", "-b:a", "256k"};
    std::optional<int> rotation;    // the rotate tag of the video track, degrees (90: the display
                                    // matrix a = 0, b = −1, c = 1, d = 0; 270: a = 0, b = 1, c = −1, d = 0)
    bool variableFrameRate = false; // frames at 1/fps, then a stretch at 0.8 × fps
    std::vector<std::string> extraOutputArgs;
};

// The folder the fixtures go into.
std::filesystem::path fixtureDir();

// The movie made from `spec`; made on the first call with this spec, then reused. Throws
// std::runtime_error with ffmpeg's output when ffmpeg fails.
std::filesystem::path movie(const MovieSpec& spec);

// Runs `ffmpeg -nostdin -v error -y <args> <output>` to make `name` once, for fixtures that
// `MovieSpec` cannot describe. The output path is added by this function.
std::filesystem::path makeOnce(const std::string& name, std::vector<std::string> args);

// A file with the given text, written once into the fixture folder.
std::filesystem::path textFile(const std::string& name, const std::string& content);

// A short 320×240 movie with stereo sound: the cheapest one for most cases.
MovieSpec smallSpec(std::string name);

// Ready-made fixtures shared by many tests.
MovieSpec compliantSpec();  // 886×1920, 15 s, 30 fps, High 4.0 at 11 Mbps, stereo AAC 44.1 kHz, .mp4
std::filesystem::path compliantMovie();

}  // namespace reelcore::testing
