// Exports that meet a fault on the way: a full disk, a cancellation, a recording that vanishes or
// shrinks under the reader, and inputs that are no movie at all. Each must end with a clear
// error or a complete movie, and never leave half a file at the output path.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Reelcore/model/MediaInspector.h"
#include "Reelcore/model/Preflight.h"
#include "Reelcore/platform/Process.h"
#include "Reelcore/render/Exporter.h"
#include "reelcut/RunReelcut.h"
#include "support/MovieFixtures.h"
#include "support/TestFiles.h"

using namespace reelcore;
using namespace reelcore::testing;
namespace fs = std::filesystem;

namespace {

fs::path testFolder() {
    return testsupport::folderForTest("export-faults");
}

// 3 s of 180×320 with sound, copied into `folder` so a test may delete or cut it.
fs::path takeIn(const fs::path& folder) {
    MovieSpec spec = smallSpec("fault-take.mp4");
    spec.width = 180;
    spec.height = 320;
    spec.duration = 3;
    const fs::path take = folder / "take.mp4";
    fs::copy_file(movie(spec), take);
    return take;
}

// A 15 s preview of the smallest App Store size with the last frame held.
ExportOptions paddedOptions() {
    ExportOptions options;
    options.target = PreviewTarget::iPhone47;
    options.orientation = Orientation::portrait;
    options.padShortClips = true;
    return options;
}

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Limits the size of every file this process writes, for the life of the object: a write
// beyond the limit fails with EFBIG, as on a full disk (SIGXFSZ, which would end the
// process, is ignored meanwhile).
class FileSizeLimit {
public:
    FileSizeLimit() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Safe from any thread; a file already longer cannot grow at all.
    void set(uintmax_t bytes) {
        rlimit limit = saved_;
        limit.rlim_cur = rlim_t(bytes);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

struct FaultRun {
    std::string error = "no error";  // what the export threw
    ExportError::Case kind{};
    std::vector<double> progress;    // every value reported
};

// Where the picture of video frame `index` (in decoding order) begins in a movie file.
uintmax_t videoPacketStart(const fs::path& movie, size_t index) {
    auto r = reelcore::platform::Process::run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                               "packet=pos", "-of", "csv=p=0", movie.string()});
    EXPECT_TRUE(r.succeeded()) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    for (size_t i = 0; std::getline(lines, line); ++i)
        if (i == index) return std::stoull(line);
    ADD_FAILURE() << "no video frame " << index << " in " << movie;
    return 0;
}

// Exports the recording to `output` and calls `fault` once, from the progress callback, at the
// first report of `at` or more.
FaultRun exportWithFault(const fs::path& recording, const fs::path& output, double at,
                         const std::function<void()>& fault, platform::CancelToken cancel = platform::CancelToken()) {
    FaultRun run;
    std::mutex mutex;
    bool struck = false;
    try {
        PreviewExporter::exportPreview(
            recording, output, paddedOptions(),
            [&](double p) {
                std::lock_guard lock(mutex);
                run.progress.push_back(p);
                if (!struck && p >= at) {
                    struck = true;
                    fault();
                }
            },
            cancel, ExportTuning{"ultrafast", 2});
    } catch (const ExportError& e) {
        run.error = e.what();
        run.kind = e.kind();
    } catch (const std::exception& e) {
        run.error = std::string("unexpected error: ") + e.what();
    }
    return run;
}

}  // namespace

// MARK: - A full disk

namespace {

// Fills the disk at the first progress report of `at` or more: the output may not grow by a
// byte from there.
void expectFullDiskFailure(double at) {
    const fs::path folder = testFolder();
    const fs::path take = takeIn(folder);
    const fs::path output = folder / "preview.mp4";
    FaultRun run;
    {
        FileSizeLimit limit;
        // The movie is being written into a hidden file beside the output.
        run = exportWithFault(take, output, at, [&] {
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename().string().starts_with(".preview.mp4.")) limit.set(fs::file_size(entry.path()));
        });
    }
    EXPECT_EQ(run.kind, ExportError::Case::writerFailed) << run.error;
    EXPECT_TRUE(run.error.starts_with("Couldn't write the preview: ")) << run.error;
    EXPECT_NE(run.error.find("file too large"), std::string::npos) << run.error;
    ASSERT_FALSE(run.progress.empty());
    EXPECT_LT(run.progress.back(), 1.0);  // never reported done
    EXPECT_EQ(entries(folder), std::vector<std::string>{"take.mp4"});
}

}  // namespace

