/*
 * Checks that a password passes through Protect into one line of prefixed text and comes back
 * through Unprotect, which otherwise reports a reason and an empty password. Text without the
 * prefix is taken as a plain password. On Windows the system keeps the key for the user; elsewhere
 * it is a file in a folder, made by the first Protect and shared by all protectors on that folder.
 * Tests that need such a folder work in a temporary one, and the Base64 tests run on every
 * platform.
 */
#include "base/PasswordProtector.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

constexpr const char* Password = "0123456789ABCDEF";

#ifdef _WIN32

// The data-protection API keeps the key for the user: no folder is involved.
TEST(PasswordProtectorTest, AProtectedPasswordReadsBackForThisUserOnly) {
    const TPasswordProtector protector;
    EXPECT_TRUE(protector.KeyFolder().empty());
    const auto stored = protector.Protect(Password);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->starts_with(ProtectedPasswordPrefix));
    EXPECT_EQ(stored->find(Password), std::string::npos);
    // The stored text must stay a single line, so the encoder may not wrap its output.
    EXPECT_EQ(stored->find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(protector.Unprotect(*stored).Password, Password);

    // What another user or system protected does not open here; a value cut
    // short is damaged.
    auto blob = Base64Decode(stored->substr(ProtectedPasswordPrefix.size())).value();
    // XOR with a nonzero value is certain to change the byte, and the length stays the same. The
    // blob is therefore still well formed and is expected to fail as WrongKey, not as Damaged.
    blob.back() = static_cast<char>(blob.back() ^ 0x5A); // the blob's signature
    const std::string theirs = std::string(ProtectedPasswordPrefix) + Base64Encode(blob);
    const struct {
        std::string Stored;
        TUnprotectFailure Failure;
    } cases[] = {
        {"9E253ABED4F4CDE5", TUnprotectFailure::None},
        {theirs, TUnprotectFailure::WrongKey},
        {"xqj-protected:not base64!", TUnprotectFailure::Damaged},
        {"xqj-protected:", TUnprotectFailure::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        const TUnprotected read = protector.Unprotect(c.Stored);
        EXPECT_EQ(read.Failure, c.Failure);
        // The one row that succeeds is a plain value, which comes back unchanged; every failure
        // must leave the password empty.
        EXPECT_EQ(read.Password, c.Failure == TUnprotectFailure::None ? c.Stored : "");
    }
}

#else

TEST(PasswordProtectorTest, AProtectedPasswordReadsBackAndDoesNotShowIt) {
    TTempFolder folder{"xqj-key"};
    const TPasswordProtector protector(folder.Path / "xqj-program");
    const auto stored = protector.Protect(Password);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->starts_with(ProtectedPasswordPrefix));
    EXPECT_EQ(stored->find(Password), std::string::npos);
    EXPECT_EQ(stored->find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(protector.Unprotect(*stored).Password, Password);
    // A fresh nonce each time; both read back.
    const auto again = protector.Protect(Password);
    EXPECT_NE(*again, *stored);
    // A second object on the same folder opens the value, so the key comes from the folder and not
    // from the object that protected it.
    EXPECT_EQ(TPasswordProtector(folder.Path / "xqj-program").Unprotect(*again).Password, Password);
}

TEST(PasswordProtectorTest, TheKeyIsMadeOnceWithOwnerOnlyAccess) {
    TTempFolder folder{"xqj-key"};
    const auto keyFolder = folder.Path / "cfg" / "xqj-program";
    const TPasswordProtector protector(keyFolder);
    // Constructing a protector touches nothing on disk; the folder appears with the first Protect.
    EXPECT_FALSE(std::filesystem::exists(keyFolder));
    // No key exists yet, but the answer is Damaged and not NoKey: the form of the value is judged
    // before the key is missed.
    EXPECT_EQ(protector.Unprotect("xqj-protected:AAAA").Failure, TUnprotectFailure::Damaged);
    EXPECT_FALSE(std::filesystem::exists(keyFolder)) << "reading must not create a key";

    ASSERT_TRUE(protector.Protect(Password).has_value());
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(keyFolder))
        files.push_back(entry.path());
    // Exactly one file also means that writing the key leaves no temporary file beside it.
    ASSERT_EQ(files.size(), 1U);
    struct stat info {};
    ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
    // The mask drops the file type bits from st_mode. 0600 is read and write for the owner and
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    ASSERT_EQ(::stat(keyFolder.c_str(), &info), 0);
    // For the folder only the group and other bits are tested; the owner's bits are left open.
    EXPECT_EQ(info.st_mode & 0077, 0U);
    // The second Protect has to reuse the key. A new one would make every password stored earlier
    // unreadable.
    const auto keyBefore = std::filesystem::last_write_time(files[0]);
    ASSERT_TRUE(protector.Protect(Password).has_value());
    EXPECT_EQ(std::filesystem::last_write_time(files[0]), keyBefore);
}

