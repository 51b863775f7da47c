/*
 * Parses JSON text and reads typed members out of it, throwing a DecodeError that says which value
 * did not fit. The required readers look a member up through requiredMember, where a missing key
 * fails, and the optional ones through member, where missing and null both mean absent; the JSON
 * type is checked before the value is converted. A reader knows only its own key, so an error
 * starts with a short path, and outer levels rethrow it through within, which puts their component
 * in front. For writing, number throws an EncodeError that grows its path the same way.
 */
#include "Reelcore/model/JsonCoding.h"

#include <algorithm>
#include <cmath>

#include "Reelcore/platform/TextUtil.h"

namespace reelcore::JsonCoding {

static std::string decodeReason(DecodeError::Kind kind, const std::vector<std::string>& path,
                                const std::string& description) {
    // The description of a missing key already names it, so the path is left out: "start" missing
    // at captions.0 reads missing "start", while a wrong type there reads captions.0.start:
    // expected a number, found string.
    if (kind == DecodeError::Kind::missingKey || path.empty()) return description;
    return platform::text::join(path, ".") + ": " + description;
}

// The base class is initialised before the members, so decodeReason still sees the whole path and
// description; they are moved from only afterwards.
DecodeError::DecodeError(Kind kind, std::vector<std::string> path, std::string description)
    : std::runtime_error(decodeReason(kind, path, description)),
      kind_(kind),
      path_(std::move(path)),
      description_(std::move(description)) {}

std::string DecodeError::reason() const { return what(); }

DecodeError DecodeError::within(std::string component) const {
    // The text of what() is fixed at construction, so a longer path needs a new error. {"start"}
    // within "0" and then within "captions" becomes captions.0.start.
    auto path = path_;
    path.insert(path.begin(), std::move(component));
    return DecodeError(kind_, std::move(path), description_);
}

EncodeError EncodeError::nonFinite(std::vector<std::string> path) {
    EncodeError error("can't write the non-finite number of \"" + platform::text::join(path, ".") + "\" as JSON");
    error.path_ = std::move(path);
    return error;
}

EncodeError EncodeError::within(std::string component) const {
    // An error without a path keeps its own message; rebuilding it through nonFinite would replace
    // that with one about a non-finite number.
    if (path_.empty()) return *this;
    auto path = path_;
    path.insert(path.begin(), std::move(component));
    return nonFinite(std::move(path));
}

// Line and column (both from 1) of a byte offset.
static std::pair<size_t, size_t> lineAndColumn(std::string_view text, size_t offset) {
    // An offset past the end is held to the end. Columns count bytes: for offset 3 in the text a,
    // newline, b, c, the loop finds the newline at 1, so line is 2, lineStart is 2 and the column
    // is 2.
    offset = std::min(offset, text.size());
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') ++line, lineStart = i + 1;
    return {line, offset - lineStart + 1};
}

Json parse(std::string_view text) {
    // The parser takes a NUL byte for the end of the text; a JSON text holds none (inside a string
    // it is written \u0000), so what follows one would be ignored rather than refused.
    if (const size_t nul = text.find('\0'); nul != text.npos) {
        auto [line, column] = lineAndColumn(text, nul);
        throw DecodeError(DecodeError::Kind::corrupt, {}, fmt::format("invalid JSON at line {}, column {}", line, column));
    }
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& error) {
        auto [line, column] = lineAndColumn(text, error.byte > 0 ? error.byte - 1 : 0);
        throw DecodeError(DecodeError::Kind::corrupt, {}, fmt::format("invalid JSON at line {}, column {}", line, column));
    } catch (const Json::exception& error) {
        // A number too large for a double, for example; the library's text without its "[json.exception…] " tag.
        std::string_view what = error.what();
        if (auto tagEnd = what.find("] "); what.starts_with("[json.exception") && tagEnd != what.npos)
            what.remove_prefix(tagEnd + 2);
        throw DecodeError(DecodeError::Kind::corrupt, {}, "invalid JSON: " + std::string(what));
    }
}

void requireObject(const Json& value) {
    if (!value.is_object())
        throw DecodeError(DecodeError::Kind::wrongType, {}, std::string("expected an object, found ") + value.type_name());
}

