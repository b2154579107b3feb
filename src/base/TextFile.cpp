#include "base/TextFile.h"

#include "base/TextEncoding.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr std::array<char16_t, 32> Windows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t Replacement = 0xFFFD;

// The code points of a UTF-8 text; a malformed byte gives U+FFFD.
std::vector<char32_t> CodePoints(std::string_view text) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
        }
        bool ok = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (next & 0x3F);
        }
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(Replacement);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

std::optional<unsigned char> Windows1252Byte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<unsigned char>(cp);
    for (std::size_t k = 0; k < Windows1252High.size(); ++k)
        if (Windows1252High[k] == cp)
            return static_cast<unsigned char>(0x80 + k);
    return std::nullopt;
}

bool IsPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The file a save replaces: a symbolic link is followed to its end, so the
// link itself stays and the file it names gets the new text. A loop of links
// ends after as many hops as the system would follow.
std::filesystem::path SaveTarget(const std::filesystem::path& path) {
    std::filesystem::path target = path;
    std::error_code error;
    for (int hop = 0; hop < 40 && std::filesystem::is_symlink(target, error); ++hop) {
        const std::filesystem::path next = std::filesystem::read_symlink(target, error);
        if (error)
            break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

#ifndef _WIN32
// Gives the new file the mode and owner of the one it replaces. A change of
// owner needs rights the operator may lack; the save goes on without it.
void KeepModeAndOwner(int descriptor, const struct stat& old) {
    int result = ::fchown(descriptor, old.st_uid, old.st_gid);
    if (result != 0)
        result = ::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid);
    // After the owner: a change of owner may clear the set-id bits.
    result = ::fchmod(descriptor, old.st_mode & 07777);
    static_cast<void>(result);
}
#endif

} // namespace

TTextFileContent DecodeTextFile(const std::vector<unsigned char>& bytes) {
    const std::span<const unsigned char> all(bytes);
    TTextFileContent content;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        content.Encoding = TFileEncoding::Utf8Bom;
        content.Lines = DecodeTextLines(all);
    } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        content.Encoding = TFileEncoding::Utf16LeBom;
        content.Lines = SplitLines(DecodeUtf16Le(all.subspan(2)));
    } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        content.Encoding = TFileEncoding::Utf16BeBom;
        content.Lines = SplitLines(DecodeUtf16Be(all.subspan(2)));
    } else if (const std::string_view asText(reinterpret_cast<const char*>(bytes.data()),
                                             bytes.size());
               IsValidUtf8(asText) && !IsPlainAscii(asText)) {
        content.Encoding = TFileEncoding::Utf8;
        content.Lines = SplitLines(asText);
    } else {
        content.Encoding = TFileEncoding::Windows1252;
        content.Lines = SplitLines(DecodeWindows1252(all));
    }
    return content;
}

std::vector<unsigned char> EncodeWindows1252(std::string_view utf8) {
    std::vector<unsigned char> out;
    for (const char32_t cp : CodePoints(utf8))
        out.push_back(Windows1252Byte(cp).value_or('?'));
    return out;
}

bool FitsWindows1252(std::string_view utf8) {
    for (const char32_t cp : CodePoints(utf8))
        if (!Windows1252Byte(cp))
            return false;
    return true;
}

