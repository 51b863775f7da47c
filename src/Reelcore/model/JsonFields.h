#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// Reading and writing record fields with their types checked: nlohmann's get<> would
// silently turn 42.5 into 42 or a boolean into a number.
namespace reelcore::jsonfield {

// The member `key` of object `j`; json::out_of_range when it is missing.
const nlohmann::json& member(const nlohmann::json& j, std::string_view key);

std::string string(const nlohmann::json& j, std::string_view key);
bool boolean(const nlohmann::json& j, std::string_view key);
double number(const nlohmann::json& j, std::string_view key);  // any JSON number
int64_t integer(const nlohmann::json& j, std::string_view key);  // a whole number only
int64_t integer(const nlohmann::json& j, std::string_view key, int64_t min, int64_t max);

// A finite number for writing; non-finite values are refused (json::type_error) instead of
// becoming null.
nlohmann::json finite(double value);

}  // namespace reelcore::jsonfield
