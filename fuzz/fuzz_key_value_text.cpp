// Settings files and profiles may be edited by hand or come from someone
// else: any lines must read without failing, and a value written into a
// fresh text reads back as written.

#include "base/KeyValueText.h"
#include "base/TextEncoding.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> memo = SplitLines(text);
    for (const char* key : {"LANG", "IP", "PORT", "MOTOR", "connection", ""}) {
        std::string value;
        if (ReadParameterFromMemo(key, memo, value, true) && !DecimalValue(value))
            std::abort();
    }

    if (text.find_first_of("\r\n") == std::string::npos) {
        std::vector<std::string> fresh;
        SaveParamToMemo(BracketKey("ALIAS"), text, fresh);
        std::string back;
        if (!ReadParameterFromMemo("ALIAS", fresh, back, false) || back != text)
            std::abort();
    }
    return 0;
}
