// The program preview against the simulator: the same rows written to an
// in-process controller and started there end where the preview says, when it
// says. Tolerance: the position exactly, the run time within 1 ms (the
// controller is polled every millisecond).

#include "SimController.h"

#include "base/Lang.h"
#include "model/ProgramPreview.h"
#include "model/ProgramWords.h"
#include "protocol/CommandCatalogue.h"
#include "protocol/CommandCodes.h"
#include "protocol/Frame.h"
#include "protocol/Reply.h"
#include "protocol/Requests.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// In milliseconds, and equal to the step by which RunOnSim moves its clock.
constexpr std::uint64_t TimeToleranceMs = 1;

// What a simulator run came to. If the time limit passes first, Ended stays false and the other
// two fields stay 0, so check Ended before reading them.
struct TSimRun {
    std::int32_t Position = 0;
    std::uint64_t TimeMs = 0;
    bool Ended = false;
};

class SimPreviewTest : public ::testing::Test {
protected:
    // Runs once for the suite. The language is loaded first because the command table is filled
    // from it, and the tests pass the same Lang to AddCmdToArray and to the preview.
    static void SetUpTestSuite() {
        ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
        FillCommandsArray(Lang);
    }

    // Writes the words the preview ran into the simulator, starts memory
    // `active` and polls until the program is over and the motor stands; the
    // signals the preview assumed arrive when its pauses end.
    static TSimRun RunOnSim(const TPreviewMemories& memories, int active,
                            const TProgramPreview& preview, std::uint64_t limitMs) {
        TSimControllerSettings settings;
        settings.Password = PasswordBlock("00000000000000AA");
        TSimController sim(settings);
        // The session carries the authorisation from one request to the next, so the same object
        // goes into each Handle call.
        TSimController::TSession session;
        std::uint64_t now = 0;
        // Takes a request through packing, the controller and reply decoding, as a link would.
        // `now` is captured by reference and is still 0 for the requests below, so the program
        // starts at time 0 and the loop's clock can be read directly as the run time.
        const auto send = [&](const TLanCommand& request) {
            const TLanCommand reply = sim.Handle(XorAndPackToBuffer(request), session, now);
            return ReadReply(XorAndPackToBuffer(reply), TLinkKind::Ethernet, true);
        };
        EXPECT_EQ(send(BuildAuthorizeRequest("00000000000000AA", 1)).ResultCode, OK_ACCESS);
        // Translates the rows of each memory into command words. The first row for which
        // AddCmdToArray returns true ends that memory's list, and a memory that gave no words is
        // not written at all.
        for (int m = 0; m < ProgramMemories; ++m) {
            std::vector<std::uint32_t> words;
            for (const TPreviewRow& row : memories[static_cast<std::size_t>(m)])
                if (AddCmdToArray(row.Code, row.Param, 0, 0, 0, words, Lang))
                    break;
            if (!words.empty()) {
                EXPECT_EQ(send(BuildWriteProgramRequest(1, 0, static_cast<std::uint8_t>(m), words))
                              .ResultCode,
                          OK);
            }
        }
        // The start codes of the memories follow one another, so the code is the one of memory 0
        // plus the index: active 2 gives the third code.
        EXPECT_EQ(
            send(BuildCommandRequest(
                     1, 0, static_cast<std::uint8_t>(CMD_PowerSTEP01_START_PROGRAM_MEM0 + active),
                     0))
                .ResultCode,
            OK);

        TSimRun run;
        // Time moves only here, one millisecond a turn, so the result does not depend on the speed
        // of the machine.
        for (now = 1; now <= limitMs; ++now) {
            // Gives each awaited signal as a pulse one millisecond long: a pause ending at 1200
            // raises the two lowest inputs at 1200 and clears them at 1201. The inputs are set
            // before AdvanceTo so that the controller sees them in that same millisecond.
            for (const TPreviewPause& pause : preview.Pauses) {
                if (pause.EndMs == now)
                    sim.SetInputs(0x03, now);
                if (pause.EndMs + 1 == now)
                    sim.SetInputs(0x00, now);
            }
            sim.AdvanceTo(now);
            const TSimSnapshot s = sim.Snapshot();
            // The three conditions are needed together. A program may be over while its last move
            // still runs, and the speed is also 0 just before a move begins. The BUSY flag of the
            // driver is active low, so a set bit means that no motion command is under way.
            if (!s.ProgramRunning && s.Speed == 0 && (s.StatusWord & StatusBUSY)) {
                run = {s.Position, now, true};
                break;
            }
        }
        return run;
    }
};

// Builds a row with its parameter as text, the form in which TPreviewRow holds it.
TPreviewRow R(const char* code, std::uint32_t param = 0) {
    return {code, std::to_string(param)};
}

TEST_F(SimPreviewTest, EndPositionAndRunTimeMatchTheSimulator) {
    // Pauses is the expected number of waits for a signal. Timed waits do not count: the programs
    // with SET_WAIT expect 0.
    struct TCase {
        const char* Name;
        TPreviewMemories Memories;
        int Active;
        std::size_t Pauses;
    };
    // The case that waits for a signal has no END row, so it also covers a program that simply
    // runs out of rows.
    const TCase cases[] = {
        {"moves at the default speeds", {{{R("MOVE_F", 3000), R("MOVE_R", 1200), R("END")}}}, 0, 0},
        {"settings, a go-to and a pause",
         {{{R("SET_MAX_SPEED", 4000), R("SET_ACC", 20000), R("SET_DEC", 5000), R("GO_TO", 8000),
            R("SET_WAIT", 750), R("GO_ZERO"), R("END")}}},
         0,
         0},
        {"a loop and a call into another memory",
         {{{R("MOVE_F", 500), R("CALL_PROGRAM", 256), R("LOOP_PROGRAM", 2 + 4 * 1024), R("END")},
           {R("SET_WAIT_2", 1), R("MOVE_R", 200), R("RETURN_PROGRAM")}}},
         0,
         0},
        {"go-to another memory, started from memory 2",
         {{{R("MOVE_F", 100)},
           {R("MOVE_R", 700), R("END")},
           {R("SET_MIN_SPEED", 200), R("MOVE_F", 2500), R("GOTO_PROGRAM", 256)}}},
         2,
         0},
        {"a wait for a signal", {{{R("MOVE_F", 900), R("WAIT_IN0"), R("MOVE_F", 900)}}}, 0, 1},
        {"a run stopped softly after a pause",
         {{{R("RUN_F", 700), R("SET_WAIT", 1500), R("SOFT_STOP"), R("END")}}},
         0,
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPreviewSettings settings;
        // The preview has to come first, since its pauses tell RunOnSim when to give the signals.
        // Both work under the same LimitMs.
        const TProgramPreview preview = ComputeProgramPreview(c.Memories, c.Active, settings, Lang);
        ASSERT_TRUE(preview.Finished);
        EXPECT_EQ(preview.Pauses.size(), c.Pauses);
        const TSimRun sim = RunOnSim(c.Memories, c.Active, preview, settings.LimitMs);
        ASSERT_TRUE(sim.Ended);
        EXPECT_EQ(preview.EndPosition, sim.Position);
        // Both times are cast to a signed type before subtracting: 4999 against 5000 then gives -1
        // and a distance of 1, where unsigned arithmetic would wrap to a huge number.
        EXPECT_LE(std::llabs(static_cast<long long>(preview.TotalMs) -
                             static_cast<long long>(sim.TimeMs)),
                  static_cast<long long>(TimeToleranceMs));
    }
}

} // namespace
