#include <gtest/gtest.h>

#include "Reelcore/model/MediaInspector.h"
#include "Reelcore/model/Planner.h"
#include "Reelcore/model/Preflight.h"
#include "Reelcore/model/SourceInfo.h"
#include "Reelcore/platform/Files.h"
#include "support/MovieFixtures.h"
#include "support/TestFiles.h"

using namespace reelcore;
using namespace reelcore::testing;
namespace fs = std::filesystem;

namespace {

void expectExportError(const fs::path& file, ExportError::Case kind, const std::string& message) {
    try {
        SourceInfo::load(file);
        ADD_FAILURE() << "expected ExportError for " << file;
    } catch (const ExportError& e) {
        EXPECT_EQ(e.kind(), kind);
        EXPECT_EQ(std::string(e.what()), message);
    }
}

}  // namespace

TEST(SourceInfo, QuarterTurnsSwapTheSidesAndGiveTheOrientation) {
    struct Case {
        int rotation;
        ImageOrientation orientation;
    };
    for (auto [rotation, orientation] : {Case{270, ImageOrientation::right}, Case{90, ImageOrientation::left}}) {
        MovieSpec spec = smallSpec("turned.mov");
        spec.width = 1920;
        spec.height = 1080;
        spec.audio = FixtureAudio::none;
        spec.rotation = rotation;
        SourceInfo info = SourceInfo::load(movie(spec));
        EXPECT_EQ(info.displaySize, PixelSize(1080, 1920)) << rotation;
        EXPECT_EQ(info.orientation, orientation) << rotation;
        EXPECT_EQ(info.videoTrack.width, 1920);
        EXPECT_TRUE(info.audioTracks.empty());
    }
}

TEST(SourceInfo, SummaryOfARecording) {
    SourceSummary s = PreviewExporter::summary(compliantMovie());
    EXPECT_EQ(s, (SourceSummary{PixelSize(886, 1920), 15.0, true}));
    SourceInfo info = SourceInfo::load(compliantMovie());
    EXPECT_EQ(info.orientation, ImageOrientation::up);
    EXPECT_EQ(info.audioTracks.size(), 1u);
    // Planning straight from the file plans from that summary.
    ExportOptions options;
    EXPECT_EQ(PreviewExporter::plan(compliantMovie(), options), PreviewExporter::plan(s, options));
}

TEST(SourceInfo, DurationIsTheVideoTracksNotTheFiles) {
    // Half a second of picture over a second of sound.
    fs::path file = makeOnce("short-picture.mp4",
                             {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=0.5", "-f", "lavfi", "-i",
                              "sine=duration=1", "-c:v", "libx264", "-preset", "superfast", "-c:a", "aac"});
    SourceSummary s = PreviewExporter::summary(file);
    EXPECT_NEAR(s.duration, 0.5, 1e-9);
    EXPECT_TRUE(s.hasAudio);
}

TEST(SourceInfo, WithoutSoundHasNoAudio) {
    MovieSpec spec = smallSpec("silent.mp4");
    spec.audio = FixtureAudio::none;
    EXPECT_FALSE(PreviewExporter::summary(movie(spec)).hasAudio);
}

TEST(SourceInfo, FilesThatAreNoRecording) {
    MovieSpec sound = smallSpec("only-sound.m4a");
    sound.hasVideo = false;
    expectExportError(movie(sound), ExportError::Case::noVideoTrack, "The file has no video track.");
    expectExportError(textFile("letter.mov", "Dear reader,\n"), ExportError::Case::readerFailed,
                      "Couldn't read the recording: not a playable movie");
    // A missing recording is named, in the same words as every file that cannot be read.
    EXPECT_EQ(testsupport::messageOf<platform::files::ReadError>(
                  [] { SourceInfo::load(fixtureDir() / "missing.mov"); }),
              "Couldn't read missing.mov: no such file or directory.");
}

