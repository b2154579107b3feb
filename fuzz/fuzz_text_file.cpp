// Text files are read in whatever encoding their byte-order mark (or its
// absence) says: any bytes must decode, every line end (CR LF, LF, a lone CR)
// must end a line, and what was decoded must survive a save in each encoding
// with a mark.

#include "base/TextFile.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    const TTextFileContent content = DecodeTextFile(bytes);
    for (const std::string& line : content.Lines)
        if (line.find_first_of("\r\n") != std::string::npos)
            std::abort();
    for (TFileEncoding encoding :
         {TFileEncoding::Utf8Bom, TFileEncoding::Utf16LeBom, TFileEncoding::Utf16BeBom}) {
        const TTextFileContent again = DecodeTextFile(EncodeTextFile(content.Lines, encoding));
        if (again.Lines != content.Lines || again.Encoding != encoding)
            std::abort();
    }
    return 0;
}