TEST(PasswordProtectorTest, APlainValueIsThePasswordAndAProtectedOneThatFailsSaysWhy) {
    TTempFolder folder{"xqj-key"};
    const TPasswordProtector mine(folder.Path / "mine");
    const TPasswordProtector other(folder.Path / "other");
    const TPasswordProtector keyless(folder.Path / "none");
    const auto theirs = other.Protect(Password).value();
    // Gives this protector a key of its own. Without it, reading the other one's value would end
    // in NoKey instead of WrongKey.
    ASSERT_TRUE(mine.Protect("FFFFFFFFFFFFFFFF").has_value());

    struct Case {
        // A reference, so the rows depend on the protectors declared above staying alive.
        const TPasswordProtector& reader;
        std::string stored;
        TUnprotectFailure failure;
    };
    const Case cases[] = {
        {mine, "9E253ABED4F4CDE5", TUnprotectFailure::None}, // a plain password of an older file
        {mine, "", TUnprotectFailure::None},
        {mine, "xqj-protected:not base64!", TUnprotectFailure::Damaged},
        {mine, "xqj-protected:", TUnprotectFailure::Damaged},
        {mine, "xqj-protected:AAAA", TUnprotectFailure::Damaged}, // too short to be a box
        {mine, theirs, TUnprotectFailure::WrongKey},
        {keyless, theirs, TUnprotectFailure::NoKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const TUnprotected read = c.reader.Unprotect(c.stored);
        EXPECT_EQ(read.Failure, c.failure);
        EXPECT_EQ(read.Password, c.failure == TUnprotectFailure::None ? c.stored : "");
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path / "none")) << "reading must not create a key";
}

// Holds the storage format fixed: the name and content of the key file, the prefix and the layout
// of the encoded value. A change to any of these that cannot read older values fails here. The
// second value opens to 15 characters, so the length is not tied to 16.
TEST(PasswordProtectorTest, AValueSavedByAnEarlierReleaseStillReads) {
    TTempFolder folder;
    const auto keyFolder = folder.Path / "xqj-program";
    std::filesystem::create_directories(keyFolder);
    std::string key;
    for (int n = 0; n < 32; ++n)
        key += static_cast<char>(n);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the protector reads it. The key is the 32 bytes 0 to 31, zero included, and is
    // written at its full length.
    std::ofstream(keyFolder / "password.key", std::ios::binary) << key;

    const TPasswordProtector protector(keyFolder);
    EXPECT_EQ(
        protector
            .Unprotect("xqj-protected:y++UfnFFzGPAB2glAhDXrc3bGBZvfq7Tlhi15eDJ3pDeOeIFRlIxPoOp"
                       "ndntSKx5aNmfRxh7ctI=")
            .Password,
        Password);
    EXPECT_EQ(
        protector
            .Unprotect("xqj-protected:0FgSQLL/kmdNizF+AJUoiSnKAaidQlpJpXJle3h07q0yGiOv3IWghX1n"
                       "hUSW32OBSsw0rmrfPg==")
            .Password,
        "FEDCBA987654321");
}

TEST(PasswordProtectorTest, TheKeyFolderFollowsTheConfigHome) {
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    // The values are copied because a later setenv may invalidate the pointers from getenv. After
    // that the pointers serve only to tell an unset variable from an empty one.
    const std::string config = savedConfig ? savedConfig : "";
    const std::string home = savedHome ? savedHome : "";

    ::setenv("XDG_CONFIG_HOME", "/tmp/xqj-config-test", 1);
    EXPECT_EQ(TPasswordProtector::DefaultKeyFolder(),
              std::filesystem::path("/tmp/xqj-config-test/xqj-program"));
    ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
    ::setenv("HOME", "/tmp/xqj-home-test", 1);
    // A relative XDG_CONFIG_HOME is ignored, so the folder falls back to .config under HOME, just
    // as when the variable is unset.
    EXPECT_EQ(TPasswordProtector::DefaultKeyFolder(),
              std::filesystem::path("/tmp/xqj-home-test/.config/xqj-program"));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(TPasswordProtector::DefaultKeyFolder(),
              std::filesystem::path("/tmp/xqj-home-test/.config/xqj-program"));

    // XDG_CONFIG_HOME is already unset at this point, so it needs no else branch, unlike HOME. The
    // checks above are EXPECT and not ASSERT, so this restoring runs even after a failed one.
    if (savedConfig)
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (savedHome)
        ::setenv("HOME", home.c_str(), 1);
    else
        ::unsetenv("HOME");
}

#endif

// Decoding accepts nothing but the encoder's own form. "Zm8=" is valid, while "Zm9=" is refused: 8
// stands for 60, binary 111100, and 9 for 61, binary 111101, whose last bit belongs to no byte and
// must be zero.
TEST(PasswordProtectorTest, Base64RoundTripsEveryLength) {
    EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(Base64Encode("fo"), "Zm8=");
    // FB FF splits into the six-bit values 62, 63 and 60, which covers both special characters, +
    // and /.
    EXPECT_EQ(Base64Encode("\xfb\xff"), "+/8=");
    EXPECT_EQ(Base64Decode("+/8="), "\xfb\xff");
    std::string bytes;
    for (int n = 0; n < 40; ++n) {
        // The check comes before the append, so lengths 0 to 39 are covered, with every remainder
        // of a division by three and thus each kind of padding.
        EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes);
        bytes += static_cast<char>(n * 37);
    }
    // Longer than a line of a system encoder: still one line.
    std::string line;
    // Three x characters encode to "eHh4", so 60 of them give 20 groups, 80 characters in all.
    for (int n = 0; n < 20; ++n)
        line += "eHh4";
    EXPECT_EQ(Base64Encode(std::string(60, 'x')), line);
    // Only what the encoder writes: no stray bits, breaks or spaces.
    for (const char* text : {"Zm9", "Z=9v", "Zm8", "Zm8=Zm8=", "Zm8_", "Zm9=", "Zm9v\r\nYmFy",
                             "Zm9v YmFy", "Zm9vYmFy\r\n"})
        EXPECT_FALSE(Base64Decode(text).has_value()) << text;
}

} // namespace