// A picture size that neither the file nor the first pictures give (an MPEG-4 Part 2 track, whose
// size sits only in its pictures, with every picture's bytes zeroed) fails the check's resolution
// row, and the export refuses it: no plan is made for a picture of 0×0.
TEST(SourceInfo, APictureSizeThatCannotBeReadFailsTheCheckAndTheExportAlike) {
    MovieSpec spec = smallSpec("sizeless-source.mp4");
    spec.width = 64;
    spec.height = 128;
    spec.duration = 0.1;
    spec.audio = FixtureAudio::none;
    spec.videoCodec = {"-c:v", "mpeg4"};
    const fs::path sizeless = testsupport::freshFolder("source-info", "size") / "sizeless.mp4";
    std::string bytes = platform::files::readAll(movie(spec));
    const size_t mdat = bytes.find("mdat");
    ASSERT_NE(mdat, std::string::npos);
    const size_t boxSize = size_t(uint8_t(bytes[mdat - 4])) << 24 | size_t(uint8_t(bytes[mdat - 3])) << 16 |
                           size_t(uint8_t(bytes[mdat - 2])) << 8 | size_t(uint8_t(bytes[mdat - 1]));
    ASSERT_LE(mdat - 4 + boxSize, bytes.size());
    bytes.replace(mdat + 4, boxSize - 8, std::string(boxSize - 8, '\0'));
    platform::files::writeAtomically(sizeless, bytes);

    const PreflightReport report = Preflight::run(MediaInspector::inspect(sizeless));
    const auto row = std::find_if(report.results.begin(), report.results.end(),
                                  [](const CheckResult& r) { return r.id == "resolution"; });
    ASSERT_NE(row, report.results.end());
    EXPECT_EQ(row->status, CheckResult::Status::fail);
    EXPECT_EQ(row->value, "unreadable");
    EXPECT_EQ(row->fix, "The video track's picture size can't be read.");
    expectExportError(sizeless, ExportError::Case::readerFailed,
                      "Couldn't read the recording: the video track's picture size can't be read");
    // Before its bytes were zeroed, the same track gives its size.
    EXPECT_EQ(SourceInfo::load(movie(spec)).displaySize, PixelSize(64, 128));
}

// A video track whose frame rate cannot be read (a media header's time scale of 0, which FFmpeg
// reads as 1) or lies below 1 fps fails the check's frame-rate row, and the export refuses it,
// both for one reason.
TEST(SourceInfo, FrameRatesThatCannotBeUsedFailTheCheckAndTheExportAlike) {
    MovieSpec still = smallSpec("half-fps.mov");
    still.audio = FixtureAudio::none;
    still.fps = 0.5;
    still.duration = 6;
    MovieSpec steady = smallSpec("zero-timescale-source.mov");
    steady.audio = FixtureAudio::none;
    // The media header's time scale set to 0 in a copy (the movie's one "mdhd" box, version 0:
    // four bytes of version and flags and two of times before it).
    const fs::path zero = testsupport::freshFolder("source-info", "timescale") / "zero-timescale.mov";
    std::string bytes = platform::files::readAll(movie(steady));
    const size_t mdhd = bytes.find("mdhd");
    ASSERT_NE(mdhd, std::string::npos);
    ASSERT_EQ(bytes.find("mdhd", mdhd + 1), std::string::npos);
    ASSERT_EQ(bytes[mdhd + 4], '\0');
    bytes.replace(mdhd + 4 + 12, 4, std::string(4, '\0'));
    platform::files::writeAtomically(zero, bytes);

    struct Case {
        fs::path file;
        std::string value;
        std::string reason;
    };
    const Case cases[] = {
        {zero, "unreadable", "the video track's frame rate can't be read"},
        {movie(still), "0.50 fps", "the video track runs at 0.50 fps, below 1 fps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const PreflightReport report = Preflight::run(MediaInspector::inspect(c.file));
        const auto row = std::find_if(report.results.begin(), report.results.end(),
                                      [](const CheckResult& r) { return r.id == "frame-rate"; });
        ASSERT_NE(row, report.results.end());
        EXPECT_EQ(row->status, CheckResult::Status::fail);
        EXPECT_EQ(row->value, c.value);
        std::string sentence = c.reason + ".";
        sentence[0] = 'T';
        EXPECT_EQ(row->fix, sentence);
        expectExportError(c.file, ExportError::Case::readerFailed, "Couldn't read the recording: " + c.reason);
    }
    // A steady 30 fps track is usable.
    EXPECT_NO_THROW(SourceInfo::load(movie(steady)));
}
