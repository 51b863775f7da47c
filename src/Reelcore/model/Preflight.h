#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Reelcore/model/MediaInspector.h"

namespace reelcore {

// One checked rule of the App Store Connect preview rules.
struct CheckResult {
    // Ordered by severity.
    enum class Status { pass, note, warn, fail };
    // What the rule rests on: Apple's published specification, developers' reports, test uploads.
    enum class Basis { appleSpec, reported, tested };

    std::string id;
    std::string title;
    Status status = Status::pass;
    std::string value;
    std::string expected;
    std::optional<std::string> fix;
    Basis basis = Basis::appleSpec;
    std::optional<std::string> appleSays;

    friend bool operator==(const CheckResult&, const CheckResult&) = default;
};

std::string_view toString(CheckResult::Status status);
std::optional<CheckResult::Status> checkStatusFromString(std::string_view text);
std::string_view toString(CheckResult::Basis basis);
std::optional<CheckResult::Basis> checkBasisFromString(std::string_view text);

struct PreflightReport {
    MediaReport media;
    std::vector<CheckResult> results;
    std::vector<std::string> matchedTargets;  // ids of the targets whose accepted size the video has

    bool passed() const;  // no result failed
    std::vector<CheckResult> failures() const;
    std::vector<CheckResult> warnings() const;
    CheckResult::Status worst() const;  // pass when there are no results

    friend bool operator==(const PreflightReport&, const PreflightReport&) = default;
};

namespace Preflight {

// Checks an inspected movie against the preview rules; never fails.
PreflightReport run(const MediaReport& media);
// Inspects the file and checks it; the inspection's errors pass through unchanged.
PreflightReport check(const std::filesystem::path& file);

}  // namespace Preflight

void to_json(nlohmann::json& j, const CheckResult& r);
void from_json(const nlohmann::json& j, CheckResult& r);
void to_json(nlohmann::json& j, const PreflightReport& r);
void from_json(const nlohmann::json& j, PreflightReport& r);

}  // namespace reelcore

template <>
struct std::hash<reelcore::CheckResult> {
    size_t operator()(const reelcore::CheckResult& r) const noexcept;
};
