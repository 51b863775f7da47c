// The translation loaders on any file: the first byte picks the kind (String Catalog, JSON
// table, a .strings file in a <locale>.lproj folder, or a folder of them), the rest is the
// file. They may refuse it only with StringsError or platform::files::ReadError.

#include "FuzzInput.h"
#include "Reelcore/model/Translations.h"
#include "Reelcore/platform/Files.h"

using namespace reelcore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::filesystem::path url;
    switch (data[0] % 4) {
        case 0: url = fuzz::scratchFile("Previews.xcstrings", bytes); break;
        case 1: url = fuzz::scratchFile("captions.json", bytes); break;
        case 2: url = fuzz::scratchFile("de.lproj/Localizable.strings", bytes); break;
        default:
            fuzz::scratchFile("Strings/de.lproj/Localizable.strings", bytes);
            url = fuzz::scratchFolder() / "Strings";
            break;
    }
    try {
        const CaptionStrings strings = CaptionStrings::load(url);
        for (const auto& locale : strings.locales()) fuzz::require(fuzz::isUtf8(locale), "locales are UTF-8");
    } catch (const StringsError&) {
    } catch (const platform::files::ReadError&) {
    }
    return 0;
}
