/*
 * Covers the way of a text file from bytes to UTF-8 lines and back to disk. DecodeTextFile and
 * ReadTextFile pick an encoding and hand it out with the lines; WriteTextFile takes both back and
 * may choose a marked UTF-8 file when the lines would not survive in the requested form. Its
 * result is false on success, hence the many ASSERT_FALSE. The rest concerns the replacing of the
 * file: what a failed write leaves behind, mode and owner, symbolic links and leftover temporary
 * files.
 */
#include "base/TextFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Bytes = std::vector<unsigned char>;

TEST(TextFileTest, TheMarkChoosesTheEncodingAndWritingBackKeepsIt) {
    // "Añ€" in each form, as two lines.
    struct Case {
        const char* name;
        Bytes bytes;
        TFileEncoding encoding;
    };
    // F1 80 followed by CR is no UTF-8, since F1 needs three continuation bytes, so the unmarked
    // case falls to the code page. Each case ends its last line with CR LF because the encoder
    // writes one after every line; without it the bytes could not match again.
    const Case cases[] = {
        {"no mark: Windows-1252",
         {'A', 0xF1, 0x80, '\r', '\n', 'x', '\r', '\n'},
         TFileEncoding::Windows1252},
        {"UTF-8 mark",
         {0xEF, 0xBB, 0xBF, 'A', 0xC3, 0xB1, 0xE2, 0x82, 0xAC, '\r', '\n', 'x', '\r', '\n'},
         TFileEncoding::Utf8Bom},
        {"UTF-16 LE mark",
         {0xFF, 0xFE, 'A', 0, 0xF1, 0, 0xAC, 0x20, '\r', 0, '\n', 0, 'x', 0, '\r', 0, '\n', 0},
         TFileEncoding::Utf16LeBom},
        {"UTF-16 BE mark",
         {0xFE, 0xFF, 0, 'A', 0, 0xF1, 0x20, 0xAC, 0, '\r', 0, '\n', 0, 'x', 0, '\r', 0, '\n'},
         TFileEncoding::Utf16BeBom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TTextFileContent content = DecodeTextFile(c.bytes);
        EXPECT_EQ(content.Encoding, c.encoding);
        EXPECT_EQ(content.Lines, (std::vector<std::string>{"A\xC3\xB1\xE2\x82\xAC", "x"}));
        // The mark is not part of the lines, so the encoder has to put it back from the encoding
        // alone.
        EXPECT_EQ(EncodeTextFile(content.Lines, content.Encoding), c.bytes);
    }
}

TEST(TextFileTest, AnUnmarkedFileIsUtf8WhenItsBytesAreValidUtf8) {
    struct Case {
        const char* name;
        Bytes bytes;
        TFileEncoding encoding;
        std::string line;
    };
    // One bad sequence turns the whole file over to the code page: in the cut case the good pair
    // C3 B1 is read as two characters as well, and E2 82 as two more. Plain ASCII would pass as
    // UTF-8 too, but is reported as Windows1252.
    const Case cases[] = {
        {"valid UTF-8",
         {'A', 0xC3, 0xB1, 0xE2, 0x82, 0xAC},
         TFileEncoding::Utf8,
         "A\xC3\xB1\xE2\x82\xAC"},
        {"a lone high byte: the code page",
         {'A', 0xF1, 0x80},
         TFileEncoding::Windows1252,
         "A\xC3\xB1\xE2\x82\xAC"},
        {"a cut sequence: the code page",
         {0xC3, 0xB1, 0xE2, 0x82},
         TFileEncoding::Windows1252,
         "\xC3\x83\xC2\xB1\xC3\xA2\xE2\x80\x9A"},
        {"plain ASCII: the code page",
         {'<', 'A', '>', '=', '1'},
         TFileEncoding::Windows1252,
         "<A>=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TTextFileContent content = DecodeTextFile(c.bytes);
        EXPECT_EQ(content.Encoding, c.encoding);
        EXPECT_EQ(content.Lines, std::vector<std::string>{c.line});
    }
}

TEST(TextFileTest, AnUnmarkedUtf8FileIsSavedAsUtf8WithoutAMark) {
    TTempFolder folder;
    const auto path = folder.Path / "default.mtr";
    {
        // The inner block closes the stream, so its bytes are on disk before the file is read.
        std::ofstream out(path, std::ios::binary);
        out << "h\n<ALIAS>=Se\xC3\xB1or \xD0\x96\n";
    }
    const auto read = ReadTextFile(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Encoding, TFileEncoding::Utf8);
    ASSERT_FALSE(WriteTextFile(path, read->Lines, read->Encoding));
    // The lines went in with LF alone and come out with CR LF. No mark is added: D0 96 has no
    // place in Windows-1252, yet the encoding read was Utf8 and the text reads back as such.
    const Bytes expected{'h', '\r', '\n', '<',  'A', 'L', 'I', 'A',  'S',  '>',  '=',
                         'S', 'e',  0xC3, 0xB1, 'o', 'r', ' ', 0xD0, 0x96, '\r', '\n'};
    EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST(TextFileTest, CharactersTheCodePageLacksBecomeQuestionMarks) {
    // The euro sign has the code page byte 0x80. The two characters after it have none, and each
    // becomes a single question mark, however many UTF-8 bytes it took (two and four here).
    EXPECT_EQ(EncodeWindows1252("a\xE2\x82\xAC\xD0\x96\xF0\x9F\x98\x80"),
              (Bytes{'a', 0x80, '?', '?'}));
    // With false the units are written low byte first and without a mark: D83D DE00 becomes 3D D8
    // 00 DE.
    EXPECT_EQ(EncodeUtf16("\xF0\x9F\x98\x80", false), (Bytes{0x3D, 0xD8, 0x00, 0xDE}));
}

TEST(TextFileTest, AtomicWriteReplacesTheFileAndLeavesNoTemporaryFile) {
    TTempFolder folder{"xqj-text"};
    const auto path = folder.Path / "settings.txt";
    ASSERT_FALSE(WriteTextFile(path, {"one"}, TFileEncoding::Windows1252));
    // The second save changes both the length and the encoding, so anything left of the first
    // would show in the lines or in the mark.
    ASSERT_FALSE(WriteTextFile(path, {"two", "three"}, TFileEncoding::Utf8Bom));
    const auto read = ReadTextFile(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Lines, (std::vector<std::string>{"two", "three"}));
    EXPECT_EQ(read->Encoding, TFileEncoding::Utf8Bom);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(TextFileTest, AFailedWriteLeavesTheOldFileWhole) {
    TTempFolder folder{"xqj-text"};
    // The target is a non-empty folder: refused, and nothing is left beside it.
    const auto blocked = folder.Path / "blocked";
    // The inner folder keeps the target from being empty, so that it cannot be replaced by a file.
    std::filesystem::create_directories(blocked / "inside");
    EXPECT_TRUE(WriteTextFile(blocked, {"x"}, TFileEncoding::Windows1252));
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path))
        ++files;
    EXPECT_EQ(files, 1) << "a temporary file was left";

    // The parent folder does not exist and is not created by the write: the save reports an error,
    // and reading the same path gives no value. A folder given as the path gives none either.
    EXPECT_TRUE(
        WriteTextFile(folder.Path / "missing" / "f.txt", {"x"}, TFileEncoding::Windows1252));
    EXPECT_FALSE(ReadTextFile(folder.Path / "missing" / "f.txt").has_value());
    EXPECT_FALSE(ReadTextFile(folder.Path).has_value());
}

TEST(TextFileTest, AWindows1252FileWhoseLinesDoNotFitIsSavedWithAByteOrderMark) {
    TTempFolder folder;
    const auto path = folder.Path / "default.mtr";
    // Neither the two Cyrillic letters nor the four-byte character fits Windows-1252. The save
    // must not lose them to question marks, as EncodeWindows1252 alone would, so the file changes
    // to UTF-8 with a mark.
    const std::vector<std::string> lines = {"h", "<ALIAS>=\xD0\x96\xD0\xB0 \xF0\x9F\x98\x80"};
    ASSERT_FALSE(WriteTextFile(path, lines, TFileEncoding::Windows1252));
    const auto read = ReadTextFile(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Lines, lines);
    EXPECT_EQ(read->Encoding, TFileEncoding::Utf8Bom);

    // The same path now holds marked UTF-8, but the encoding written follows the argument and the
    // lines, not the file being replaced.
    ASSERT_FALSE(
        WriteTextFile(path, {"h", "<ALIAS>=caf\xC3\xA9 \xE2\x82\xAC"}, TFileEncoding::Windows1252));
    EXPECT_EQ(ReadTextFile(path)->Encoding, TFileEncoding::Windows1252) << "it fits: unchanged";
}

// The reader guesses an unmarked file's encoding from its bytes; whatever a
// value holds, it comes back as it was saved.
TEST(TextFileTest, EveryValueSavedReadsBackIdentical) {
    TTempFolder folder;
    const auto path = folder.Path / "default.mtr";
    // Written is the encoding the reader must find, which differs from Encoding where the plain
    // bytes would be misread. In the first case the two characters become C3 A4 in the code page,
    // which is valid UTF-8 for one other character, so a mark is needed. In the fifth the byte E4
    // is followed by e, which is no UTF-8, and the code page stays.
    const struct {
        const char* Name;
        std::vector<std::string> Lines;
        TFileEncoding Encoding;
        TFileEncoding Written;
    } cases[] = {
        {"Windows-1252 bytes that are valid UTF-8",
         {"h", "<ALIAS>=Ma\xC3\x83\xC2\xA4"
               "e"},
         TFileEncoding::Windows1252,
         TFileEncoding::Utf8Bom},
        {"a first line that reads as a UTF-8 mark",
         {"\xC3\xAF\xC2\xBB\xC2\xBFh", "x"},
         TFileEncoding::Windows1252,
         TFileEncoding::Utf8Bom},
        {"a first line that reads as a UTF-16 mark",
         {"\xC3\xBF\xC3\xBEh"},
         TFileEncoding::Windows1252,
         TFileEncoding::Utf8Bom},
        {"a UTF-8 file whose first character is the mark's",
         {"\xEF\xBB\xBFh"},
         TFileEncoding::Utf8,
         TFileEncoding::Utf8Bom},
        {"Windows-1252 text that reads back as it is",
         {"h", "<ALIAS>=Ma\xC3\xA4"
               "e"},
         TFileEncoding::Windows1252,
         TFileEncoding::Windows1252},
        {"UTF-8 text that reads back as it is",
         {"h", "<ALIAS>=Ma\xC3\xA4"
               "e"},
         TFileEncoding::Utf8,
         TFileEncoding::Utf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(WriteTextFile(path, c.Lines, c.Encoding));
        const auto read = ReadTextFile(path);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->Lines, c.Lines);
        EXPECT_EQ(read->Encoding, c.Written);
    }
}

#ifndef _WIN32
TEST(TextFileTest, ASaveKeepsTheFilesModeAndOwner) {
    TTempFolder folder;
    const auto path = folder.Path / "default.cnt";
    ASSERT_FALSE(WriteTextFile(path, {"old"}, TFileEncoding::Windows1252));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat before {};
    // Taken before the owner may change: its user and group are what a run without root expects
    // after the save.
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // Another owner where the test may give one (as root); else the file's own.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }

    ASSERT_FALSE(WriteTextFile(path, {"new"}, TFileEncoding::Windows1252));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The mask drops the file type bits and keeps the permission bits with setuid, setgid and
    // sticky.
    EXPECT_EQ(after.st_mode & 07777, 0640U);
    EXPECT_EQ(after.st_uid, root ? 65534U : before.st_uid);
    EXPECT_EQ(after.st_gid, root ? 65534U : before.st_gid);
    // A new inode means that another file took the name, so mode and owner had to be carried over
    // to it; they would not stay by themselves.
    EXPECT_NE(after.st_ino, before.st_ino) << "still replaced as a whole, not rewritten in place";
    EXPECT_EQ(ReadTextFile(path)->Lines, std::vector<std::string>{"new"});
}

TEST(TextFileTest, ASaveThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
    TTempFolder folder;
    std::filesystem::create_directories(folder.Path / "shared");
    std::filesystem::create_directories(folder.Path / "data");
    const auto target = folder.Path / "shared" / "bench.mtr";
    ASSERT_FALSE(WriteTextFile(target, {"h", "<SCALE>=1"}, TFileEncoding::Windows1252));
    // A relative link, and a link to that link.
    const auto link = folder.Path / "data" / "default.mtr";
    const auto second = folder.Path / "data" / "current.mtr";
    // A relative target counts from the folder of the link, not from the working directory:
    // data/../shared/bench.mtr.
    std::filesystem::create_symlink("../shared/bench.mtr", link);
    std::filesystem::create_symlink("default.mtr", second);

    // The save has to follow both links, current.mtr to default.mtr to bench.mtr. Replacing the
    // first name it meets would turn a link into a plain file and leave the shared file old.
    ASSERT_FALSE(WriteTextFile(second, {"h", "<SCALE>=200"}, TFileEncoding::Windows1252));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_symlink(second));
    EXPECT_EQ(std::filesystem::read_symlink(link), "../shared/bench.mtr");
    EXPECT_EQ(ReadTextFile(target)->Lines, (std::vector<std::string>{"h", "<SCALE>=200"}));
    EXPECT_EQ(ReadTextFile(link)->Lines, (std::vector<std::string>{"h", "<SCALE>=200"}));

    // A link to a file not there yet: the file is made where the link points.
    const auto dangling = folder.Path / "data" / "later.cnt";
    std::filesystem::create_symlink("../shared/later.cnt", dangling);
    ASSERT_FALSE(WriteTextFile(dangling, {"h"}, TFileEncoding::Windows1252));
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path / "shared" / "later.cnt"));

    // A loop of links fails instead of going round.
    std::filesystem::create_symlink("loop-b", folder.Path / "loop-a");
    std::filesystem::create_symlink("loop-a", folder.Path / "loop-b");
    EXPECT_TRUE(WriteTextFile(folder.Path / "loop-a", {"h"}, TFileEncoding::Windows1252));
}
#endif