std::vector<unsigned char> EncodeUtf16(std::string_view utf8, bool bigEndian) {
    std::vector<unsigned char> out;
    auto unit = [&out, bigEndian](char32_t u) {
        const auto hi = static_cast<unsigned char>((u >> 8) & 0xFF);
        const auto lo = static_cast<unsigned char>(u & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    };
    for (const char32_t cp : CodePoints(utf8)) {
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

std::vector<unsigned char> EncodeTextFile(const std::vector<std::string>& lines,
                                          TFileEncoding encoding) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    std::vector<unsigned char> out;
    switch (encoding) {
    case TFileEncoding::Windows1252:
        return EncodeWindows1252(text);
    case TFileEncoding::Utf8:
        return {text.begin(), text.end()};
    case TFileEncoding::Utf8Bom:
        out = {0xEF, 0xBB, 0xBF};
        out.insert(out.end(), text.begin(), text.end());
        return out;
    case TFileEncoding::Utf16LeBom: {
        out = {0xFF, 0xFE};
        const auto body = EncodeUtf16(text, false);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    case TFileEncoding::Utf16BeBom: {
        out = {0xFE, 0xFF};
        const auto body = EncodeUtf16(text, true);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    }
    return out;
}

std::optional<std::vector<unsigned char>> ReadFileBytes(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

std::optional<TTextFileContent> ReadTextFile(const std::filesystem::path& path) {
    const auto bytes = ReadFileBytes(path);
    if (!bytes)
        return std::nullopt;
    return DecodeTextFile(*bytes);
}

std::error_code WriteFileAtomically(const std::filesystem::path& linkOrPath,
                                    const std::vector<unsigned char>& bytes) {
    const std::filesystem::path path = SaveTarget(linkOrPath);
    if (std::error_code error; std::filesystem::is_symlink(path, error))
        return {ELOOP, std::generic_category()};
#ifndef _WIN32
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
#endif
    std::random_device entropy;
    std::filesystem::path temp = path;
    temp += ".tmp" + std::to_string(entropy() % 1000000000U);

    std::error_code error;
    {
        std::FILE* file = std::fopen(temp.string().c_str(), "wbx");
        if (!file)
            return {errno ? errno : EIO, std::generic_category()};
#ifndef _WIN32
        if (existed)
            KeepModeAndOwner(fileno(file), old);
#endif
        bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        ok = std::fflush(file) == 0 && ok;
#ifdef _WIN32
        ok = ok && _commit(_fileno(file)) == 0;
#else
        ok = ok && ::fsync(fileno(file)) == 0;
#endif
        const int savedErrno = errno;
        ok = std::fclose(file) == 0 && ok;
        if (!ok) {
            std::filesystem::remove(temp, error);
            return {savedErrno ? savedErrno : EIO, std::generic_category()};
        }
    }
    std::filesystem::rename(temp, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
    }
    return error;
}

TReplaceRefusal ReplaceRefusal(const std::filesystem::path& linkOrPath) {
    const std::filesystem::path path = SaveTarget(linkOrPath);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        return TReplaceRefusal::None; // what cannot be seen, the save reports
    if (!std::filesystem::is_regular_file(status))
        return TReplaceRefusal::NotRegularFile;
    using std::filesystem::perms;
    // A file without any write permission is read-only even to the super-user.
    if ((status.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) ==
        perms::none)
        return TReplaceRefusal::ReadOnly;
#ifndef _WIN32
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return TReplaceRefusal::ReadOnly;
    // Only the super-user can give the new file the old one's owner.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && old.st_uid != ::geteuid() && ::geteuid() != 0)
        return TReplaceRefusal::OtherOwner;
#endif
    return TReplaceRefusal::None;
}

std::string_view ReplaceRefusalText(TReplaceRefusal refusal) {
    switch (refusal) {
    case TReplaceRefusal::None:
        return {};
    case TReplaceRefusal::NotRegularFile:
        return "not a regular file";
    case TReplaceRefusal::ReadOnly:
        return "the file is read-only";
    case TReplaceRefusal::OtherOwner:
        return "the file belongs to another user";
    }
    return {};
}

std::error_code WriteTextFile(const std::filesystem::path& path,
                              const std::vector<std::string>& lines, TFileEncoding encoding) {
    // An alias in another script would come back as "?": such a file is
    // written with a byte-order mark, which every reader of the station detects.
    if (encoding == TFileEncoding::Windows1252 &&
        !std::all_of(lines.begin(), lines.end(),
                     [](const std::string& line) { return FitsWindows1252(line); }))
        encoding = TFileEncoding::Utf8Bom;
    return WriteFileAtomically(path, EncodeTextFile(lines, encoding));
}

void RemoveStaleTemporaryFiles(const std::filesystem::path& folder,
                               std::chrono::seconds olderThan) {
    const auto now = std::filesystem::file_time_type::clock::now();
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::size_t mark = name.rfind(".tmp");
        if (mark == std::string::npos || mark == 0 || mark + 4 == name.size() ||
            name.find_first_not_of("0123456789", mark + 4) != std::string::npos)
            continue;
        std::error_code ignored;
        if (!it->is_regular_file(ignored))
            continue;
        const auto written = it->last_write_time(ignored);
        if (!ignored && now - written >= olderThan)
            std::filesystem::remove(it->path(), ignored);
    }
}
