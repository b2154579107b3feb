/*
 * Turns a password into one line of printable text and back, with one implementation for Windows
 * and another for other systems, chosen at compile time. Protecting makes binary data, encodes it
 * as base64 and puts the prefix in front; unprotecting takes the same steps backwards and names
 * the step that failed. Outside Windows both directions share a key file in the key folder:
 * protecting may create it, unprotecting only reads it. The protector keeps just the folder path,
 * so the key is not held between calls.
 */
#include "base/PasswordProtector.h"

#include <array>
#include <cstdlib>
#include <new>

#ifdef _WIN32
// windows.h first: wincrypt.h needs its types.
#include <windows.h>

#include <dpapi.h>
#include <wincrypt.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32

// The alphabet with + and / and = padding that protected values have always
// used, on one line.
constexpr DWORD Base64Flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;

// A description of the protected value, stored inside it by the API.
constexpr const wchar_t* BlobDescription = L"xqj-program";

#else

// The alphabet with + and / and = padding that protected values have always used.
constexpr int Base64Variant = sodium_base64_VARIANT_ORIGINAL;

constexpr const char* KeyFileName = "password.key";

// Succeeds only when the file holds exactly as many bytes as the key. On false the array may be
// partly overwritten and must not be used.
bool ReadKey(const std::filesystem::path& file,
             std::array<unsigned char, crypto_secretbox_KEYBYTES>& key) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t got = 0;
    bool ok = true;
    // A read may give fewer bytes than asked for, so the loop goes on at offset `got` until the
    // key is full. An interruption by a signal is retried.
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the file ended before the key was full, a negative result is a real error.
        if (n <= 0) {
            ok = false;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // Tries one byte past the key: 0 means the file ends exactly there, 1 means it is longer.
    unsigned char extra = 0;
    ssize_t more = 0;
    do
        more = ::read(fd, &extra, 1);
    while (more < 0 && errno == EINTR);
    ::close(fd);
    return ok && more == 0; // a key file of another length is not ours
}

// Makes the key unless it exists; the first of two racing processes wins and
// the other reads its key.
bool MakeKey(const std::filesystem::path& folder,
             std::array<unsigned char, crypto_secretbox_KEYBYTES>& key) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return false;
    // Done on every call, so a folder that already existed with wider access is narrowed too.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    const std::filesystem::path file = folder / KeyFileName;
    // The usual way out once a key exists. Making another one instead would leave all earlier
    // values impossible to open.
    if (ReadKey(file, key))
        return true;
    if (std::filesystem::exists(file, error))
        return false; // a damaged key stays for the user to look at

    // The key is written in full under a random temporary name and only then gets its final name,
    // so no other process finds a half-written key file there.
    crypto_secretbox_keygen(key.data());
    std::filesystem::path temp = file;
    temp += ".tmp" + std::to_string(randombytes_uniform(1000000000U));
    // O_EXCL refuses a name already taken, so two processes cannot write into one temporary file.
    // Giving the mode at creation leaves no moment with wider access.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t put = 0;
    bool ok = true;
    while (put < key.size()) {
        const ssize_t n = ::write(fd, key.data() + put, key.size() - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        put += static_cast<std::size_t>(n);
    }
    // The calls stand before `&& ok` so that they run even after a failed write. Flushing comes
    // before the link, so the final name appears only once the bytes are stored.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // Unlike a rename, a link fails when the name exists, so the loser of a race cannot replace a
    // key the winner may already have used. The temporary name goes in either case; the data stays
    // reachable by the final one.
    const bool linked = ok && ::link(temp.c_str(), file.c_str()) == 0;
    ::unlink(temp.c_str());
    if (linked)
        return true;
    // Overwrites the key generated above with the winner's, since a value protected under the
    // discarded key could never be opened. If nobody made a file, this read fails and so does the
    // call.
    return ReadKey(file, key);
}

#endif

} // namespace

#ifdef _WIN32

