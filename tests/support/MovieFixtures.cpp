/*
 * Makes the media and text files that tests read, by running ffmpeg or writing the content
 * directly, and keeps them for later runs. movie() turns a spec into ffmpeg arguments and hands
 * them to makeOnce(), which like textFile() goes through makeFile(). That function finds the
 * cached file or makes it under a mutex and a file lock.
 */
#include "support/MovieFixtures.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "Reelcore/platform/Process.h"
#include "Reelcore/platform/TextUtil.h"

namespace reelcore::testing {

namespace fs = std::filesystem;

namespace {

// Threads of one process would share a temporary name, which differs only by process id. The mutex
// is not recursive, so a write callback must not ask for another fixture.
std::mutex makingFixtures;

// Holds an exclusive lock on a file for as long as it lives: test processes run side by side.
class FileLock {
public:
    // O_CLOEXEC keeps a program started under the lock from inheriting the descriptor and holding
    // the lock after it is closed here.
    explicit FileLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + path.string());
    }
    ~FileLock() { ::close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

// Made once per content: the folder name is a hash of everything that shapes the file, so
// a changed recipe never reuses a stale movie. One process makes it while the others wait;
// it is written under a temporary name and renamed, so no one ever sees half a file.
fs::path makeFile(const std::string& name, const std::string& recipe,
                  const std::function<void(const fs::path& temporary)>& write) {
    std::lock_guard lock(makingFixtures);
    fs::path folder = fixtureDir() / fmt::format("{:016x}", std::hash<std::string>()(name + '\n' + recipe));
    fs::path target = folder / name;
    if (fs::exists(target)) return target;
    fs::create_directories(folder);
    FileLock fileLock(folder / ".lock");
    // Another process may have finished the file while this one waited for the lock.
    if (fs::exists(target)) return target;
    // The name ends in the real one, so ffmpeg still picks the container by its extension. Being
    // in the same folder lets the rename replace it in one step.
    fs::path temporary = folder / fmt::format(".{}-{}", ::getpid(), name);
    write(temporary);
    fs::rename(temporary, target);
    return target;
}

// Options follow "=" after a bare source name and ":" after one that already has options:
// "smptebars" gives "smptebars=size=...".
std::string lavfiSource(const std::string& source, const std::string& options) {
    return source + (source.find('=') == std::string::npos ? "=" : ":") + options;
}

}  // namespace

fs::path fixtureDir() { return fs::path(TEST_BINARY_DIR) / "fixtures"; }

fs::path makeOnce(const std::string& name, std::vector<std::string> args) {
    // The separator keeps argument boundaries in the recipe, so "a b" and "a", "b" hash
    // differently.
    return makeFile(name, platform::text::join(args, "\x1f"), [&](const fs::path& temporary) {
        std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(temporary.string());
        auto result = platform::Process::run(argv);
        if (!result.succeeded()) {
            fs::remove(temporary);
            throw std::runtime_error("ffmpeg could not make " + name + ": " + result.err);
        }
    });
}

fs::path movie(const MovieSpec& spec) {
    if (spec.rotation) {
        // ffmpeg keeps a rotate tag only when it copies the stream, not when it encodes one.
        MovieSpec upright = spec;
        // Without a rotation the nested call takes the encoding path, which ends the recursion. It
        // also returns before makeOnce() below takes the mutex.
        upright.rotation.reset();
        upright.name = "upright-" + spec.name;
        return makeOnce(spec.name, {"-i", movie(upright).string(), "-map", "0", "-c", "copy", "-metadata:s:v:0",
                                    fmt::format("rotate={}", *spec.rotation)});
    }
    const bool hasAudio = spec.audio != FixtureAudio::none && spec.audioTracks > 0;
    std::vector<std::string> args;
    std::vector<std::string> maps;
    int input = 0;
    if (spec.hasVideo) {
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 lavfiSource(spec.videoSource, fmt::format("size={}x{}:rate={}:duration={}", spec.width,
                                                                           spec.height, spec.fps, spec.duration))});
        maps.insert(maps.end(), {"-map", fmt::format("{}:v", input++)});
    }
    if (hasAudio) {
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 fmt::format("sine=frequency=440:sample_rate={}:duration={}", spec.sampleRate,
                                             spec.duration)});
        // Every track maps the same sine input, whose index is 0 when there is no video and 1
        // otherwise.
        for (int i = 0; i < spec.audioTracks; ++i) maps.insert(maps.end(), {"-map", fmt::format("{}:a", input)});
        ++input;
    }
    // Maps are output options, so they must come after the last input.
    args.insert(args.end(), maps.begin(), maps.end());
    if (spec.variableFrameRate) {
        // The first half of the frames at the nominal rate, the rest 25 % further apart.
        const int half = int(spec.fps * spec.duration / 2);
        // At 30 fps for 2 s, half is 30: frame 30 falls at 1 s and frame 31 at 1 + 1/24 s. In the
        // 1/600 time base the steps are 20 and then 25 whole ticks, and vfr keeps them uneven.
        args.insert(args.end(),
                    {"-vf", fmt::format("settb=1/600,setpts='if(lt(N,{0}),N/{1},{0}/{1}+(N-{0})/({1}*0.8))/TB'", half,
                                        spec.fps),
                     "-fps_mode", "vfr"});
    }
    if (spec.hasVideo) args.insert(args.end(), spec.videoCodec.begin(), spec.videoCodec.end());
    if (hasAudio) {
        args.insert(args.end(), spec.audioCodec.begin(), spec.audioCodec.end());
        args.insert(args.end(), {"-ac", spec.audio == FixtureAudio::mono ? "1" : "2"});
    }
    args.insert(args.end(), spec.extraOutputArgs.begin(), spec.extraOutputArgs.end());
    return makeOnce(spec.name, args);
}

fs::path textFile(const std::string& name, const std::string& content) {
    // The content is the recipe, so different texts under one name get separate folders.
    return makeFile(name, content, [&](const fs::path& temporary) {
        std::ofstream out(temporary, std::ios::binary);
        out << content;
        // Flushing here reveals a failed write before the file is renamed into place; the stream's
        // destructor would not report it.
        if (!out.flush()) throw std::runtime_error("could not write " + temporary.string());
    });
}

MovieSpec smallSpec(std::string name) {
    MovieSpec spec;
    spec.name = std::move(name);
    spec.width = 320;
    spec.height = 240;
    spec.duration = 0.5;
    return spec;
}

MovieSpec compliantSpec() {
    MovieSpec spec;
    spec.name = "compliant.mp4";
    spec.duration = 15;
    // Appended, so the spec's default codec options stay in the list ahead of these.
    spec.videoCodec.insert(spec.videoCodec.end(), {"-b:v", "11M", "-maxrate", "16M", "-bufsize", "22M"});
    return spec;
}

fs::path compliantMovie() { return movie(compliantSpec()); }

}  // namespace reelcore::testing
