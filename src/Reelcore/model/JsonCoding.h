#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Reelcore/platform/Uuid.h"

// Reading and writing the system's records as JSON: typed member readers that report where a
// document fails, and a guard that keeps non-finite numbers out of written JSON.
namespace reelcore::JsonCoding {

using Json = nlohmann::json;

// A JSON document whose shape does not match the record read from it.
class DecodeError : public std::runtime_error {
public:
    enum class Kind { missingKey, wrongType, corrupt };

    DecodeError(Kind kind, std::vector<std::string> path, std::string description);

    Kind kind() const { return kind_; }
    // Keys and list positions leading to the failing value, outermost first.
    const std::vector<std::string>& path() const { return path_; }
    const std::string& description() const { return description_; }
    // `missing "key"` for a missing key; otherwise the path joined with "." and ": " before the
    // description, or only the description for the document itself.
    std::string reason() const;
    // The same failure seen from one level further out.
    DecodeError within(std::string component) const;

private:
    Kind kind_;
    std::vector<std::string> path_;
    std::string description_;
};

// A value that cannot be written as JSON (a non-finite number).
class EncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fails unless `value` is a JSON object.
void requireObject(const Json& value);

// A member of an object; absent and null both count as absent.
const Json* member(const Json& object, std::string_view key);

double requiredNumber(const Json& object, std::string_view key);
std::optional<std::string> optionalString(const Json& object, std::string_view key);
// An absent UUID is nullopt; a malformed one fails.
std::optional<Uuid> optionalUuid(const Json& object, std::string_view key);

// Decodes every element of the list member `key` (absent: none) with `decode`; a failure inside
// an element carries the key and the element's position in its path.
template <class T, class Decode>
std::vector<T> list(const Json& object, std::string_view key, Decode decode) {
    std::vector<T> result;
    const Json* items = member(object, key);
    if (!items) return result;
    try {
        if (!items->is_array())
            throw DecodeError(DecodeError::Kind::wrongType, {},
                              std::string("expected a list, found ") + items->type_name());
        result.reserve(items->size());
        for (size_t i = 0; i < items->size(); ++i) {
            try {
                result.push_back(decode((*items)[i]));
            } catch (const DecodeError& error) {
                throw error.within(fmt::format("{}", i));
            }
        }
    } catch (const DecodeError& error) {
        throw error.within(std::string(key));
    }
    return result;
}

// `value` as a JSON number; a NaN or infinity fails instead of turning into null.
Json number(double value, std::string_view key);

}  // namespace reelcore::JsonCoding
