// Every command of the catalogue at the bounds of its data, through every
// place that decides whether the data is taken: the program write's row
// check, the direct control window's row rule, the program preview, xqj-ctl
// (send and write-program) and xqj-sim. They must all agree with the one
// table, so a value is refused before it is sent or it is accepted by the
// controller.

#include "CtlCommand.h"
#include "SimController.h"

#include "base/Lang.h"
#include "model/ProgramPreview.h"
#include "model/ProgramWords.h"
#include "motion/DirectControlRules.h"
#include "protocol/CommandCatalogue.h"
#include "protocol/CommandData.h"
#include "protocol/CommandWord.h"
#include "protocol/Frame.h"
#include "protocol/LanCommand.h"
#include "protocol/Reply.h"
#include "protocol/Requests.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class CommandDataAgreementTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
        FillCommandsArray(Lang);
    }

    // The values at and beyond the bounds of a command's data.
    static std::vector<std::int64_t> BoundValues(TCOMMANDS_CMD_Type code) {
        const TCommandDataRange range = CommandDataRange(code);
        std::vector<std::int64_t> values{std::int64_t{range.Min} - 1, range.Min, range.Max,
                                         std::int64_t{range.Max} + 1};
        if (range.Kind == TDataKind::Loop)
            values.insert(values.end(), {2 * 1024, 5 + 2 * 1024}); // no commands; 5 twice
        return values;
    }

    // The result code xqj-sim answers to the command alone, and to a program
    // of it, each on a controller fresh from power-up.
    static std::pair<std::uint8_t, std::uint8_t> SimAnswers(TCOMMANDS_CMD_Type code,
                                                            std::uint32_t field) {
        const auto answer = [](const TLanCommand& request) {
            TSimController sim{TSimControllerSettings{}};
            TSimController::TSession session;
            session.Authorized = true;
            const TLanCommand reply = sim.Handle(XorAndPackToBuffer(request), session, 1);
            return ReadReply(XorAndPackToBuffer(reply), TLinkKind::Ethernet, true)
                .ResultCode.value_or(0xFF);
        };
        const std::uint32_t words[] = {ComposeCommandWord(code, field)};
        return {answer(BuildCommandRequest(1, 7, code, field)),
                answer(BuildWriteProgramRequest(1, 8, 0, words))};
    }

    TTempFolder folder{"xqj-data"};
};

TEST_F(CommandDataAgreementTest, EveryCommandAtItsBoundsIsTakenOrRefusedEverywhereAlike) {
    TCtlEnvironment environment;
    environment.GetEnv = [](const std::string&) { return std::nullopt; };
    environment.PromptSecret = [](const std::string&) { return std::nullopt; };
    TPreviewSettings settings;
    settings.LimitMs = 200;

    for (int c = 0; c < CommandCount; ++c) {
        const auto code = static_cast<TCOMMANDS_CMD_Type>(c);
        const std::string textCode = GetCommandTextCode(code);
        for (const std::int64_t value : BoundValues(code)) {
            const std::string text = std::to_string(value);
            SCOPED_TRACE(textCode + " " + text);
            const bool accepted = CommandDataAccepted(code, value);

            std::vector<std::uint32_t> words;
            EXPECT_EQ(!AddCmdToArray(textCode, text, 0, 0, 0, words, Lang), accepted);

            for (const bool scaled : {false, true})
                EXPECT_EQ(std::holds_alternative<TCommandRowCells>(
                              CommandRowCells({code, text, scaled}, 1, '.')),
                          accepted);

            TPreviewMemories memories;
            memories[0] = {{textCode, text}, {"END", "0"}};
            const TProgramPreview preview = ComputeProgramPreview(memories, 0, settings, Lang);
            EXPECT_EQ(preview.StopRow.has_value(), !accepted);
            for (const TPreviewNote& note : preview.Notes)
                EXPECT_NE(note.Kind, TPreviewNoteKind::MemoryRefused);

            TCtlCommand send;
            EXPECT_EQ(!ParseCtlCommand({"send", textCode, text}, send, environment), accepted);
            const auto file = folder.Path / "program.txt";
            std::ofstream(file, std::ios::binary | std::ios::trunc)
                << textCode << " -> " << text << "\r\nEND -> 0\r\n";
            TCtlCommand write;
            EXPECT_EQ(!ParseCtlCommand({"write-program", "0", file.string()}, write, environment),
                      accepted);

            // What the word's 22 bits can carry reaches the simulator as that value.
            const std::uint32_t field = CommandDataField(value);
            if (CommandDataValue(code, field) != value)
                continue;
            const auto [single, program] = SimAnswers(code, field);
            EXPECT_EQ(single == ERROR_RANGE, !accepted) << int{single};
            EXPECT_EQ(program, accepted ? OK : ERROR_RANGE);
        }
    }
}

} // namespace
