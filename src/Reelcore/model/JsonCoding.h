#pragma once

#include <cstdint>
#include <map>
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

// A value that cannot be written as JSON: a non-finite number, named by the path of its field
// ("captions.0.start"), or text that is not UTF-8.
class EncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // The non-finite number at `path`, outermost key first.
    static EncodeError nonFinite(std::vector<std::string> path);

    // The path of the failing field; empty when the failure has none.
    const std::vector<std::string>& path() const { return path_; }
    // The same failure seen from one level further out.
    EncodeError within(std::string component) const;

private:
    std::vector<std::string> path_;
};

// A whole JSON document. Malformed text fails as corrupt data of the document itself, with the
// line and column where it goes wrong.
Json parse(std::string_view text);

// Fails unless `value` is a JSON object.
void requireObject(const Json& value);

// A member of an object; absent and null both count as absent.
const Json* member(const Json& object, std::string_view key);

// A value that must be a string, such as a list element; a failure has an empty path.
std::string stringValue(const Json& value);

// A member that must be there; null counts as present (and fails the type check that follows).
const Json& requiredMember(const Json& object, std::string_view key);

// Required members may not be null; optional ones are absent when missing or null.
double requiredNumber(const Json& object, std::string_view key);
std::string requiredString(const Json& object, std::string_view key);
bool requiredBool(const Json& object, std::string_view key);
// A member that must be an array, or an object.
const Json& requiredArray(const Json& object, std::string_view key);
const Json& requiredObject(const Json& object, std::string_view key);
// A number with a whole value (42, or 42.0) that fits 64 bits, and lies in min … max.
int64_t requiredInteger(const Json& object, std::string_view key, int64_t min = INT64_MIN, int64_t max = INT64_MAX);
std::optional<double> optionalNumber(const Json& object, std::string_view key);
std::optional<bool> optionalBool(const Json& object, std::string_view key);
std::optional<std::string> optionalString(const Json& object, std::string_view key);
// An absent UUID is nullopt; a malformed one fails.
std::optional<Uuid> optionalUuid(const Json& object, std::string_view key);
// An object whose values are all strings.
std::optional<std::map<std::string, std::string>> optionalStringMap(const Json& object, std::string_view key);

// A text member naming one case of an enumeration; a text that `parse` does not know fails.
template <class Enum>
std::optional<Enum> optionalEnum(const Json& object, std::string_view key, std::optional<Enum> (*parse)(std::string_view)) {
    auto text = optionalString(object, key);
    if (!text) return std::nullopt;
    if (auto value = parse(*text)) return *value;
    throw DecodeError(DecodeError::Kind::corrupt, {std::string(key)}, "unknown " + std::string(key) + " \"" + *text + "\"");
}

// The member `key` read by its type's from_json; a failure inside it carries the key in its path.
template <class T>
T requiredValue(const Json& object, std::string_view key) {
    const Json& value = requiredMember(object, key);
    try {
        return value.get<T>();
    } catch (const DecodeError& error) {
        throw error.within(std::string(key));
    }
}

// As `requiredValue`; absent (or null) is nullopt.
template <class T>
std::optional<T> optionalValue(const Json& object, std::string_view key) {
    if (!member(object, key)) return std::nullopt;
    return requiredValue<T>(object, key);
}

// As `optionalEnum`, the member required.
template <class Enum>
Enum requiredEnum(const Json& object, std::string_view key, std::optional<Enum> (*parse)(std::string_view)) {
    requiredString(object, key);
    return *optionalEnum(object, key, parse);
}

// Decodes every element of the list member `key` with `decode`; a failure inside an element
// carries the key and the element's position in its path. Absent (or null) is nullopt.
template <class T, class Decode>
std::optional<std::vector<T>> optionalList(const Json& object, std::string_view key, Decode decode) {
    const Json* items = member(object, key);
    if (!items) return std::nullopt;
    std::vector<T> result;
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

// As `optionalList`, the member required.
template <class T, class Decode>
std::vector<T> requiredList(const Json& object, std::string_view key, Decode decode) {
    requiredMember(object, key);
    return optionalList<T>(object, key, decode).value_or(std::vector<T>{});
}

// As `optionalList`, with absent read as no elements.
template <class T, class Decode>
std::vector<T> list(const Json& object, std::string_view key, Decode decode) {
    return optionalList<T>(object, key, decode).value_or(std::vector<T>{});
}

// `value` as a JSON number; a NaN or infinity fails instead of turning into null.
Json number(double value, std::string_view key);

// Encodes every element with `encode`; a failure inside an element carries the key and the
// element's position in its path.
template <class T, class Encode>
Json encodeList(const std::vector<T>& items, std::string_view key, Encode encode) {
    auto result = Json::array();
    for (size_t i = 0; i < items.size(); ++i) {
        try {
            result.push_back(encode(items[i]));
        } catch (const EncodeError& error) {
            throw error.within(fmt::format("{}", i)).within(std::string(key));
        }
    }
    return result;
}

}  // namespace reelcore::JsonCoding