TEST(TextFileTest, StaleTemporaryFilesOfKilledSavesAreRemoved) {
    TTempFolder folder;
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    // Makes a small file and, when stale is set, dates it back an hour. The time is set after the
    // write, as writing would renew it.
    auto make = [&](const std::string& name, bool stale) {
        ASSERT_FALSE(WriteTextFile(folder.Path / name, {"x"}, TFileEncoding::Windows1252));
        if (stale)
            std::filesystem::last_write_time(folder.Path / name, old);
    };
    make("default.cnt.tmp123456", true);
    make("settings.txt.tmp9", true);
    make("fresh.cnt.tmp77", false); // a save that may still be running
    make("default.cnt", true);
    make("notes.tmp", true);
    make("notes.tmp12a", true);
    make(".tmp5", true);
    std::filesystem::create_directories(folder.Path / "dir.tmp1");
    // Old and fittingly named, but a folder: it has to stay.
    std::filesystem::last_write_time(folder.Path / "dir.tmp1", old);

    RemoveStaleTemporaryFiles(folder.Path);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path))
        left.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    // Gone are the two old files with a name, .tmp and nothing but digits after it. The others
    // lack one condition each: no name before .tmp, no digits, a letter after the digits, not old
    // enough, or no regular file.
    EXPECT_EQ(left, (std::vector<std::string>{".tmp5", "default.cnt", "dir.tmp1", "fresh.cnt.tmp77",
                                              "notes.tmp", "notes.tmp12a"}));
}

} // namespace
