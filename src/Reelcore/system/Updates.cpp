/*
 * Reads a release announcement and decides whether it is worth offering. UpdateCheck::newer()
 * drives the path: fetch the feed, check the HTTP status, decode the JSON, then test the download
 * address, the build and the system. A step that fails ends the check with an empty optional, so a
 * caller cannot tell "up to date" from "no connection". Nothing is kept between calls.
 */
#include "Reelcore/system/Updates.h"

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/platform/TextUtil.h"

namespace reelcore {

namespace {

// A decimal integer with an optional sign and nothing else, within 64 bits.
std::optional<int64_t> integer(std::string_view text) {
    // from_chars takes a minus but no plus, so the plus is stripped here. "+-5" would then read as
    // -5, hence the second test.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Leftover text is a failure too: "15b" stops at the b and gives nothing, as do an empty text
    // and a number beyond 64 bits.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

UpdateFeed::UpdateFeed(std::string version, int64_t build, std::string url, std::optional<std::string> notes,
                       std::optional<std::string> minimumSystemVersion)
    : version(std::move(version)),
      build(build),
      url(std::move(url)),
      notes(std::move(notes)),
      minimumSystemVersion(std::move(minimumSystemVersion)) {}

std::optional<UpdateFeed> UpdateFeed::decode(std::string_view text) {
    using namespace JsonCoding;
    // A missing or mistyped key arrives as a DecodeError and becomes an empty result; other
    // exceptions pass through to the caller.
    try {
        const Json document = parse(text);
        requireObject(document);
        return UpdateFeed(requiredString(document, "version"), requiredInteger(document, "build"),
                          requiredString(document, "url"), optionalString(document, "notes"),
                          optionalString(document, "minimumSystemVersion"));
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

bool UpdateFeed::isNewer(int64_t thanBuild, const platform::OperatingSystemVersion& system) const {
    // An equal build is not newer: with 42 running, a feed of 42 ends here and one of 43 goes on
    // to the system test.
    if (thanBuild >= build) return false;
    if (!minimumSystemVersion) return true;

    // Pieces that are not numbers are skipped, so the numbers after them move up.
    std::vector<int64_t> numbers;
    for (const auto& piece : platform::text::split(*minimumSystemVersion, '.'))
        if (auto number = integer(piece)) numbers.push_back(*number);
    numbers.resize(3, 0);
    return system >= platform::OperatingSystemVersion{numbers[0], numbers[1], numbers[2]};
}

std::optional<UpdateFeed> UpdateCheck::newer(int64_t thanBuild, const std::string& feed, double timeout,
                                             const platform::HttpTrust& trust, const platform::CancelToken& cancel) {
    std::optional<platform::HttpResponse> response;
    try {
        response = platform::httpsGet({.url = feed,
                                       .accept = "application/json",
                                       .timeout = timeout,
                                       .maxBodyBytes = maxFeedBytes,
                                       .trust = trust},
                                      cancel);
    } catch (const platform::Cancelled&) {
        return std::nullopt;  // a cancelled check is a check that found nothing
    }
    if (!response || response->status < 200 || response->status > 299) return std::nullopt;
    auto update = UpdateFeed::decode(response->body);
    if (!update || !platform::isHttpsUrl(update->url) || !update->isNewer(thanBuild, platform::runningSystemVersion()))
        return std::nullopt;
    return update;
}

}  // namespace reelcore

size_t std::hash<reelcore::UpdateFeed>::operator()(const reelcore::UpdateFeed& feed) const noexcept {
    // Takes in the same five fields that operator== compares, so equal feeds hash alike; a field
    // added to one must not break that.
    size_t h = std::hash<std::string>{}(feed.version);
    auto mix = [&h](size_t value) { h ^= value + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<int64_t>{}(feed.build));
    mix(std::hash<std::string>{}(feed.url));
    mix(std::hash<std::optional<std::string>>{}(feed.notes));
    mix(std::hash<std::optional<std::string>>{}(feed.minimumSystemVersion));
    return h;
}
