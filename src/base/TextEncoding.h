#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Turns the bytes of a text file or resource into UTF-8, the form every string of the core
// takes. Malformed input never fails: what cannot be decoded becomes U+FFFD.

enum class TTextEncoding { Ansi, Utf8, Utf16Le, Utf16Be };

struct TTextEncodingInfo {
    TTextEncoding encoding = TTextEncoding::Ansi;
    std::size_t bomSize = 0; // bytes of the byte-order mark at the start, 0 when there is none
};

// Reads the byte-order mark. Without one the text is taken as UTF-8 when it is valid UTF-8,
// else as 8-bit Windows-1252 text.
TTextEncodingInfo DetectTextEncoding(std::span<const unsigned char> bytes);

// Decode without looking for a byte-order mark; a trailing odd byte and unpaired surrogates
// become U+FFFD.
std::string DecodeUtf16Le(std::span<const unsigned char> bytes);
std::string DecodeUtf16Be(std::span<const unsigned char> bytes);
std::string DecodeWindows1252(std::span<const unsigned char> bytes);

// The whole text, byte-order mark removed, as UTF-8.
std::string DecodeText(std::span<const unsigned char> bytes);

// Splits at CR LF, LF or a lone CR; a line end at the very end does not start
// another line.
std::vector<std::string> SplitLines(std::string_view text);

// DecodeText followed by SplitLines.
std::vector<std::string> DecodeTextLines(std::span<const unsigned char> bytes);

bool IsValidUtf8(std::string_view text);
void AppendUtf8(std::string& out, char32_t codePoint);
