#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Reelcore/model/Overlays.h"
#include "Reelcore/model/Preflight.h"
#include "Reelcore/platform/Concurrency.h"
#include "Reelcore/platform/Uuid.h"
#include "Reelcore/render/FrameGeometry.h"

namespace reelcore {

// Something about one caption in one preview that a person should look at.
struct CaptionIssue {
    enum class Kind { untranslated, overflow, shrunk, tooFast, cutOff, outsideClip, overlap };

    Uuid captionID;
    // The locale checked, as the caller passed it.
    std::optional<std::string> locale;
    Kind kind = Kind::untranslated;
    CheckResult::Status status = CheckResult::Status::pass;
    std::string message;

    // "<locale or ->/<caption id>/<kind>".
    std::string id() const;

    friend bool operator==(const CaptionIssue&, const CaptionIssue&) = default;
};

// The kind's name, as in the JSON form.
std::string_view toString(CaptionIssue::Kind kind);
std::optional<CaptionIssue::Kind> captionIssueKindFromString(std::string_view text);

// {"captionID", "locale" (left out when absent), "kind", "status", "message"}; reading requires
// every key but "locale" and throws JsonCoding::DecodeError otherwise.
void to_json(nlohmann::json& j, const CaptionIssue& issue);
void from_json(const nlohmann::json& j, CaptionIssue& issue);

// Looks at the captions of one preview — one language in one frame geometry, with the recording
// ranges it shows — using the layout the export draws.
namespace CaptionCheck {

// Reading speed in weighted characters per second.
inline constexpr double charactersPerSecond = 15;

// Seconds needed to read a text: kana, CJK ideographs and Hangul weigh 2.5, white space 0,
// everything else 1; at least 1.5 s.
double readingTime(std::string_view text);

// The issues of every caption, per caption in the captions' order, then the overlaps (at most one
// per caption, in the order of the first caption each overlaps). `overlays` are already localised (texts in the
// language, `language` set); `missing` are the captions without a translation in `locale`. Never
// fails, but stops with platform::Cancelled soon after `cancel` is cancelled.
std::vector<CaptionIssue> check(const Overlays& overlays, const FrameGeometry& geometry,
                                const std::vector<TimeRange>& clips, const std::optional<std::string>& locale,
                                const std::vector<Caption>& missing,
                                const platform::CancelToken& cancel = platform::CancelToken());
std::vector<CaptionIssue> check(const Overlays& overlays, const FrameGeometry& geometry, TimeRange clip,
                                const std::optional<std::string>& locale, const std::vector<Caption>& missing,
                                const platform::CancelToken& cancel = platform::CancelToken());

}  // namespace CaptionCheck

}  // namespace reelcore

template <>
struct std::hash<reelcore::CaptionIssue> {
    size_t operator()(const reelcore::CaptionIssue& issue) const noexcept;
};
