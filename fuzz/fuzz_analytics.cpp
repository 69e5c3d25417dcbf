// libFuzzer target for the analytics decoder: any text must decode to a record or to an error,
// and a decoded record must survive its own JSON text unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lumora/Model/LumoraAnalytics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = lumora::LumoraAnalytics::decode(text);
    if (!decoded) {
        if (decoded.error.empty()) __builtin_trap();
        return 0;
    }
    auto json = decoded.record->asJSON();
    if (!json) __builtin_trap();  // decoded text is valid UTF-8, so it must encode
    auto again = lumora::LumoraAnalytics::decode(*json);
    if (!again || *again.record != *decoded.record) __builtin_trap();
    bool ascii = std::all_of(json->begin(), json->end(), [](char c) { return (c & 0x80) == 0; });
    if (decoded.record->asJSON(lumora::LumoraAnalytics::Encoding::ascii).has_value() != ascii) {
        __builtin_trap();
    }
    return 0;
}