TEST(ExportFaults, FullDiskWhileWritingFramesFailsAndLeavesNoFile) { expectFullDiskFailure(0.1); }

// The last frames, the encoders' flush and the move of the movie's header to the front are
// still to be written.
TEST(ExportFaultsEndToEnd, FullDiskWhileFinishingFailsAndLeavesNoFile) { expectFullDiskFailure(0.99); }

// The earlier file at the output path stays as it was, and no temporary file is left.
TEST(ExportFaults, FullDiskEndsTheCommandWithAnErrorAndKeepsTheEarlierFile) {
    const fs::path folder = testFolder();
    const fs::path take = takeIn(folder);
    const std::string older = "an older preview";
    std::ofstream(folder / "preview.mp4") << older;
    // A preview of several megabytes into 64 KiB: the limit strikes at the first pictures.
    auto r = reelcore::platform::Process::run({"env", "--ignore-signal=XFSZ", "prlimit", "--fsize=65536",
                                               REELCUT_BINARY, "export", take.string(), "--pad", "--target",
                                               "iphone-4.7", "-o", (folder / "preview.mp4").string()});
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_EQ(r.err, "error: Couldn't write the preview: writing the movie: file too large\n");
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"preview.mp4", "take.mp4"}));
    std::ifstream in(folder / "preview.mp4");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), older);
}

// MARK: - Cancelling

TEST(ExportFaultsEndToEnd, CancellingHalfWayKeepsTheOlderFile) {
    const fs::path folder = testFolder();
    const fs::path take = takeIn(folder);
    const fs::path output = folder / "preview.mov";
    std::ofstream(output) << "an older preview";

    platform::CancelToken token;
    const FaultRun run = exportWithFault(take, output, 0.5, [&] { token.cancel(); }, token);
    EXPECT_EQ(run.kind, ExportError::Case::cancelled) << run.error;
    EXPECT_EQ(run.error, "Export cancelled.");
    ASSERT_FALSE(run.progress.empty());
    EXPECT_GE(run.progress.back(), 0.5);
    EXPECT_LT(run.progress.back(), 1.0);
    // The new movie went with the cancel; the older one was never touched.
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"preview.mov", "take.mp4"}));
    std::ifstream in(output);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an older preview");
}

// MARK: - The command interrupted by a signal

// The real reelcut stopped by the user (SIGINT, SIGQUIT) or the system (SIGTERM, SIGHUP as the
// terminal goes) while it writes movies:
// an earlier file at the output path stays as it was, nothing unfinished is left under any name,
// files that a batch finished stay, and the exit code tells the signal as a shell does.

namespace {

using platform::Process;
using platform::ProcessResult;

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every file and folder under `folder`, hidden ones included, by their paths relative to it; none
// when there is no such folder.
std::vector<std::string> tree(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

bool isHidden(const fs::path& path) { return path.filename().string().starts_with("."); }

// Waits until `ready` holds, for at most a minute, while the child runs.
bool waitUntil(Process& child, const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready()) return true;
        if (!child.isRunning()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The size of the hidden file being written in `folder`, 0 while there is none.
uintmax_t unfinishedBytes(const fs::path& folder) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        if (isHidden(entry.path())) return fs::file_size(entry.path(), ignored);
    return 0;
}

// Whether `signal` waits, sent to the process `pid` and taken by none of its threads yet.
bool pendingForProcess(int pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("ShdPnd:")) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

const std::string olderPreview = "an older preview, kept until a new one is finished";

// Starts an export of a fresh take over an older preview.mp4 in a folder of its own.
Process startExport(const fs::path& folder) {
    const fs::path take = takeIn(folder);
    std::ofstream(folder / "preview.mp4", std::ios::binary) << olderPreview;
    return Process::spawn({REELCUT_BINARY, "export", take.string(), "--pad", "--target", "iphone-4.7", "-o",
                           (folder / "preview.mp4").string()});
}

}  // namespace

TEST(Interruption, ExportStoppedHalfWayKeepsTheEarlierFile) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path folder = testFolder();
        Process child = startExport(folder);
        // Half-way: the movie being written has grown past its first pictures.
        ASSERT_TRUE(waitUntil(child, [&] { return unfinishedBytes(folder) > 64 * 1024; }))
            << child.wait().err;
        ASSERT_EQ(::kill(child.pid(), signal), 0);
        const ProcessResult result = child.wait();

