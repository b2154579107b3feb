// A language table is read line by line: any lines must load without failing
// and never grow a table past its highest index.

#include "base/Lang.h"
#include "base/TextEncoding.h"

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> bytes(data, size);
    std::vector<std::string> table;
    ReadLangTable(DecodeTextLines(bytes), LangAddFArrayMaxSize, table);
    if (table.size() > LangAddFArrayMaxSize + 1)
        std::abort();

    // The same bytes as both tables of a language the finder knows.
    TLang lang([bytes](std::string_view) { return std::optional(bytes); });
    lang.LoadLangFromRes("EN");
    (void)lang.GetLangAddF(static_cast<int>(size % 300) - 5);
    (void)lang.GetLangMainForm(static_cast<int>(size % 8) - 2);
    return 0;
}
