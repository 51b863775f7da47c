/*
 * Judges an inspected movie against the App Store Connect preview rules and returns one row per
 * checked rule, graded pass, note, warn or fail. check inspects a file and hands the MediaReport
 * to run, which calls the small row builders in a fixed order and stops early when there is no
 * video or no audio to judge. The builders read just their arguments and the PreviewRules limits,
 * so rows do not depend on one another. PreflightReport answers its questions from the stored
 * rows, and the JSON and text conversions below let a report be saved and read back.
 */
#include "Reelcore/model/Preflight.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Format.h"
#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/model/MediaInspector.h"
#include "Reelcore/platform/TextUtil.h"

namespace reelcore {

namespace {

using Status = CheckResult::Status;
using Basis = CheckResult::Basis;

// Copied from a constexpr literal, so it does not depend on the start-up order of another source
// file.
const std::string rejection = PreviewRules::genericRejection;

// Fills the appleSays field, which stays empty unless the condition holds.
std::optional<std::string> rejectionWhen(bool condition) {
    return condition ? std::optional<std::string>(rejection) : std::nullopt;
}

// The set holds lower-case names without a dot and the lookup is exact, so the report must carry
// the extension in that form.
CheckResult containerRow(const MediaReport& m) {
    bool allowed = PreviewRules::allowedExtensions().contains(m.fileExtension);
    // The braces fill CheckResult by position: id, title, status, value, expected, fix, basis,
    // appleSays. The order matters because several neighbours are strings that the compiler would
    // let you swap. The fix text is filled in even on a pass, so a reader of the row has to look
    // at the status first.
    return {"container",
            "Container",
            allowed ? Status::pass : Status::fail,
            m.fileExtension.empty() ? "no extension" : "." + m.fileExtension,
            ".mov, .m4v or .mp4",
            "Export again as .mp4 or .mov.",
            Basis::appleSpec,
            std::nullopt};
}

// The limit is decimal and inclusive: 500,000,000 bytes pass, while a file of 500 MiB (524,288,000
// bytes) fails.
CheckResult fileSizeRow(const MediaReport& m) {
    return {"file-size",
            "File size",
            m.fileSize <= PreviewRules::maxFileSize ? Status::pass : Status::fail,
            Format::bytes(m.fileSize),
            "up to 500 MB",
            "Shorten the clip or lower the bit rate.",
            Basis::appleSpec,
            std::nullopt};
}

// Both ends of the range count as valid, so exactly 15 s and exactly 30 s pass. A 12 s clip fails
// with the generic rejection and the advice to lengthen it; a 31 s clip fails with the message
// about an invalid duration and the advice to trim.
CheckResult durationRow(const MediaReport& m) {
    const bool inRange = PreviewRules::durationRange.contains(m.duration);
    const bool tooShort = m.duration < PreviewRules::durationRange.lowerBound;
    std::optional<std::string> says;
    if (!inRange) says = tooShort ? rejection : "Video duration is invalid.";
    return {"duration",
            "Duration",
            inRange ? Status::pass : Status::fail,
            Format::seconds(m.duration),
            "15\u201330 s",
            tooShort ? "Record a longer take, or pad the end." : "Trim to 30 seconds or less.",
            Basis::tested,
            says};
}

// Decides the codec row and also whether run adds the profile and bit rate rows, so a new code
// accepted here brings those two checks with it.
bool isH264(const VideoInfo& v) { return v.codec == "avc1" || v.codec == "avc3"; }

// H.264 passes here in whatever container it comes, because containerRow judges the extension.
// ProRes depends on both: "apch" in a .mov passes, while the same codec in an .mp4 fails here
// although the container row passes.
CheckResult codecRow(const MediaReport& m, const VideoInfo& v) {
    Status status = Status::fail;
    if (isH264(v)) status = Status::pass;
    if (v.codec == "apch" && m.fileExtension == "mov") status = Status::pass;
    return {"codec",
            "Video codec",
            status,
            v.codecName,
            "H.264, or ProRes 422 HQ in .mov",
            v.codec == "apch" ? "ProRes needs a .mov file." : "Export converts it to H.264.",
            Basis::appleSpec,
            std::nullopt};
}

// A reason as a sentence of its own: "the track …" becomes "The track … .".
std::string asSentence(std::string reason) {
    // Tests the ASCII range directly, so the result does not vary with the locale and a digit or a
    // multi-byte character at the start is left alone. The reason must come without a final
    // period, since one is added below.
    if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z') reason[0] = char(reason[0] - 'a' + 'A');
    return reason + ".";
}

// Works in three steps: an unreadable size, then an exact match, then a suggestion. The
// readability test uses the encoded size, while matching and suggesting use the display size.
CheckResult resolutionRow(const VideoInfo& v, const std::vector<PreviewTarget>& matches) {
    const PixelSize size = v.displaySize;
    // A size that cannot be read suggests no target; the export refuses such a recording too.
    if (auto problem = MediaInspector::pictureSizeProblem(v.encodedSize)) {
        return {"resolution",
                "Resolution",
                Status::fail,
                "unreadable",
                "an accepted size",
                asSentence(*problem),
                Basis::appleSpec,
                std::nullopt};
    }
    // One size can belong to several targets. 1920 x 1080 matches both the 5.5-inch iPhone and the
    // Mac, so their labels are joined with "; ".
    if (!matches.empty()) {
        std::vector<std::string> labels;
        for (const auto& t : matches) labels.push_back(t.name + " (" + t.coversLabel() + ")");
        return {"resolution",
                "Resolution",
                Status::pass,
                size.description(),
                platform::text::join(labels, "; "),
                std::nullopt,
                Basis::appleSpec,
                std::nullopt};
    }
    // The reference points into the static target table, so it outlives this call.
    const PreviewTarget& suggested = PreviewTarget::suggested(size);
    // The Mac target has no portrait size. Testing for that before the dereference keeps the
    // example on the landscape size in such a case.
    const PixelSize example = (size.width >= size.height || !suggested.portrait) ? suggested.landscape
                                                                                  : *suggested.portrait;
    return {"resolution",
            "Resolution",
            Status::fail,
            size.description(),
            "an accepted size, e.g. " + example.description() + " for " + suggested.name,
            "Export to " + suggested.name + " (" + example.description() + ").",
            Basis::tested,
            "File dimensions are invalid."};
}

// The order of the tests matters: an unreadable rate first, then a variable one, then the limits.
// Each earlier case returns with its own wording, so the last block deals with constant, readable
// rates.
CheckResult frameRateRow(const VideoInfo& v) {
    // A rate that cannot be read (a media time scale of 0) or lies below 1 fps: the export
    // refuses such a recording for the same reason.
    if (auto problem = MediaInspector::frameRateProblem(v.nominalFrameRate)) {
        // A positive rate, such as 0.5 fps, is shown as a number. Zero, a negative rate and NaN
        // fail the comparison and show as "unreadable".
        return {"frame-rate",
                "Frame rate",
                Status::fail,
                v.nominalFrameRate > 0 ? Format::fps(v.nominalFrameRate) : "unreadable",
                "up to 30 fps",
                asSentence(*problem),
                Basis::tested,
                rejection};
    }
    // A variable rate fails whatever its peak is, so a variable recording that stays at or below
    // 30 fps is still rejected.
    if (v.isVariableFrameRate) {
        return {"frame-rate",
                "Frame rate",
                Status::fail,
                "variable, peak " + Format::fps(v.peakFrameRate),
                "constant, up to 30 fps",
                "Simulator recordings are variable. Export makes it a constant 30 fps.",
                Basis::tested,
                rejection};
    }
    // NaN compares false with every limit, so without the explicit test an unknown peak would
    // pass. The nominal rate gets a margin of 0.01 for rounding, so 30.005 is accepted and 30.02
    // is not; the peak gets no margin.
    const bool fails = std::isnan(v.peakFrameRate) ||
                       v.nominalFrameRate > PreviewRules::maxFrameRate + 0.01 ||
                       v.peakFrameRate > PreviewRules::maxFrameRate;
    return {"frame-rate",
            "Frame rate",
            fails ? Status::fail : Status::pass,
            Format::fps(v.nominalFrameRate),
            "up to 30 fps",
            "Export resamples to a constant 30 fps.",
            Basis::tested,
            rejectionWhen(fails)};
}

// Starts from a passing row and changes it as problems turn up. The profile is tested before the
// level, so a stream with a disallowed profile fails outright and its level is not reported as a
// second problem.
CheckResult profileRow(const VideoInfo& v) {
    CheckResult r{"h264-profile",
                  "H.264 profile",
                  Status::pass,
                  "",
                  "High profile, level 4.0 or lower",
                  std::nullopt,
                  Basis::appleSpec,
                  std::nullopt};
    // Without H.264 parameters there is nothing to compare, so this warns instead of failing. It
    // must return before the dereference that follows.
    if (!v.h264) {
        r.status = Status::warn;
        r.value = "unknown";
        r.fix = "Couldn't read the profile. Export again to be sure.";
        return r;
    }
    r.value = v.h264->profileName() + " " + v.h264->levelName();
    if (!PreviewRules::allowedH264Profiles().contains(v.h264->profileIDC)) {
        r.status = Status::fail;
        r.fix = "Export encodes High 4.0.";
    } else if (v.h264->levelIDC > PreviewRules::maxH264Level) {
        // A level above the limit is a warning, not a failure, because an upload with a higher
        // level was accepted. The basis changes to tested for the same reason. Level 40 passes and
        // 41 warns.
        r.status = Status::warn;
        r.fix = "Apple's spec says 4.0, but a High 5.0 test upload went through. Export encodes 4.0.";
        r.basis = Basis::tested;
    }
    return r;
}

CheckResult scanRow(const VideoInfo& v) {
    return {"scan",
            "Progressive scan",
            v.isInterlaced ? Status::fail : Status::pass,
            v.isInterlaced ? "interlaced" : "progressive",
            "progressive",
            "Export writes progressive frames.",
            Basis::appleSpec,
            std::nullopt};
}

// Never fails, because the range is a target. 1.6 Mbps is a note, 10 and 12 Mbps pass since both
// ends are included, and 14 Mbps is a warning.
CheckResult bitRateRow(const VideoInfo& v) {
    const auto& range = PreviewRules::targetVideoBitRate;
    const bool below = v.bitRate < range.lowerBound;
    Status status = range.contains(v.bitRate) ? Status::pass : below ? Status::note : Status::warn;
    return {"bit-rate",
            "Video bit rate",
            status,
            Format::bitRate(v.bitRate),
            "target 10\u201312 Mbps",
            below ? "Apple lists this as a target, not a limit: a 1.6 Mbps preview uploaded and processed fine. "
                    "Mostly still screens encode below it."
                  : "Export at 11 Mbps.",
            below ? Basis::tested : Basis::appleSpec,
            std::nullopt};
}

// All three conditions must hold for a pass. The rejection text and the tested basis belong to the
// channel count alone: mono AAC gets both, while stereo in another codec fails with the
// specification as its basis and no quoted message.
CheckResult audioFormatRow(const AudioInfo& a) {
    const bool stereo = a.channels == 2;
    const bool passes = a.codecName == "AAC" && stereo && PreviewRules::audioSampleRates().contains(a.sampleRate);
    return {"audio-format",
            "Audio format",
            passes ? Status::pass : Status::fail,
            a.codecName + ", " + Format::channels(a.channels) + ", " + Format::sampleRate(a.sampleRate),
            "AAC, stereo, 44.1 or 48 kHz",
            "Export converts audio to stereo AAC at 44.1 kHz.",
            stereo ? Basis::appleSpec : Basis::tested,
            rejectionWhen(!passes && !stereo)};
}

CheckResult audioBitRateRow(const AudioInfo& a) {
    // The tolerance is 32 kbps either way with both ends included, so 224 to 288 kbps pass.
    // Anything else is a note, which does not stop the report from passing.
    const bool passes = std::fabs(a.bitRate - PreviewRules::audioBitRate) <= 32'000;
    return {"audio-bit-rate",
            "Audio bit rate",
            passes ? Status::pass : Status::note,
            Format::bitRate(a.bitRate),
            "256 kbps",
            passes ? std::nullopt : std::optional<std::string>("Export encodes 256 kbps."),
            Basis::appleSpec,
            std::nullopt};
}

// Returns copies in their original order, so the result stays valid after the report is gone.
std::vector<CheckResult> withStatus(const std::vector<CheckResult>& results, Status status) {
    std::vector<CheckResult> out;
    std::copy_if(results.begin(), results.end(), std::back_inserter(out),
                 [status](const CheckResult& r) { return r.status == status; });
    return out;
}

}  // namespace

// These spellings are also the JSON values and what checkStatusFromString accepts, so changing one
// makes previously saved reports unreadable.
std::string_view toString(CheckResult::Status status) {
    switch (status) {
        case Status::pass: return "pass";
        case Status::note: return "note";
        case Status::warn: return "warn";
        case Status::fail: return "fail";
    }
    return "";
}

// Searches through toString, so the spellings live in one place. The match is case-sensitive and
// unknown text gives an empty result. A new status has to be added to this list as well, or it
// could be written but not read back.
std::optional<CheckResult::Status> checkStatusFromString(std::string_view text) {
    for (auto s : {Status::pass, Status::note, Status::warn, Status::fail})
        if (toString(s) == text) return s;
    return std::nullopt;
}

std::string_view toString(CheckResult::Basis basis) {
    switch (basis) {
        case Basis::appleSpec: return "appleSpec";
        case Basis::reported: return "reported";
        case Basis::tested: return "tested";
    }
    return "";
}

// Follows the same pattern as checkStatusFromString, and its list likewise has to name each basis.
std::optional<CheckResult::Basis> checkBasisFromString(std::string_view text) {
    for (auto b : {Basis::appleSpec, Basis::reported, Basis::tested})
        if (toString(b) == text) return b;
    return std::nullopt;
}

// Notes and warnings do not count against the movie. A report without rows passes too.
bool PreflightReport::passed() const {
    return std::none_of(results.begin(), results.end(), [](const CheckResult& r) { return r.status == Status::fail; });
}

std::vector<CheckResult> PreflightReport::failures() const { return withStatus(results, Status::fail); }

std::vector<CheckResult> PreflightReport::warnings() const { return withStatus(results, Status::warn); }

// Relies on the enumerators being declared from mildest to most severe, since std::max compares
// their underlying values.
CheckResult::Status PreflightReport::worst() const {
    Status worst = Status::pass;
    for (const auto& r : results) worst = std::max(worst, r.status);
    return worst;
}

namespace Preflight {

// Builds the rows in the order they are stored. An H.264 movie with one video and one audio track
// gets eleven rows; a ProRes one gets nine, because the profile and bit rate rows are left out.
PreflightReport run(const MediaReport& media) {
    PreflightReport report;
    report.media = media;
    auto& rows = report.results;
    rows.push_back(containerRow(media));
    rows.push_back(fileSizeRow(media));
    rows.push_back(durationRow(media));
    // Everything below reads the video, so the report ends here with no matched targets and no
    // audio rows.
    if (!media.video) {
        rows.push_back({"video-track", "Video track", Status::fail, "none", "one video track", std::nullopt,
                        Basis::appleSpec, std::nullopt});
        return report;
    }
    const VideoInfo& v = *media.video;
    // Extra tracks add a failing row but do not end the check; the rows that follow describe the
    // one track held in media.video.
    if (media.videoTrackCount > 1) {
        rows.push_back({"video-track", "Video track", Status::fail, fmt::format("{} tracks", media.videoTrackCount),
                        "one video track", "Export again; the export writes a single track.", Basis::appleSpec,
                        std::nullopt});
    }
    rows.push_back(codecRow(media, v));
    const std::vector<PreviewTarget> matches = PreviewTarget::matching(v.displaySize);
    rows.push_back(resolutionRow(v, matches));
    rows.push_back(frameRateRow(v));
    if (isH264(v)) rows.push_back(profileRow(v));
    rows.push_back(scanRow(v));
    if (isH264(v)) rows.push_back(bitRateRow(v));
    // Must come before the return for missing audio, so that a silent movie still lists the
    // targets its size fits.
    for (const auto& t : matches) report.matchedTargets.push_back(t.id);

    if (media.audio.empty()) {
        rows.push_back({"audio-track", "Audio track", Status::fail, "none", "stereo AAC",
                        "App Store Connect fails previews with no audio track. Export adds a silent stereo one.",
                        Basis::tested, rejection});
        return report;
    }
    if (media.audio.size() > 1) {
        rows.push_back({"audio-track", "Audio track", Status::warn, fmt::format("{} tracks", media.audio.size()),
                        "one track", "Export mixes them into one stereo track.", Basis::reported, std::nullopt});
    }
    // With several audio tracks, just the first is measured.
    rows.push_back(audioFormatRow(media.audio.front()));
    rows.push_back(audioBitRateRow(media.audio.front()));
    return report;
}

PreflightReport check(const std::filesystem::path& file) { return run(MediaInspector::inspect(file)); }

}  // namespace Preflight

void to_json(nlohmann::json& j, const CheckResult& r) {
    j = nlohmann::json{{"id", r.id},
                       {"title", r.title},
                       {"status", toString(r.status)},
                       {"value", r.value},
                       {"expected", r.expected},
                       {"basis", toString(r.basis)}};
    // An empty optional leaves its key out instead of writing null.
    if (r.fix) j["fix"] = *r.fix;
    if (r.appleSays) j["appleSays"] = *r.appleSays;
}

// Fields are stored as they are read, so if a later one throws, r is left partly filled. The two
// optional reads match the keys that to_json may omit.
void from_json(const nlohmann::json& j, CheckResult& r) {
    using namespace JsonCoding;
    requireObject(j);
    r.id = requiredString(j, "id");
    r.title = requiredString(j, "title");
    r.status = requiredEnum(j, "status", checkStatusFromString);
    r.value = requiredString(j, "value");
    r.expected = requiredString(j, "expected");
    r.fix = optionalString(j, "fix");
    r.basis = requiredEnum(j, "basis", checkBasisFromString);
    r.appleSays = optionalString(j, "appleSays");
}

void to_json(nlohmann::json& j, const PreflightReport& r) {
    j = nlohmann::json{{"media", r.media}, {"results", r.results}, {"matchedTargets", r.matchedTargets}};
}

// The rows are taken from the JSON as stored; the rules are not run again on the media.
void from_json(const nlohmann::json& j, PreflightReport& r) {
    using namespace JsonCoding;
    requireObject(j);
    r.media = requiredValue<MediaReport>(j, "media");
    r.results = requiredList<CheckResult>(j, "results", [](const Json& item) { return item.get<CheckResult>(); });
    r.matchedTargets = requiredList<std::string>(j, "matchedTargets", stringValue);
}

}  // namespace reelcore

// Covers the same eight fields as the defaulted equality, so equal results get equal hashes. A
// field dropped from the comparison must be dropped here too, or that guarantee breaks.
size_t std::hash<reelcore::CheckResult>::operator()(const reelcore::CheckResult& r) const noexcept {
    using reelcore::detail::hashCombine;
    std::hash<std::string> text;
    std::hash<std::optional<std::string>> optionalText;
    size_t h = text(r.id);
    hashCombine(h, text(r.title));
    hashCombine(h, size_t(r.status));
    hashCombine(h, text(r.value));
    hashCombine(h, text(r.expected));
    hashCombine(h, optionalText(r.fix));
    hashCombine(h, size_t(r.basis));
    hashCombine(h, optionalText(r.appleSays));
    return h;
}
