// Program files come from disk and from other people: any text must parse
// without failing.

#include "base/Lang.h"
#include "motion/ProgramFile.h"
#include "protocol/CommandCatalogue.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool filled = [] {
        Lang.LoadLangFromRes("EN");
        FillCommandsArray(Lang);
        return true;
    }();
    (void)filled;

    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(data[i]));
        }
    }
    lines.push_back(line);
    ParseProgramLines(lines);
    return 0;
}
