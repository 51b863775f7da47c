#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Reelcore/platform/Http.h"
#include "Reelcore/platform/SystemVersion.h"

namespace reelcore {

// The update feed: the JSON document that announces the latest release.
struct UpdateFeed {
    std::string version;
    int64_t build = 0;
    std::string url;
    std::optional<std::string> notes;
    std::optional<std::string> minimumSystemVersion;  // dotted numbers

    UpdateFeed(std::string version, int64_t build, std::string url, std::optional<std::string> notes = std::nullopt,
               std::optional<std::string> minimumSystemVersion = std::nullopt);

    // The feed in a JSON document, or nothing when the document is not one JSON object with
    // text "version" and "url" and an integral "build"; "notes" and "minimumSystemVersion"
    // are text, null or missing. Other keys are ignored.
    static std::optional<UpdateFeed> decode(std::string_view json);

    // Whether this release is newer than the running build and runs on the given system.
    bool isNewer(int64_t thanBuild, const platform::OperatingSystemVersion& system) const;

    friend bool operator==(const UpdateFeed&, const UpdateFeed&) = default;
};

class UpdateCheck {
public:
    // The largest feed document that is read.
    static constexpr size_t maxFeedBytes = size_t(1) << 20;

    // Fetches the feed over HTTPS and returns it when it announces a release newer than
    // thanBuild for the running system, with an https download address. Any failure — of
    // the transport, an HTTP status outside 200…299, an undecodable document — gives
    // nothing, as does a time-out after timeout seconds and a cancellation, which ends the
    // exchange at once. Blocks the calling thread; nothing it downloads is run. trust is for
    // tests against a local server.
    static std::optional<UpdateFeed> newer(int64_t thanBuild, const std::string& feed, double timeout,
                                           const platform::HttpTrust& trust = {},
                                           const platform::CancelToken& cancel = platform::CancelToken());
};

}  // namespace reelcore

template <>
struct std::hash<reelcore::UpdateFeed> {
    size_t operator()(const reelcore::UpdateFeed& feed) const noexcept;
};
