/*
 * Finds captions that a viewer could not read properly in a preview and describes each finding as
 * an issue that can be stored as JSON. Captions are first looked at one by one: time on screen,
 * then translation, layout and reading speed. A second pass over the captions sorted by start time
 * finds those that collide at the same position. Both passes append to one list through a shared
 * helper, so the findings on single captions come before the overlaps. The conversions to and from
 * text and JSON rest on one table of kind names.
 */
#include "Reelcore/render/CaptionCheck.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/platform/TextUtil.h"
#include "Reelcore/render/CaptionTypesetter.h"

namespace reelcore {

namespace {

using Kind = CaptionIssue::Kind;
using Status = CheckResult::Status;

// Indexed by the numeric value of Kind and searched to get back to it, so the order must match the
// enumerators. The names are also written to JSON and into ids, so renaming one makes stored
// issues unreadable.
constexpr std::string_view kindNames[] = {"untranslated", "overflow",    "shrunk", "tooFast",
                                          "cutOff",       "outsideClip", "overlap"};

Status statusOf(Kind kind) {
    switch (kind) {
        case Kind::untranslated:
        case Kind::overflow:
        case Kind::tooFast:
        case Kind::overlap:
            return Status::warn;
        case Kind::shrunk:
        case Kind::cutOff:
        case Kind::outsideClip:
            return Status::note;
    }
    return Status::warn;
}

// Captions shown for less than this count as not shown at all.
constexpr double minimumShown = 0.3;
// Slack for times that land on frame boundaries.
constexpr double tolerance = 0.05;

double weight(char32_t c) {
    if (platform::text::isWhiteSpace(c)) return 0;
    const bool wide = (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
                      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xAC00 && c <= 0xD7AF);
    return wide ? 2.5 : 1;
}

// The seconds of [start, end] that the ranges show.
double shownSeconds(double start, double end, const std::vector<TimeRange>& clips) {
    // A range that misses the caption gives a negative difference, which the 0.0 floor drops. A
    // caption from 2 to 6 over ranges 0–3 and 5–10 is shown for 1 + 1 = 2 seconds. Ranges that
    // overlap each other would be counted twice.
    double shown = 0;
    for (const auto& r : clips) shown += std::max(0.0, std::min(r.upper, end) - std::max(r.lower, start));
    return shown;
}

// Strict comparisons: a caption that merely touches the edge of a range is not shown. Unlike the
// check per caption, this applies no minimum time.
bool isShownAtAll(const Caption& caption, const std::vector<TimeRange>& clips) {
    return std::any_of(clips.begin(), clips.end(),
                       [&](const TimeRange& r) { return caption.end > r.lower && caption.start < r.upper; });
}

}  // namespace

std::string_view toString(CaptionIssue::Kind kind) { return kindNames[size_t(kind)]; }

std::optional<CaptionIssue::Kind> captionIssueKindFromString(std::string_view text) {
    for (size_t i = 0; i < std::size(kindNames); ++i)
        if (kindNames[i] == text) return Kind(i);
    return std::nullopt;
}

// Leaves out status and message, so rewording a message keeps the id stable.
std::string CaptionIssue::id() const {
    return fmt::format("{}/{}/{}", locale.value_or("-"), captionID.string(), toString(kind));
}

void to_json(nlohmann::json& j, const CaptionIssue& issue) {
    auto o = nlohmann::json::object();
    o["captionID"] = issue.captionID.string();
    if (issue.locale) o["locale"] = *issue.locale;
    o["kind"] = toString(issue.kind);
    o["status"] = toString(issue.status);
    o["message"] = issue.message;
    j = std::move(o);
}

void from_json(const nlohmann::json& j, CaptionIssue& issue) {
    JsonCoding::requireObject(j);
    // Required members are checked for presence and type first; the readers below then only
    // fail on a malformed value.
    for (auto key : {"captionID", "kind", "status", "message"}) JsonCoding::requiredString(j, key);
    // Filled separately and moved over at the end, so a malformed value leaves the caller's issue
    // as it was. The dereferences below rely on the presence check above.
    CaptionIssue i;
    i.captionID = *JsonCoding::optionalUuid(j, "captionID");
    i.locale = JsonCoding::optionalString(j, "locale");
    i.kind = *JsonCoding::optionalEnum(j, "kind", captionIssueKindFromString);
    i.status = *JsonCoding::optionalEnum(j, "status", checkStatusFromString);
    i.message = JsonCoding::requiredString(j, "message");
    issue = std::move(i);
}

namespace CaptionCheck {

// Thirty Latin letters weigh 30 and need 30 / 15 + 0.5 = 2.5 s; twelve kana weigh the same. Up to
// a weight of 15 the 1.5 s floor decides.
double readingTime(std::string_view text) {
    double sum = 0;
    for (char32_t c : platform::text::scalars(text)) sum += weight(c);
    return std::max(sum / charactersPerSecond + 0.5, 1.5);
}

std::vector<CaptionIssue> check(const Overlays& overlays, const FrameGeometry& geometry,
                                const std::vector<TimeRange>& clips, const std::optional<std::string>& locale,
                                const std::vector<Caption>& missing, const platform::CancelToken& cancel) {
    std::vector<CaptionIssue> issues;
    auto raise = [&](const Caption& caption, Kind kind, std::string message) {
        issues.push_back({caption.id, locale, kind, statusOf(kind), std::move(message)});
    };

    std::unordered_set<Uuid> missingIDs;
    for (const auto& c : missing) missingIDs.insert(c.id);

    for (const auto& caption : overlays.captions) {
        // Looked at once per caption, since the layout is done in this loop; the overlap pass
        // below runs through without looking.
        cancel.throwIfCancelled();
        const std::string_view text = platform::text::trimmed(caption.text);
        if (text.empty()) continue;
        const double shown = shownSeconds(caption.start, caption.end, clips);
        // Nothing else is checked for such a caption: its layout and reading time don't matter
        // when it isn't seen.
        if (shown <= minimumShown) {
            raise(caption, Kind::outsideClip, "Outside the clip, so it isn't shown.");
            continue;
        }
        if (locale && missingIDs.count(caption.id))
            raise(caption, Kind::untranslated, fmt::format("No {} translation; shows the original text.", *locale));

        // The layout follows the language of the overlays; the locale only labels the issues and
        // enables the translation check.
        const CaptionLayout layout = CaptionTypesetter::layout(text, overlays.language, geometry);
        if (layout.overflows)
            raise(caption, Kind::overflow,
                  fmt::format("Needs {} lines even at the smallest size. Shorten it to fit {}.", layout.lineCount,
                              CaptionTypesetter::maxLines));
        else if (layout.shrunk)
            raise(caption, Kind::shrunk, fmt::format("Set smaller to fit {} lines.", CaptionTypesetter::maxLines));

        const double need = readingTime(text);
        // Being too fast takes precedence over being cut off, so a caption gets at most one of the
        // two. With 2.5 s shown of a 4 s caption, a need of 3 s gives tooFast and a need of 2 s
        // gives cutOff.
        if (need > shown + tolerance)
            raise(caption, Kind::tooFast,
                  fmt::format("On screen {:.1f} s; this much text needs about {:.1f} s to read.", shown, need));
        else if (shown + tolerance < caption.end - caption.start)
            raise(caption, Kind::cutOff, fmt::format("The clip cuts it to {:.1f} s.", shown));
    }

    // Overlaps. A caption that starts while an earlier one at its position is still on gets one
    // issue (however many it overlaps), in the order of the first caption it overlaps.
    std::vector<const Caption*> byStart;
    for (const auto& c : overlays.captions) byStart.push_back(&c);
    // Stable, so of two captions with the same start the one later in the list is reported as
    // overlapping the earlier.
    std::stable_sort(byStart.begin(), byStart.end(),
                     [](const Caption* a, const Caption* b) { return a->start < b->start; });
    std::vector<std::pair<size_t, size_t>> overlapping;  // (the first one overlapped, the caption), by start
    for (const CaptionPosition position : {CaptionPosition::top, CaptionPosition::bottom}) {
        // Over the captions at this position so far, one step each: the latest end (less the
        // slack) and the caption of the step.
        std::vector<double> reach;
        // Holds indices into byStart, parallel to reach.
        std::vector<size_t> reached;
        for (size_t k = 0; k < byStart.size(); ++k) {
            const Caption& b = *byStart[k];
            if (b.position != position) continue;
            // reach never falls, so it can be searched by halving, and its first entry past
            // b.start belongs to the first caption still on at that time. After captions 0–2 and
            // 1–5 it holds 1.95 and 4.95; one starting at 3 finds the second. The search comes
            // before b's own entry is added, so b cannot match itself.
            const auto first = std::upper_bound(reach.begin(), reach.end(), b.start);
            if (first != reach.end() && isShownAtAll(b, clips))
                overlapping.emplace_back(reached[size_t(first - reach.begin())], k);
            // A NaN would break the order the search needs and, as the first entry, would stay in
            // every later maximum. Minus infinity never counts as still on.
            const double end = std::isnan(b.end) ? -std::numeric_limits<double>::infinity() : b.end - tolerance;
            reach.push_back(reach.empty() ? end : std::max(reach.back(), end));
            reached.push_back(k);
        }
    }
    // Merges the top and bottom findings into one order; this works because both passes number
    // captions by their place in byStart.
    std::sort(overlapping.begin(), overlapping.end());
    for (const auto& [first, k] : overlapping) {
        const Caption& b = *byStart[k];
        raise(b, Kind::overlap,
              fmt::format("Overlaps another {} caption.", b.position == CaptionPosition::bottom ? "bottom" : "top"));
    }
    return issues;
}

std::vector<CaptionIssue> check(const Overlays& overlays, const FrameGeometry& geometry, TimeRange clip,
                                const std::optional<std::string>& locale, const std::vector<Caption>& missing,
                                const platform::CancelToken& cancel) {
    return check(overlays, geometry, std::vector<TimeRange>{clip}, locale, missing, cancel);
}

}  // namespace CaptionCheck

}  // namespace reelcore

// Covers the same members as the defaulted equality. A member taken out of the comparison must
// leave the hash too, or equal issues could hash differently.
size_t std::hash<reelcore::CaptionIssue>::operator()(const reelcore::CaptionIssue& issue) const noexcept {
    using reelcore::detail::hashCombine;
    size_t h = std::hash<reelcore::Uuid>()(issue.captionID);
    hashCombine(h, std::hash<std::optional<std::string>>()(issue.locale));
    hashCombine(h, size_t(issue.kind));
    hashCombine(h, size_t(issue.status));
    hashCombine(h, std::hash<std::string>()(issue.message));
    return h;
}
