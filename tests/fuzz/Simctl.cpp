// simctl's runtime and device listings decoded from any text. A listing that is not the
// expected one may be refused only with SimulatorError::unreadableOutput.

#include "FuzzInput.h"
#include "Reelcore/system/SimctlOutput.h"

using namespace reelcore;

namespace {

template <class Decode>
void decode(Decode decodeListing, std::string_view text) {
    try {
        for (const auto& item : decodeListing(text)) (void)std::hash<std::decay_t<decltype(item)>>{}(item);
    } catch (const SimulatorError& error) {
        fuzz::require(error.kind() == SimulatorError::Kind::unreadableOutput, "a bad listing is unreadable output");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    decode(simctl::runtimes, text);
    decode(simctl::bootedDevices, text);
    (void)simctl::messageText(text);
    (void)Simulator::runtimeDisplayName(std::string(text));
    return 0;
}
