#include "Reelcore/model/JsonCoding.h"

#include <cmath>

#include "Reelcore/model/TextUtil.h"

namespace reelcore::JsonCoding {

static std::string decodeReason(DecodeError::Kind kind, const std::vector<std::string>& path,
                                const std::string& description) {
    if (kind == DecodeError::Kind::missingKey || path.empty()) return description;
    return text::join(path, ".") + ": " + description;
}

DecodeError::DecodeError(Kind kind, std::vector<std::string> path, std::string description)
    : std::runtime_error(decodeReason(kind, path, description)),
      kind_(kind),
      path_(std::move(path)),
      description_(std::move(description)) {}

std::string DecodeError::reason() const { return what(); }

DecodeError DecodeError::within(std::string component) const {
    auto path = path_;
    path.insert(path.begin(), std::move(component));
    return DecodeError(kind_, std::move(path), description_);
}

void requireObject(const Json& value) {
    if (!value.is_object())
        throw DecodeError(DecodeError::Kind::wrongType, {}, std::string("expected an object, found ") + value.type_name());
}

const Json* member(const Json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

static DecodeError wrongType(std::string_view key, const char* expected, const Json& found) {
    return DecodeError(DecodeError::Kind::wrongType, {std::string(key)},
                       std::string("expected ") + expected + ", found " + found.type_name());
}

double requiredNumber(const Json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end())
        throw DecodeError(DecodeError::Kind::missingKey, {std::string(key)}, "missing \"" + std::string(key) + "\"");
    if (!it->is_number()) throw wrongType(key, "a number", *it);
    return it->get<double>();
}

std::optional<std::string> optionalString(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw wrongType(key, "a string", *value);
    return value->get<std::string>();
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
    if (!std::isfinite(value)) throw EncodeError("can't write the non-finite number of \"" + std::string(key) + "\" as JSON");
    return value;
}

}  // namespace reelcore::JsonCoding
