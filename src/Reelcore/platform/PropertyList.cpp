#include "Reelcore/platform/PropertyList.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <plist/plist.h>

#include "Reelcore/platform/StringsFile.h"

namespace reelcore::platform::PropertyList {

namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// XML property lists begin with "<" (after an optional UTF-8 byte-order mark and white space).
bool looksLikeXml(std::string_view bytes) {
    if (startsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '<';
}

// A big-endian unsigned number of `width` bytes at `at`; nothing when it runs past the end.
std::optional<uint64_t> bigEndian(std::string_view bytes, uint64_t at, uint64_t width) {
    if (width == 0 || width > 8 || at > bytes.size() || width > bytes.size() - at) return std::nullopt;
    uint64_t value = 0;
    for (uint64_t i = 0; i < width; ++i) value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

// Whether a text object of a binary property list (ASCII or UTF-16) holds a NUL character.
// libplist ends the whole program (a failed assertion) when it hands out a dictionary key with
// one, so such lists are refused before libplist reads them. Objects that do not fit the
// file are left to libplist to refuse.
bool binaryHoldsNulInText(std::string_view bytes) {
    constexpr size_t trailerSize = 32;
    if (bytes.size() < 8 + trailerSize) return false;
    const uint64_t trailer = bytes.size() - trailerSize;
    const uint64_t offsetSize = uint8_t(bytes[trailer + 6]);
    const auto count = bigEndian(bytes, trailer + 8, 8);
    const auto table = bigEndian(bytes, trailer + 24, 8);
    if (!count || !table || offsetSize == 0 || offsetSize > 8 || *table > trailer ||
        *count > (trailer - *table) / offsetSize)
        return false;
    for (uint64_t i = 0; i < *count; ++i) {
        const auto offset = bigEndian(bytes, *table + i * offsetSize, offsetSize);
        if (!offset || *offset >= trailer) continue;
        const uint8_t marker = uint8_t(bytes[*offset]);
        const unsigned type = marker >> 4;
        if (type != 0x5 && type != 0x6) continue;
        // The length is in the marker, or in an integer object after it when the marker says 0xF.
        uint64_t length = marker & 0x0F;
        uint64_t start = *offset + 1;
        if (length == 0x0F) {
            if (start >= trailer || uint8_t(bytes[start]) >> 4 != 0x1) continue;
            const uint64_t width = uint64_t(1) << (uint8_t(bytes[start]) & 0x0F);
            const auto value = bigEndian(bytes, start + 1, width);
            if (!value) continue;
            length = *value;
            start += 1 + width;
        }
        const uint64_t unit = type == 0x5 ? 1 : 2;
        if (start > trailer || length > (trailer - start) / unit) continue;
        for (uint64_t k = 0; k < length; ++k) {
            const auto character = bigEndian(bytes, start + k * unit, unit);
            if (character && *character == 0) return true;
        }
    }
    return false;
}

std::map<std::string, std::string> stringTable(plist_t root) {
    if (!root || plist_get_node_type(root) != PLIST_DICT) throw FormatError("the property list is not a dictionary");
    std::map<std::string, std::string> table;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(root, &iter);
    std::unique_ptr<void, decltype(&std::free)> iterOwner(iter, &std::free);
    for (;;) {
        char* rawKey = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root, iter, &rawKey, &value);
        std::unique_ptr<char, decltype(&std::free)> key(rawKey, &std::free);
        if (!key || !value) break;
        if (plist_get_node_type(value) != PLIST_STRING)
            throw FormatError("the value of \"" + std::string(key.get()) + "\" is not a text");
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(value, &length);
        table.insert_or_assign(key.get(), text ? std::string(text, size_t(length)) : std::string());
    }
    return table;
}

}  // namespace

std::map<std::string, std::string> stringTable(std::string_view bytes) {
    const bool binary = startsWith(bytes, "bplist");
    if (!binary && !looksLikeXml(bytes)) {
        try {
            return StringsFile::parse(bytes);
        } catch (const StringsFile::ParseError& error) {
            throw FormatError(error.what());
        }
    }
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) throw FormatError("the property list is too large");
    plist_t root = nullptr;
    if (binary && binaryHoldsNulInText(bytes)) throw FormatError("a text in the property list holds a NUL character");
    if (binary)
        plist_from_bin(bytes.data(), uint32_t(bytes.size()), &root);
    else
        plist_from_xml(bytes.data(), uint32_t(bytes.size()), &root);
    Plist owner(root);
    if (!root) throw FormatError(binary ? "not a valid binary property list" : "not a valid XML property list");
    return stringTable(root);
}

}  // namespace reelcore::platform::PropertyList
