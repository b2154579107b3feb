#pragma once

#include "base/FileAccess.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a text file of the station is stored on disk. A file without a
// byte-order mark is UTF-8 when its bytes are valid UTF-8 beyond plain ASCII
// (a file edited by hand on Linux), else 8-bit Windows-1252 text.
enum class TFileEncoding { Windows1252, Utf8, Utf8Bom, Utf16LeBom, Utf16BeBom };

struct TTextFileContent {
    std::vector<std::string> Lines; // UTF-8, without line ends
    TFileEncoding Encoding = TFileEncoding::Windows1252;
};

// Picks the encoding by the byte-order mark and decodes the lines (split at
// CR LF, LF or a lone CR).
TTextFileContent DecodeTextFile(const std::vector<unsigned char>& bytes);

// The bytes of the lines in `encoding`, with its mark, each line ended by
// CR LF. A character Windows-1252 lacks is written as "?".
std::vector<unsigned char> EncodeTextFile(const std::vector<std::string>& lines,
                                          TFileEncoding encoding);

std::vector<unsigned char> EncodeWindows1252(std::string_view utf8);
std::vector<unsigned char> EncodeUtf16(std::string_view utf8, bool bigEndian);

std::optional<TTextFileContent> ReadTextFile(const std::filesystem::path& path);

// Saved through WriteFileAtomically. Lines that would not read back as they
// are in `encoding` (a character Windows-1252 lacks, Windows-1252 bytes that
// are valid UTF-8 too, a first line that looks like a byte-order mark) are
// written as UTF-8 with a byte-order mark instead, so nothing is lost.
std::error_code WriteTextFile(const std::filesystem::path& path,
                              const std::vector<std::string>& lines, TFileEncoding encoding);

// Removes the temporary files ("<name>.tmp<digits>") that a save killed
// half-way left in `folder`; a file written in the last `olderThan` may belong
// to a save still running in another station and stays.
void RemoveStaleTemporaryFiles(const std::filesystem::path& folder,
                               std::chrono::seconds olderThan = std::chrono::seconds(60));