        EXPECT_EQ(result.exitCode, 128 + signal) << result.err;
        EXPECT_EQ(result.err, "error: Export cancelled.\n");
        EXPECT_EQ(contentOf(folder / "preview.mp4"), olderPreview);
        EXPECT_EQ(tree(folder), (std::vector<std::string>{"preview.mp4", "take.mp4"}));
    }
}

// The user does not wait for the clean-up: the process ends at once, and still no output name
// holds a partial movie.
TEST(Interruption, SecondInterruptEndsAtOnceWithoutABrokenMovie) {
    const fs::path folder = testFolder();
    Process child = startExport(folder);
    ASSERT_TRUE(waitUntil(child, [&] { return unfinishedBytes(folder) > 64 * 1024; })) << child.wait().err;
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    ASSERT_TRUE(waitUntil(child, [&] { return !pendingForProcess(child.pid(), SIGINT); })) << child.wait().err;
    // From another program: a second request, not the first one sent twice.
    Process::run({"kill", "-INT", std::to_string(child.pid())});
    const ProcessResult result = child.wait();

    EXPECT_TRUE(result.termSignal == SIGINT || result.exitCode == 130)
        << result.exitCode << " " << result.termSignal << " " << result.err;
    EXPECT_EQ(contentOf(folder / "preview.mp4"), olderPreview);
    for (const auto& name : tree(folder))
        EXPECT_TRUE(name == "preview.mp4" || name == "take.mp4" || isHidden(name)) << name;
}

// One program that sends its signal twice asks once: `timeout` sends SIGTERM to the command and
// again to its process group. The export is cleaned up as after one signal.
TEST(Interruption, OneSignalSentTwiceByOneProgramIsOneRequest) {
    const fs::path folder = testFolder();
    Process child = startExport(folder);
    ASSERT_TRUE(waitUntil(child, [&] { return unfinishedBytes(folder) > 64 * 1024; })) << child.wait().err;
    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    // The second comes once the first was taken (two signals still pending would be one).
    ASSERT_TRUE(waitUntil(child, [&] { return !pendingForProcess(child.pid(), SIGTERM); })) << child.wait().err;
    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    const ProcessResult result = child.wait();

    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.termSignal << " " << result.err;
    EXPECT_EQ(result.err, "error: Export cancelled.\n");
    EXPECT_EQ(contentOf(folder / "preview.mp4"), olderPreview);
    EXPECT_EQ(tree(folder), (std::vector<std::string>{"preview.mp4", "take.mp4"}));
}

// Three files from one project, interrupted while files are being written: what is left is only
// files that were finished, each passing the check; nothing hidden, nothing partial.
TEST(Interruption, RenderStoppedWhileWritingLeavesOnlyFinishedFiles) {
    const fs::path folder = testFolder();
    takeIn(folder);
    std::ofstream(folder / "take.preview.json")
        << R"({"source": "take.mp4", "pad": true, "targets": ["iphone-4.7", "iphone-5.5", "ipad-13"]})";
    const fs::path output = folder / "app-previews";
    const auto writing = [&] {
        std::error_code ignored;
        return fs::is_directory(output, ignored) && unfinishedBytes(output) > 0;
    };

    Process child = Process::spawn({REELCUT_BINARY, "render", (folder / "take.preview.json").string()});
    ASSERT_TRUE(waitUntil(child, writing)) << child.wait().err;
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    const ProcessResult result = child.wait();

    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_EQ(result.err, "error: Export cancelled.\n");
    const auto written = tree(output);
    EXPECT_LT(written.size(), 3u) << "every job finished before the interruption";
    for (const auto& name : written) {
        EXPECT_FALSE(isHidden(name)) << name;
        const ProcessResult check = runReelcut({"check", (output / name).string()});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    }
}

