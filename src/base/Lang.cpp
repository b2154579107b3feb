/*
 * Loads the texts of a language from resources into two indexed tables and hands them out by
 * number. TLang asks its finder for the bytes, DecodeTextLines makes lines of them, and
 * ReadLangTable files each "{number}text" line under its number. Loading holds FLock exclusively
 * while the getters share it, and they return copies, so a text already fetched survives a later
 * load.
 */
#include "base/Lang.h"

#include "base/Resources.h"
#include "base/TextEncoding.h"

#include <mutex>
#include <utility>

TLang Lang;

namespace {

std::optional<std::span<const unsigned char>> FindProgramResource(std::string_view name) {
    return FindEmbeddedResource(name);
}

// An index outside the table, negative ones included, gives an empty string. Both callers hold
// FLock during the copy.
std::string Lookup(const std::vector<std::string>& table, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= table.size())
        return {};
    return table[static_cast<std::size_t>(index)];
}

// Loads one table resource; false when it does not exist.
bool LoadTable(const TLangResourceFinder& finder, const std::string& name, int maxIndex,
               std::vector<std::string>& table) {
    const auto bytes = finder(name);
    if (!bytes)
        return false;
    ReadLangTable(DecodeTextLines(*bytes), maxIndex, table);
    return true;
}

} // namespace

// The table is not cleared first: an index the lines do not name keeps its earlier text, and a
// repeated index takes the later line.
void ReadLangTable(const std::vector<std::string>& lines, int maxIndex,
                   std::vector<std::string>& table) {
    for (const std::string& line : lines) {
        if (line.empty() || line.front() != '{')
            continue;
        const std::size_t close = line.find('}');
        // Without a "}" the whole line is searched for digits and the entry becomes empty: "{12"
        // stores an empty text at 12.
        const std::size_t digitsEnd = close == std::string::npos ? line.size() : close;
        bool anyDigit = false;
        long long number = 0;
        for (std::size_t i = 1; i < digitsEnd; ++i) {
            const char c = line[i];
            if (c < '0' || c > '9')
                continue; // other characters before the "}" are skipped
            anyDigit = true;
            // Saturate just above the limit: a longer number is out of range all the same.
            if (number <= maxIndex)
                number = number * 10 + (c - '0');
        }
        // A line without a usable number ends the reading altogether, not just that line; entries
        // stored before it stay.
        if (!anyDigit || number > maxIndex)
            return;
        const auto index = static_cast<std::size_t>(number);
        // Indexes may come in any order or with gaps; skipped ones become empty strings.
        if (table.size() < index + 1)
            table.resize(index + 1);
        table[index] = close == std::string::npos ? std::string() : line.substr(close + 1);
    }
}

std::vector<std::string> ReadLangsList() {
    return ReadLangsList(FindProgramResource);
}

std::vector<std::string> ReadLangsList(const TLangResourceFinder& finder) {
    const auto bytes = finder("LANGS");
    if (!bytes)
        return {};
    return DecodeTextLines(*bytes);
}

TLang::TLang() : FFinder(FindProgramResource) {}

TLang::TLang(TLangResourceFinder finder) : FFinder(std::move(finder)) {}

// If the first table is missing, both stay untouched; if only the second is, the result is false
// although the first has already been read in.
bool TLang::LoadLangFromRes(std::string_view language) {
    const std::string name(language);
    std::unique_lock lock(FLock);
    if (!LoadTable(FFinder, name + "_LANG_F1", LangMainFormArrayMaxSize, FLangMainForm))
        return false;
    return LoadTable(FFinder, name + "_LANG_ADDF", LangAddFArrayMaxSize, FLangAddF);
}

std::string TLang::GetLangMainForm(int index) const {
    std::shared_lock lock(FLock);
    return Lookup(FLangMainForm, index);
}

std::string TLang::GetLangAddF(int index) const {
    std::shared_lock lock(FLock);
    return Lookup(FLangAddF, index);
}

std::size_t TLang::LangMainFormCount() const {
    std::shared_lock lock(FLock);
    return FLangMainForm.size();
}

std::size_t TLang::LangAddFCount() const {
    std::shared_lock lock(FLock);
    return FLangAddF.size();
}