const Json* member(const Json& object, std::string_view key) {
    // For a value that is not an object find gives end() as well, so the result is null there too.
    // The pointer leads into object and is good only while object lives unchanged.
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// A string value under the one rule for texts read from files.
static std::string checkedText(std::string_view key, const Json& value) {
    std::string text = value.get<std::string>();
    if (auto problem = platform::text::textProblem(text))
        throw DecodeError(DecodeError::Kind::wrongType, {std::string(key)}, *problem);
    return text;
}

static DecodeError wrongType(std::string_view key, const char* expected, const Json& found) {
    return DecodeError(DecodeError::Kind::wrongType, {std::string(key)},
                       std::string("expected ") + expected + ", found " + found.type_name());
}

std::string stringValue(const Json& value) {
    if (!value.is_string())
        throw DecodeError(DecodeError::Kind::wrongType, {}, std::string("expected a string, found ") + value.type_name());
    if (auto problem = platform::text::textProblem(value.get_ref<const std::string&>()))
        throw DecodeError(DecodeError::Kind::wrongType, {}, *problem);
    return value.get<std::string>();
}

const Json& requiredMember(const Json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end())
        throw DecodeError(DecodeError::Kind::missingKey, {std::string(key)}, "missing \"" + std::string(key) + "\"");
    return *it;
}

double requiredNumber(const Json& object, std::string_view key) {
    const Json& value = requiredMember(object, key);
    if (!value.is_number()) throw wrongType(key, "a number", value);
    return value.get<double>();
}

std::string requiredString(const Json& object, std::string_view key) {
    const Json& value = requiredMember(object, key);
    if (!value.is_string()) throw wrongType(key, "a string", value);
    return checkedText(key, value);
}

const Json& requiredArray(const Json& object, std::string_view key) {
    const Json& value = requiredMember(object, key);
    if (!value.is_array()) throw wrongType(key, "a list", value);
    return value;
}

const Json& requiredObject(const Json& object, std::string_view key) {
    const Json& value = requiredMember(object, key);
    if (!value.is_object()) throw wrongType(key, "an object", value);
    return value;
}

bool requiredBool(const Json& object, std::string_view key) {
    const Json& value = requiredMember(object, key);
    if (!value.is_boolean()) throw wrongType(key, "a boolean", value);
    return value.get<bool>();
}

int64_t requiredInteger(const Json& object, std::string_view key, int64_t min, int64_t max) {
    const Json& value = requiredMember(object, key);
    // Stays empty for a number that is not whole or does not fit, which the range check reports as
    // corrupt; a value that is no number is a wrongType.
    std::optional<int64_t> whole;
    // Unsigned is asked first because is_number_integer is also true for unsigned values, and
    // reading one above INT64_MAX as int64_t would change its value.
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() <= uint64_t(INT64_MAX)) whole = int64_t(value.get<uint64_t>());
    } else if (value.is_number_integer()) {
        whole = value.get<int64_t>();
    } else if (value.is_number_float()) {
        // 42.0 is the number 42; 42.5 and numbers beyond 64 bits are not whole numbers here.
        const double v = value.get<double>();
        // The upper bound is strict: 2^63 is one more than INT64_MAX and converting it would be
        // undefined, while -2^63 is exactly INT64_MIN and fits.
        if (std::isfinite(v) && v == std::trunc(v) && v >= -0x1p63 && v < 0x1p63) whole = int64_t(v);
    } else {
        throw wrongType(key, "a whole number", value);
    }
    if (!whole || *whole < min || *whole > max)
        throw DecodeError(DecodeError::Kind::corrupt, {std::string(key)},
                          min == INT64_MIN && max == INT64_MAX
                              ? "expected a whole number"
                              : fmt::format("expected a whole number from {} to {}", min, max));
    return *whole;
}

std::optional<double> optionalNumber(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_number()) throw wrongType(key, "a number", *value);
    return value->get<double>();
}

std::optional<bool> optionalBool(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) throw wrongType(key, "a boolean", *value);
    return value->get<bool>();
}

std::optional<std::string> optionalString(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw wrongType(key, "a string", *value);
    return checkedText(key, *value);
}

std::optional<std::map<std::string, std::string>> optionalStringMap(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_object()) throw wrongType(key, "an object", *value);
    std::map<std::string, std::string> result;
    for (const auto& [name, item] : value->items()) {
        // The inner name comes first and within puts the map's key in front, as in tags.title:
        // expected a string, found number. A null item fails here, although a null map counts as
        // absent.
        if (!item.is_string()) throw wrongType(name, "a string", item).within(std::string(key));
        try {
            result.emplace(name, checkedText(name, item));
        } catch (const DecodeError& error) {
            throw error.within(std::string(key));
        }
    }
    return result;
}

std::optional<Uuid> optionalUuid(const Json& object, std::string_view key) {
    auto text = optionalString(object, key);
    if (!text) return std::nullopt;
    auto uuid = Uuid::parse(*text);
    if (!uuid)
        throw DecodeError(DecodeError::Kind::corrupt, {std::string(key)}, "\"" + *text + "\" is not a valid UUID");
    return uuid;
}

Json number(double value, std::string_view key) {
    // The path starts with the field's own key; encodeList puts the element's position and the
    // list's key in front of it.
    if (!std::isfinite(value)) throw EncodeError::nonFinite({std::string(key)});
    return value;
}

}  // namespace reelcore::JsonCoding