std::string Base64Encode(std::string_view bytes) {
    if (bytes.empty())
        return {}; // what the system makes of no bytes is not written down
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    const auto size = static_cast<DWORD>(bytes.size());
    // Only memory can run out here: the arguments are always valid.
    DWORD length = 0; // with the terminating NUL
    // Without a buffer the call only reports the space needed. Three bytes give a length of 5 here
    // and 4 after the second call.
    if (!CryptBinaryToStringA(data, size, Base64Flags, nullptr, &length))
        throw std::bad_alloc();
    std::string out(length, '\0');
    // Now without the NUL.
    if (!CryptBinaryToStringA(data, size, Base64Flags, out.data(), &length))
        throw std::bad_alloc();
    out.resize(length);
    return out;
}

// Takes only text that Base64Encode would write itself: "QQ" may decode to "A", but that encodes
// to "QQ==", so it is refused.
std::optional<std::string> Base64Decode(std::string_view text) {
    if (text.empty())
        return std::string(); // a length of 0 would make the system look for a NUL
    const auto length = static_cast<DWORD>(text.size());
    DWORD size = 0;
    // Measures first; in the second call `size` goes in as the room available and comes out as the
    // bytes written.
    if (!CryptStringToBinaryA(text.data(), length, CRYPT_STRING_BASE64, nullptr, &size, nullptr,
                              nullptr))
        return std::nullopt;
    std::string out(size, '\0');
    if (!CryptStringToBinaryA(text.data(), length, CRYPT_STRING_BASE64,
                              reinterpret_cast<BYTE*>(out.data()), &size, nullptr, nullptr))
        return std::nullopt;
    out.resize(size);
    // The system's decoder lets line breaks, spaces, missing padding and
    // text after the padding pass: only what the encoder writes is taken, as
    // on Linux.
    if (Base64Encode(out) != text)
        return std::nullopt;
    return out;
}

#else

std::string Base64Encode(std::string_view bytes) {
    // The length asked for includes the NUL: one byte needs 5 characters here and leaves 4 in the
    // result.
    std::string out(sodium_base64_encoded_len(bytes.size(), Base64Variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), Base64Variant);
    out.pop_back(); // the terminating NUL
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    // Four characters carry at most three bytes, so this is always room enough; padding makes the
    // real size smaller, hence the resize below.
    std::string out(text.size() / 4 * 3, '\0');
    std::size_t size = 0;
    // No characters to ignore are named and no end pointer is passed, so a line break or text
    // after the padding makes the decoding fail.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &size, nullptr, Base64Variant) != 0)
        return std::nullopt;
    out.resize(size);
    return out;
}

#endif

std::string_view UnprotectFailureText(TUnprotectFailure failure) {
    switch (failure) {
    case TUnprotectFailure::None:
        return {};
    case TUnprotectFailure::Damaged:
        return "the stored value is damaged";
    case TUnprotectFailure::NoKey:
        return "this user's password key is missing or unreadable";
    case TUnprotectFailure::WrongKey:
        return "it was saved by another user or machine, or under a password key since replaced";
    }
    // Reached only by a value outside the enumeration.
    return {};
}

TPasswordProtector::TPasswordProtector(std::filesystem::path keyFolder)
    : FKeyFolder(std::move(keyFolder)) {}

std::filesystem::path TPasswordProtector::DefaultKeyFolder() {
#ifdef _WIN32
    return {}; // the data-protection API keeps the key
#else
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative value is passed over, because the key's place would then depend on the
    // working directory.
    if (config && config[0] == '/')
        return std::filesystem::path(config) / "xqj-program";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return std::filesystem::path(home) / ".config" / "xqj-program";
    // With an empty folder Protect gives nothing and Unprotect reports NoKey for a well-formed
    // protected value.
    return {};
#endif
}

#ifdef _WIN32

