#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Protects the passwords kept in profile files for the current user. The
// protected value is one line of text beginning with ProtectedPasswordPrefix.
// On Windows it uses the per-user data-protection API; elsewhere a libsodium
// secretbox under a random key created on first use in KeyFolder (mode 0600).
// Nothing here logs or reports a password.
// Why a protected value gave no password.
enum class TUnprotectFailure {
    None,
    Damaged,  // not a whole protected value: cut or edited by hand
    NoKey,    // the key that protected it is missing or unreadable here
    WrongKey, // protected for another user or machine, or under a key since replaced
};

struct TUnprotected {
    std::string Password; // empty on failure
    TUnprotectFailure Failure = TUnprotectFailure::None;
};

// The reason, for the operator's log; it never holds the value itself.
std::string_view UnprotectFailureText(TUnprotectFailure failure);

class TPasswordProtector {
public:
    // `keyFolder` is where the key lives; tests pass a temporary folder.
    explicit TPasswordProtector(std::filesystem::path keyFolder = DefaultKeyFolder());

    // $XDG_CONFIG_HOME/xqj-program when that variable is an absolute path, else
    // ~/.config/xqj-program; empty when neither can be found, and on Windows,
    // where the data-protection API keeps the key.
    static std::filesystem::path DefaultKeyFolder();

    // The protected form, or nothing when protection is not possible (no key
    // can be made); the caller must then not store the password at all.
    std::optional<std::string> Protect(std::string_view password) const;

    // The password of a protected value. A value without the protected
    // prefix is a plain password of an older file and comes back unchanged; a
    // protected value that cannot be opened gives a failure and no password.
    TUnprotected Unprotect(std::string_view stored) const;

    const std::filesystem::path& KeyFolder() const { return FKeyFolder; }

private:
    std::filesystem::path FKeyFolder;
};

inline constexpr std::string_view ProtectedPasswordPrefix = "xqj-protected:";

// Standard base64 with padding.
std::string Base64Encode(std::string_view bytes);
std::optional<std::string> Base64Decode(std::string_view text);
