/*
 * Checks program files from the text of a line to the bytes on disk. Editor rows or recorder
 * entries become lines, WriteProgramFile stores them, ReadProgramFile splits them again, and the
 * line parser turns them back into commands. Reading reports failure through an empty optional
 * together with an error code, which ProgramFileErrorText words for the user. The file tests work
 * in a temporary folder, and those on FIFOs and permissions are built on POSIX systems alone.
 */
#include "motion/ProgramFile.h"
#include "motion/ProgramFileLines.h"

#include "base/Lang.h"
#include "base/TextFile.h"
#include "protocol/CommandCatalogue.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

#ifndef _WIN32
#include "support/OtherUser.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Lines = std::vector<std::string>;

class ProgramFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
        FillCommandsArray(Lang);
    }
    static std::string Blanks(std::size_t n) { return std::string(n, ' '); }
};

// The arrow column follows from the longest code: codes are padded to 23 + 1 = 24 characters
// before " -> ", so MOVE_F gets 18 blanks and END 21. Deleted, result and empty rows are not
// saved.
TEST_F(ProgramFileTest, EditorRowsSaveAsAlignedCommandLines) {
    // The blank counts below are worked out from this length, so a longer code in the catalogue
    // stops the test here.
    ASSERT_EQ(TheLongestCmdTextCode, 23);
    const std::vector<TProgramRow> rows = {
        {"0", "2400", "MOVE_F"},
        {"del", "5", "SET_ACC"},
        {"", "", "START_PROGRAM_MEM1"},
        {"1", "0", "END"},
        {"", "", ""},
    };
    EXPECT_EQ(EditorProgramLines(rows),
              (Lines{"MOVE_F" + Blanks(18) + " -> 2400", "END" + Blanks(21) + " -> 0"}));
    // This code has exactly 23 characters and so gets one blank of padding. The next, at 29, gets
    // none, but it is not cut and keeps its arrow.
    EXPECT_EQ(ProgramCommandLine("GOTO_PROGRAM_IF_IN_ZERO", "1"), "GOTO_PROGRAM_IF_IN_ZERO  -> 1");
    EXPECT_EQ(ProgramCommandLine("A_CODE_LONGER_THAN_ALL_OTHERS", "1"),
              "A_CODE_LONGER_THAN_ALL_OTHERS -> 1");
}

// A and B take numbers 0 and 1. C and D are added while numbering is off and use none, and
// ClearList empties the lines but leaves both the count and the switch alone, so E becomes 2.
TEST_F(ProgramFileTest, TheRecorderNumbersItsEntriesAndNeverResetsTheCount) {
    TCommandRecorder recorder;
    // A new recorder starts with numbering on, and says so in its first line.
    EXPECT_EQ(recorder.Lines(), Lines{"numerical_order=true"});
    recorder.AddCommandToTextList("A");
    recorder.AddCommandToTextList("B");
    recorder.AddNumericalFalse();
    recorder.AddCommandToTextList("C");
    recorder.ClearList();
    EXPECT_FALSE(recorder.CommandsToBeNumered());
    recorder.AddCommandToTextList("D");
    recorder.AddNumericalTrue();
    recorder.AddCommandToTextList("E");
    EXPECT_EQ(recorder.Lines(), (Lines{"D", "numerical_order=true", "2 E"}));
    EXPECT_EQ(RecorderCommandText("MOVE_F", "2400", "12"),
              "MOVE_F" + Blanks(18) + " -> 2400   //12");
}

TEST_F(ProgramFileTest, FilesAreProposedWrittenAndReadBack) {
    TTempFolder folder{"xqj-prog"};
    // The proposal is the lowest free number, not the highest plus one: with files 1 and 3 present
    // it fills the gap with 2.
    EXPECT_EQ(ProposedProgramFileName(folder.Path), "LanProgram-1.txt");
    const Lines lines{"numerical_order=true", "0 " + RecorderCommandText("MOVE_F", "2400", "12")};
    // WriteProgramFile returns an error that is false on success, hence ASSERT_FALSE here and
    // EXPECT_TRUE for the folder that does not exist.
    ASSERT_FALSE(WriteProgramFile(folder.Path / "LanProgram-1.txt", lines));
    ASSERT_FALSE(WriteProgramFile(folder.Path / "LanProgram-3.txt", lines));
    EXPECT_EQ(ProposedProgramFileName(folder.Path), "LanProgram-2.txt");

    // Opened as binary so that no line-end translation hides what was written: CR LF after each
    // line, the last one included.
    std::ifstream raw(folder.Path / "LanProgram-1.txt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(raw)),
                            std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, lines[0] + "\r\n" + lines[1] + "\r\n");

    std::error_code error;
    const auto back = ReadProgramFile(folder.Path / "LanProgram-1.txt", error);
    ASSERT_TRUE(back.has_value());
    EXPECT_FALSE(error);
    // The lines come back without their line ends and without an extra empty line for the final CR
    // LF.
    EXPECT_EQ(*back, lines);
    const auto loaded = ParseProgramLinesNumbered(*back);
    ASSERT_EQ(loaded.Commands.size(), 1U);
    EXPECT_EQ(loaded.Commands[0].Command.ParamText, "2400");

    EXPECT_FALSE(ReadProgramFile(folder.Path / "none.txt", error).has_value());
    EXPECT_TRUE(error);
    EXPECT_TRUE(WriteProgramFile(folder.Path / "no-folder" / "p.txt", lines));
}