// MARK: - Standard output closed

// A reader of a pipe that goes away (`reelcut export … | head -3`) is an interruption too: what
// is unfinished goes, what is finished stays, and the exit status is 141 (128 + SIGPIPE), without
// a message.

namespace {

// A pipe for a child's standard output; its reading end stays with the test.
class OutputPipe {
public:
    OutputPipe() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        read_ = fds[0];
        write_ = fds[1];
        ::fcntl(read_, F_SETFD, FD_CLOEXEC);  // the child gets only the writing end
    }
    ~OutputPipe() {
        closeReadingEnd();
        closeWritingEnd();
    }
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;

    // Starts reelcut with its standard output on this pipe; its standard error is collected.
    Process start(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"bash", "-c", "exec \"$@\" >&" + std::to_string(write_), "bash", REELCUT_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        Process child = Process::spawn(argv);
        closeWritingEnd();
        return child;
    }

    // The first line written, without its line feed; what came before the end when there is none.
    std::string readLine() {
        std::string line;
        char c;
        while (::read(read_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    void closeReadingEnd() {
        if (read_ >= 0) ::close(read_);
        read_ = -1;
    }

private:
    void closeWritingEnd() {
        if (write_ >= 0) ::close(write_);
        write_ = -1;
    }
    int read_ = -1;
    int write_ = -1;
};

}  // namespace

TEST(ClosedOutput, ExportIntoAPipeNobodyReadsWritesNothing) {
    const fs::path folder = testFolder();
    const fs::path take = takeIn(folder);
    std::ofstream(folder / "preview.mp4", std::ios::binary) << olderPreview;
    OutputPipe pipe;
    pipe.closeReadingEnd();
    Process child = pipe.start({"export", take.string(), "--pad", "--target", "iphone-4.7", "-o",
                                (folder / "preview.mp4").string()});
    const ProcessResult result = child.wait();

    EXPECT_EQ(result.exitCode, 128 + SIGPIPE) << result.termSignal << " " << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(contentOf(folder / "preview.mp4"), olderPreview);
    EXPECT_EQ(tree(folder), (std::vector<std::string>{"preview.mp4", "take.mp4"}));
}

TEST(ClosedOutput, RenderWhoseReaderLeftKeepsTheFilesItFinished) {
    const fs::path folder = testFolder();
    takeIn(folder);
    std::ofstream(folder / "take.preview.json") << R"({"source": "take.mp4", "pad": true, "targets": ["iphone-4.7"]})";
    OutputPipe pipe;
    Process child = pipe.start({"render", (folder / "take.preview.json").string()});
    // The reader takes the header and goes; the results come after the movie is finished.
    EXPECT_EQ(pipe.readLine(), "take.preview.json: 1 file \u00B7 1 language \u00D7 1 size");
    pipe.closeReadingEnd();
    const ProcessResult result = child.wait();

    EXPECT_EQ(result.exitCode, 128 + SIGPIPE) << result.termSignal << " " << result.err;
    EXPECT_EQ(result.err, "");
    const fs::path output = folder / "app-previews";
    EXPECT_EQ(tree(output), std::vector<std::string>{"take-iphone-4.7.mp4"});
    const ProcessResult check = runReelcut({"check", (output / "take-iphone-4.7.mp4").string()});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

// MARK: - The recording changes under the reader

// An open file stays readable on Linux after its name is gone: the export completes with the
// whole recording in it.
TEST(ExportFaultsEndToEnd, RecordingDeletedWhileExportingStillGivesACompleteMovie) {
    const fs::path folder = testFolder();
    const fs::path take = takeIn(folder);
    const fs::path output = folder / "preview.mp4";

    const FaultRun run = exportWithFault(take, output, 0.0, [&] { fs::remove(take); });
    ASSERT_EQ(run.error, "no error");
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.back(), 1.0);
    EXPECT_EQ(entries(folder), std::vector<std::string>{"preview.mp4"});

    const MediaReport report = MediaInspector::inspect(output);
    ASSERT_TRUE(report.video.has_value());
    EXPECT_EQ(report.video->frameCount, 450);
    EXPECT_TRUE(Preflight::run(report).passed());
}

// A recording cut short between two pictures, before the export (a copy not finished: the index
// at the front, the second half of the pictures missing) or while it is read: the reader meets
// a clean end of the file, yet the export must fail rather than pass off a frozen picture as
// the rest of the recording.
TEST(ExportFaults, RecordingCutShortFailsAndLeavesNoFile) {
    for (const bool whileExporting : {false, true}) {
        SCOPED_TRACE(whileExporting ? "while exporting" : "before");
        const fs::path folder = testFolder();
        fs::path take = folder / "take.mp4";
        if (whileExporting) {
            take = takeIn(folder);
        } else {
            MovieSpec spec = smallSpec("fault-take-faststart.mp4");
            spec.width = 180;
            spec.height = 320;
            spec.duration = 3;
            spec.extraOutputArgs = {"-movflags", "+faststart"};
            fs::copy_file(movie(spec), take);
        }
        const uintmax_t cut = videoPacketStart(take, 45);
        if (!whileExporting) fs::resize_file(take, cut);
        const fs::path output = folder / "preview.mp4";

        const FaultRun run = exportWithFault(take, output, 0.0, [&] {
            if (whileExporting) fs::resize_file(take, cut);
        });
        // Cut before the export, the recording is refused when it is opened; cut while it is read,
        // the decoder finds the end of the file before the last frame of the index.
        EXPECT_EQ(run.error, whileExporting ? "Couldn't read the recording: the file ends before its last frame"
                                            : "Couldn't read the recording: the file is cut short");
        EXPECT_EQ(entries(folder), std::vector<std::string>{"take.mp4"});
    }
}

// MARK: - Inputs that are no movie

TEST(ExportFaults, CommandRefusesInputsThatAreNoMovie) {
    const fs::path folder = testFolder();
    MovieSpec fastStart = smallSpec("fault-faststart.mp4");
    fastStart.extraOutputArgs = {"-movflags", "+faststart"};
    const auto firstBytes = [](const fs::path& movie, size_t count) {
        std::ifstream in(movie, std::ios::binary);
        std::string bytes(count, '\0');
        in.read(bytes.data(), std::streamsize(count));
        bytes.resize(size_t(in.gcount()));
        return bytes;
    };
    const fs::path source = takeIn(folder);

    struct Case {
        std::string name;
        std::string content;
    } cases[] = {
        {"empty.mp4", ""},
        {"cut.mp4", firstBytes(source, 2048)},  // the index at the end: none left
        {"cut-pictures.mp4", firstBytes(movie(fastStart), 2048)},  // the index whole, the pictures not
        {"cut-index.mp4", firstBytes(movie(fastStart), 1024)},     // half an index
        {"notes.mov", "#EXTM3U\nother.mp4\n"},
        {"picture.mp4", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(500, 'x')},
    };
    fs::remove(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = folder / c.name;
        std::ofstream(input, std::ios::binary) << c.content;
        for (const std::vector<std::string>& extra :
             {std::vector<std::string>{}, std::vector<std::string>{"-o", (folder / "preview.mp4").string()}}) {
            std::vector<std::string> args{"export", input.string(), "--pad", "--target", "iphone-4.7"};
            args.insert(args.end(), extra.begin(), extra.end());
            auto r = runReelcut(args);
            EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
            EXPECT_TRUE(r.err.starts_with("error: ")) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
            EXPECT_EQ(entries(folder), std::vector<std::string>{c.name});
        }
        fs::remove(input);
    }
}
