/*
 * Reads single members of a JSON object with their types checked, throwing the library's own
 * exceptions: out_of_range for a missing key, type_error for a wrong type or range. The readers
 * fetch their value through member, and the ranged integer builds on the plain one.
 */
#include "Reelcore/model/JsonFields.h"

#include <cmath>

namespace reelcore::jsonfield {

namespace {
[[noreturn]] void wrongType(const nlohmann::json& j, std::string_view key, std::string_view expected) {
    throw nlohmann::json::type_error::create(302, "\"" + std::string(key) + "\" must be " + std::string(expected), &j);
}
}  // namespace

const nlohmann::json& member(const nlohmann::json& j, std::string_view key) {
    // Checked first, because find on a value that is not an object would make the key look merely
    // missing.
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "expected an object", &j);
    auto it = j.find(key);
    if (it == j.end()) throw nlohmann::json::out_of_range::create(403, "key \"" + std::string(key) + "\" not found", &j);
    return *it;
}

std::string string(const nlohmann::json& j, std::string_view key) {
    const auto& v = member(j, key);
    if (!v.is_string()) wrongType(j, key, "a string");
    return v.get<std::string>();
}

bool boolean(const nlohmann::json& j, std::string_view key) {
    const auto& v = member(j, key);
    if (!v.is_boolean()) wrongType(j, key, "a boolean");
    return v.get<bool>();
}

double number(const nlohmann::json& j, std::string_view key) {
    const auto& v = member(j, key);
    if (!v.is_number()) wrongType(j, key, "a number");
    return v.get<double>();
}

int64_t integer(const nlohmann::json& j, std::string_view key) {
    const auto& v = member(j, key);
    if (v.is_number_unsigned()) {
        // Above INT64_MAX the conversion below would change the value, so it is refused.
        if (v.get<uint64_t>() > uint64_t(INT64_MAX)) wrongType(j, key, "a whole number in range");
        return int64_t(v.get<uint64_t>());
    }
    // A float is refused even when its value is whole, so 42.0 fails here while 42 passes.
    if (!v.is_number_integer()) wrongType(j, key, "a whole number");
    return v.get<int64_t>();
}

int64_t integer(const nlohmann::json& j, std::string_view key, int64_t min, int64_t max) {
    int64_t v = integer(j, key);
    if (v < min || v > max) wrongType(j, key, "a whole number from " + std::to_string(min) + " to " + std::to_string(max));
    return v;
}

nlohmann::json finite(double value) {
    if (!std::isfinite(value)) throw nlohmann::json::type_error::create(302, "number is not finite", nullptr);
    return value;
}

}  // namespace reelcore::jsonfield