std::optional<std::string> TPasswordProtector::Protect(std::string_view password) const {
    DATA_BLOB in{static_cast<DWORD>(password.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(password.data()))};
    DATA_BLOB out{};
    // The flag makes the call fail rather than show a prompt. On success the API allocates the
    // output, which must go back through LocalFree once copied.
    if (!CryptProtectData(&in, BlobDescription, nullptr, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    std::string blob(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return std::string(ProtectedPasswordPrefix) + Base64Encode(blob);
}

TUnprotected TPasswordProtector::Unprotect(std::string_view stored) const {
    if (!stored.starts_with(ProtectedPasswordPrefix))
        return {std::string(stored), TUnprotectFailure::None};
    const auto blob = Base64Decode(stored.substr(ProtectedPasswordPrefix.size()));
    // Nothing after the prefix decodes to an empty blob, not to a failure, so it needs its own
    // test.
    if (!blob || blob->empty())
        return {{}, TUnprotectFailure::Damaged};
    DATA_BLOB in{static_cast<DWORD>(blob->size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(blob->data()))};
    DATA_BLOB out{};
    // Whatever makes the API refuse is reported as WrongKey; Damaged is kept for text that is not
    // base64 or is empty.
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return {{}, TUnprotectFailure::WrongKey};
    std::string password(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The plain password is wiped while the buffer is still owned; after LocalFree it could no
    // longer be touched.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return {std::move(password), TUnprotectFailure::None};
}

#else

std::optional<std::string> TPasswordProtector::Protect(std::string_view password) const {
    // sodium_init returns 1 when it has already run, so only a negative result is a failure and
    // calling it each time does no harm.
    if (FKeyFolder.empty() || sodium_init() < 0)
        return std::nullopt;
    std::array<unsigned char, crypto_secretbox_KEYBYTES> key{};
    if (!MakeKey(FKeyFolder, key))
        return std::nullopt;
    // Layout: nonce, authentication code, then as many encrypted bytes as the password has. With
    // 24 and 16 bytes for the first two, an 8-byte password makes a box of 48. Unprotect relies on
    // this order.
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size(),
                    '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // The nonce must be new for each value, since reuse under one key would break the encryption.
    // It also makes equal passwords give different texts.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                          nonce, key.data());
    sodium_memzero(key.data(), key.size());
    return std::string(ProtectedPasswordPrefix) + Base64Encode(box);
}

TUnprotected TPasswordProtector::Unprotect(std::string_view stored) const {
    if (!stored.starts_with(ProtectedPasswordPrefix))
        return {std::string(stored), TUnprotectFailure::None};
    const auto box = Base64Decode(stored.substr(ProtectedPasswordPrefix.size()));
    // This also keeps the subtractions below from wrapping. A box of exactly this size is valid
    // and holds an empty password.
    if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return {{}, TUnprotectFailure::Damaged};
    std::array<unsigned char, crypto_secretbox_KEYBYTES> key{};
    // The key is looked for only after the value has proved well-formed, so a cut value is
    // reported as Damaged even where no key exists.
    if (FKeyFolder.empty() || sodium_init() < 0 || !ReadKey(FKeyFolder / KeyFileName, key))
        return {{}, TUnprotectFailure::NoKey};
    const auto* nonce = reinterpret_cast<const unsigned char*>(box->data());
    // Still includes the authentication code: a box of 48 leaves 24 here and a password of 8.
    const std::size_t cipherSize = box->size() - crypto_secretbox_NONCEBYTES;
    std::string password(cipherSize - crypto_secretbox_MACBYTES, '\0');
    // The authentication code is checked, so another key and altered bytes both fail here, and
    // both are reported as WrongKey.
    const int failed = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(password.data()),
                                                  nonce + crypto_secretbox_NONCEBYTES, cipherSize,
                                                  nonce, key.data());
    // Wiped before the result is looked at, so that both ways out are covered.
    sodium_memzero(key.data(), key.size());
    if (failed != 0) {
        sodium_memzero(password.data(), password.size());
        return {{}, TUnprotectFailure::WrongKey};
    }
    return {std::move(password), TUnprotectFailure::None};
}

#endif
