#pragma once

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
bool FitsWindows1252(std::string_view utf8);
std::vector<unsigned char> EncodeUtf16(std::string_view utf8, bool bigEndian);

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::vector<unsigned char>> ReadFileBytes(const std::filesystem::path& path);
std::optional<TTextFileContent> ReadTextFile(const std::filesystem::path& path);

// Writes a temporary file beside `path` and renames it over `path`, so that a
// failed or interrupted write leaves the old file whole. On failure the
// temporary file is removed and the error is returned. A symbolic link is
// written through: the file it leads to is replaced and the link stays. A file
// that existed keeps its mode and, where the system allows it, its owner.
std::error_code WriteFileAtomically(const std::filesystem::path& path,
                                    const std::vector<unsigned char>& bytes);
// Why a save should not replace what stands at `path` (a symbolic link is
// followed as the save follows it). Nothing standing there is no reason.
enum class TReplaceRefusal {
    None,
    NotRegularFile, // a folder, a FIFO, a device: the save would put a file in its place
    ReadOnly,       // no write permission for the caller, or none at all
    OtherOwner,     // the new file would belong to the caller, not to the file's owner
};
TReplaceRefusal ReplaceRefusal(const std::filesystem::path& path);
std::string_view ReplaceRefusalText(TReplaceRefusal refusal);

// A Windows-1252 file whose lines hold a character that encoding lacks is
// written as UTF-8 with a byte-order mark instead, so nothing is lost.
std::error_code WriteTextFile(const std::filesystem::path& path,
                              const std::vector<std::string>& lines, TFileEncoding encoding);

// Removes the temporary files ("<name>.tmp<digits>") that a save killed
// half-way left in `folder`; a file written in the last `olderThan` may belong
// to a save still running in another station and stays.
void RemoveStaleTemporaryFiles(const std::filesystem::path& folder,
                               std::chrono::seconds olderThan = std::chrono::seconds(60));
