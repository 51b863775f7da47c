#include "Reelcore/platform/PropertyList.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>

#include "Reelcore/platform/StringsFile.h"

namespace reelcore::PropertyList {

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
    if (binary)
        plist_from_bin(bytes.data(), uint32_t(bytes.size()), &root);
    else
        plist_from_xml(bytes.data(), uint32_t(bytes.size()), &root);
    Plist owner(root);
    if (!root) throw FormatError(binary ? "not a valid binary property list" : "not a valid XML property list");
    return stringTable(root);
}

}  // namespace reelcore::PropertyList