// Lines end at CR LF, LF or a lone CR: a file with old-style line ends is
// three commands, not one with every digit joined.
TEST_F(ProgramFileTest, EveryKindOfLineEndEndsALine) {
    TTempFolder folder{"xqj-prog"};
    // One line end of each kind. CR LF must count as a single end, or an empty line would follow
    // SET_WAIT.
    const std::string body = "MOVE_F -> 2400\rSET_WAIT -> 10\r\nEND -> 0\n";
    // The second text starts with a UTF-8 byte order mark, which must be dropped on reading; left
    // in, it would stick to MOVE_F and spoil the code.
    for (const std::string& text : {body, std::string("\xEF\xBB\xBF") + body}) {
        {
            // The block closes the stream, so the bytes are in the file before it is read.
            std::ofstream out(folder.Path / "cr.txt", std::ios::binary | std::ios::trunc);
            out << text;
        }
        std::error_code error;
        const auto lines = ReadProgramFile(folder.Path / "cr.txt", error);
        ASSERT_TRUE(lines.has_value()) << error.message();
        EXPECT_EQ(*lines, (Lines{"MOVE_F -> 2400", "SET_WAIT -> 10", "END -> 0"}));
        const TNumberedProgram program = ParseProgramLinesNumbered(*lines);
        ASSERT_EQ(program.Commands.size(), 3U);
        EXPECT_EQ(program.Commands[1].Command.ParamText, "10");
    }
}

// A file beyond the bound is refused from its size, before it is read: a
// 50 MB file costs no more than one of a hundred bytes.
TEST_F(ProgramFileTest, AFileLargerThanAnyProgramNeedsIsRefusedUnread) {
    TTempFolder folder{"xqj-prog"};
    const auto path = folder.Path / "big.txt";
    // The bound itself is still accepted and one byte more is refused, which pins the comparison
    // down to the byte.
    const std::uintmax_t sizes[] = {ProgramFileMaxBytes, ProgramFileMaxBytes + 1,
                                    50ULL * 1024 * 1024};
    for (const std::uintmax_t size : sizes) {
        SCOPED_TRACE(size);
        { std::ofstream out(path, std::ios::binary | std::ios::trunc); }
        std::filesystem::resize_file(path, size); // sparse: nothing is written
        std::error_code error;
        const auto lines = ReadProgramFile(path, error);
        EXPECT_EQ(lines.has_value(), size <= ProgramFileMaxBytes);
        // Comparing with std::errc matches the portable condition, whatever category the error
        // code has.
        EXPECT_EQ(error == std::errc::file_too_large, size > ProgramFileMaxBytes);
    }
    std::error_code tooLarge = std::make_error_code(std::errc::file_too_large);
    EXPECT_EQ(ProgramFileErrorText("big.txt", tooLarge, Lang),
              "big.txt: The file is larger than any program file needs to be; bytes at most: " +
                  std::to_string(ProgramFileMaxBytes));
}

// What stands at the name is told, never a bare "Input/output error".
TEST_F(ProgramFileTest, AFileThatCannotBeReadIsNamedForWhatItIs) {
    TTempFolder folder{"xqj-prog"};
    // Gives "read" for success, so a wrongly accepted path shows up as a plain text mismatch.
    const auto text = [](const std::filesystem::path& path) {
        std::error_code error;
        const auto lines = ReadProgramFile(path, error);
        return lines ? std::string("read") : ProgramFileErrorText(path, error, Lang);
    };
    const auto subfolder = folder.Path / "folder";
    std::filesystem::create_directory(subfolder);
    EXPECT_EQ(text(subfolder), subfolder.string() + ": a folder, not a file");
    const auto missing = folder.Path / "missing.txt";
    EXPECT_EQ(text(missing),
              missing.string() + ": " +
                  std::make_error_code(std::errc::no_such_file_or_directory).message());
#ifndef _WIN32
    // A plain open of a FIFO for reading waits for a writer, and there is none here. The kind of
    // file therefore has to be found out before such an open, or the test would hang.
    const auto fifo = folder.Path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(text(fifo), fifo.string() + ": a FIFO, not a regular file");

    const auto secret = folder.Path / "secret.txt";
    // The temporary stream is closed at the end of this statement, before the read permission is
    // taken away.
    std::ofstream(secret) << "END -> 0\r\n";
    std::filesystem::permissions(secret, std::filesystem::perms::owner_write);
    const std::string unreadable =
        secret.string() + ": " + std::make_error_code(std::errc::permission_denied).message();
    // Root may read a file whatever its permission bits say, so under root the same check runs as
    // another user. That user must be able to reach the file, which is why the folder is opened to
    // everyone first.
    if (::geteuid() != 0) {
        EXPECT_EQ(text(secret), unreadable);
    } else {
        std::filesystem::permissions(folder.Path, std::filesystem::perms::all);
        EXPECT_EQ(RunAsOtherUser([&] { return text(secret) == unreadable ? 0 : 1; }), 0);
    }
#endif
}

} // namespace
