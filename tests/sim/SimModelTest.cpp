// The controller model driven directly with explicit time: deterministic.

#include "SimController.h"

#include "protocol/CommandCodes.h"
#include "protocol/CommandWord.h"
#include "protocol/Frame.h"
#include "protocol/PowerStepStatus.h"
#include "protocol/Reply.h"
#include "protocol/Requests.h"

#include <gtest/gtest.h>

namespace {

// Drives one controller and one session through packed request bytes, with time held in Now. Tests
// move time by assigning Now, and the model catches up when the next request reaches it. There are
// no threads or sockets, so results depend on the requests and their times alone.
class TModel {
public:
    // Authorises at time 0, so each test begins with an open session. The members used by Send are
    // already built when this body runs.
    TModel() : FController(Settings()) {
        EXPECT_EQ(Send(BuildAuthorizeRequest("00000000000000AA", 1)).ResultCode, OK_ACCESS);
    }
    static TSimControllerSettings Settings() {
        TSimControllerSettings s;
        s.Password = PasswordBlock("00000000000000AA");
        return s;
    }
    TReplyDescription Send(const TLanCommand& request) {
        const std::vector<std::uint8_t> bytes = XorAndPackToBuffer(request);
        // Request and reply both go through the byte form, so packing and parsing are tested along
        // with the model.
        const TLanCommand reply = FController.Handle(bytes, FSession, Now);
        return ReadReply(XorAndPackToBuffer(reply), TLinkKind::Ethernet, true);
    }
    TReplyDescription Cmd(std::uint8_t code, std::uint32_t argument = 0) {
        return Send(BuildCommandRequest(1, 0, code, argument));
    }
    TpowerSTEP_STATUS_Byte Status() {
        return GETPowerStep_STATUS(*Cmd(CMD_PowerSTEP01_STATUS_IN_EVENT).StatusWord);
    }
    std::int32_t Position() { return Cmd(CMD_PowerSTEP01_GET_ABS_POS).ReturnValue; }
    std::int32_t Speed() { return Cmd(CMD_PowerSTEP01_GET_SPEED).ReturnValue; }
    // A failed ASSERT inside this helper returns from the helper only; the calling test goes on
    // with the failure recorded.
    void Write(int memory, const std::vector<std::uint32_t>& words) {
        ASSERT_EQ(Send(BuildWriteProgramRequest(1, 0, static_cast<std::uint8_t>(memory), words))
                      .ResultCode,
                  OK);
    }
    // With these values full speed is reached in 10000 / 50000 = 0.2 s, so short moves are over
    // well before the times at which the tests look.
    void Fast() {
        ASSERT_EQ(Cmd(CMD_PowerSTEP01_SET_MAX_SPEED, 10000).ResultCode, OK);
        ASSERT_EQ(Cmd(CMD_PowerSTEP01_SET_ACC, 50000).ResultCode, OK);
        ASSERT_EQ(Cmd(CMD_PowerSTEP01_SET_DEC, 50000).ResultCode, OK);
    }
    TSimController& Controller() { return FController; }

    // Milliseconds. It is passed to the model with every request, so tests only move it forward.
    std::uint64_t Now = 0;

private:
    TSimController FController;
    TSimController::TSession FSession;
};

std::uint32_t W(std::uint8_t code, std::uint32_t argument = 0) {
    return ComposeCommandWord(code, argument);
}

TEST(SimModel, MoveRampsUpCruisesAndLandsExactly) {
    TModel m;
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_SET_MAX_SPEED, 2000).ResultCode, OK);
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_SET_ACC, 10000).ResultCode, OK);
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_SET_DEC, 10000).ResultCode, OK);
    // The ramp to 2000 takes 0.2 s and 2000 * 2000 / (2 * 10000) = 200 steps, and so does the ramp
    // down. The 2600 steps between take 1.3 s, so the move ends near 1700 ms, well inside the loop
    // below.
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_MOVE_F, 3000).ResultCode, OK);

    m.Now = 50;
    TpowerSTEP_STATUS_Byte s = m.Status();
    EXPECT_EQ(s.HIZ, 0);
    EXPECT_EQ(s.BUSY, 0) << "busy is active low";
    EXPECT_EQ(s.DIR, 1);
    EXPECT_EQ(s.MOT_STATUS, 1) << "accelerating";
    // 50 ms at 10000 steps per second squared gives 500; the tolerance leaves room for the model's
    // time step.
    EXPECT_NEAR(m.Speed(), 500, 20);

    bool sawConstant = false, sawDecel = false;
    std::int32_t maxSpeed = 0, last = 0;
    // Samples every 10 ms, so the phases of 200 ms and longer cannot be missed. The flags stay set
    // once a phase has been seen.
    for (m.Now = 60; m.Now < 3000; m.Now += 10) {
        s = m.Status();
        sawConstant |= s.MOT_STATUS == 3;
        sawDecel |= s.MOT_STATUS == 2;
        maxSpeed = std::max(maxSpeed, m.Speed());
        const std::int32_t p = m.Position();
        EXPECT_GE(p, last);
        last = p;
    }
    EXPECT_TRUE(sawConstant);
    EXPECT_TRUE(sawDecel);
    // Exactly the limit: the cruise must reach it and the ramp may not overshoot.
    EXPECT_EQ(maxSpeed, 2000);
    EXPECT_EQ(m.Position(), 3000);
    s = m.Status();
    EXPECT_EQ(s.BUSY, 1);
    EXPECT_EQ(s.MOT_STATUS, 0);
    EXPECT_EQ(s.HIZ, 0) << "a finished move keeps the bridges on";
}

TEST(SimModel, RunReachesItsSpeedBackward) {
    TModel m;
    m.Fast();
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_RUN_R, 4000).ResultCode, OK);
    // Speed 4000 is reached after 80 ms, so the run has long been steady. Speed is reported
    // without a sign; the direction shows in DIR and in the negative position.
    m.Now = 500;
    const TpowerSTEP_STATUS_Byte s = m.Status();
    EXPECT_EQ(s.DIR, 0);
    EXPECT_EQ(s.MOT_STATUS, 3);
    EXPECT_EQ(s.BUSY, 1) << "a run at its speed is not busy";
    EXPECT_EQ(m.Speed(), 4000);
    EXPECT_LT(m.Position(), 0);
}

// What each kind of stop leaves in the status word, asked at once and again
// long after: a stopped model is not ticked, so nothing may be left to a tick.
TEST(SimModel, EveryKindOfStopReportsAStandingMotor) {
    struct Case {
        std::uint8_t code;
        int motAtOnce; // the motion state in the same millisecond
        int hizAtOnce;
        std::uint8_t hizAfter;
    };
    const Case cases[] = {
        {CMD_PowerSTEP01_HARD_STOP, 0, 0, 0},
        {CMD_PowerSTEP01_HARD_HI_Z, 0, 1, 1},
        {CMD_PowerSTEP01_SOFT_STOP, 2, 0, 0},
        {CMD_PowerSTEP01_SOFT_HI_Z, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        TModel m;
        m.Fast();
        ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_RUN_F, 4000).ResultCode, OK);
        m.Now = 500;
        ASSERT_EQ(m.Status().MOT_STATUS, 3);
        // Sent at the same Now as the status request that follows, so that status shows what the
        // command itself did with no time passing.
        ASSERT_EQ(m.Cmd(c.code).ResultCode, OK);
        TpowerSTEP_STATUS_Byte s = m.Status();
        EXPECT_EQ(s.MOT_STATUS, c.motAtOnce);
        EXPECT_EQ(s.HIZ, c.hizAtOnce);
        // The hard stops are complete at once. The soft ones need 4000 / 50000 = 80 ms, so at 510
        // the motor is still slowing down.
        if (c.motAtOnce == 0) {
            EXPECT_EQ(s.BUSY, 1);
            EXPECT_EQ(m.Speed(), 0);
        } else {
            EXPECT_EQ(s.BUSY, 0) << "busy while it decelerates";
            m.Now = 510;
            EXPECT_EQ(m.Status().MOT_STATUS, 2);
            EXPECT_LT(m.Speed(), 4000);
        }
        // Both times lie after the end of the ramp at about 580. The second follows a long gap, so
        // a state that drifts while standing would show.
        for (const std::uint64_t later : {1000u, 5000u}) {
            m.Now = later;
            s = m.Status();
            EXPECT_EQ(s.MOT_STATUS, 0);
            EXPECT_EQ(s.BUSY, 1);
            // The soft stop to high impedance releases the bridges only after the ramp, which is
            // why its value differs from hizAtOnce.
            EXPECT_EQ(s.HIZ, c.hizAfter);
            EXPECT_EQ(m.Speed(), 0);
        }
        // Stopping a standing motor changes nothing but the bridges.
        ASSERT_EQ(m.Cmd(c.code).ResultCode, OK);
        m.Now = 6000;
        EXPECT_EQ(m.Status().MOT_STATUS, 0);
        EXPECT_EQ(m.Speed(), 0);
    }
}

TEST(SimModel, PositionIsA22BitSignedNumber) {
    // The range runs from -2097152 to 2097151, so one step past either end comes out at the other.
    EXPECT_EQ(WrapPosition(1 << 21), -(1 << 21));
    EXPECT_EQ(WrapPosition(-(1 << 21) - 1), (1 << 21) - 1);
    TModel m;
    m.Fast();
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_MOVE_R, 5).ResultCode, OK);
    m.Now = 1000;
    EXPECT_EQ(m.Position(), -5);
    // An argument of 2^22 - 10 is position -10: five steps further back.
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_GO_TO, (1u << 22) - 10).ResultCode, OK);
    m.Now = 1001;
    // Direction 0 one millisecond in shows that the target was read as -10. Read as an unsigned
    // number, it would have sent the motor forward.
    EXPECT_EQ(m.Status().DIR, 0);
    m.Now = 2000;
    EXPECT_EQ(m.Position(), -10);
}

TEST(SimModel, ScanZeroStopsAtTheSwitchAndLatchesTheEvent) {
    TModel m;
    m.Fast();
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_MOVE_R, 700).ResultCode, OK);
    m.Now = 1000;
    ASSERT_EQ(m.Position(), -700);
    EXPECT_EQ(m.Status().SW_F, 0);
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_SCAN_ZERO_F, 3000).ResultCode, OK);
    // 700 steps at 3000 per second take about a quarter of a second plus ramps, so the search has
    // ended by now.
    m.Now = 2000;
    EXPECT_EQ(m.Position(), 0);
    TpowerSTEP_STATUS_Byte s = m.Status();
    // SW_F follows the switch, while SW_EVN stays set until GET_STATUS_AND_CLR clears it.
    EXPECT_EQ(s.SW_F, 1);
    EXPECT_EQ(s.SW_EVN, 1);
    EXPECT_EQ(m.Cmd(CMD_PowerSTEP01_GET_STATUS_AND_CLR).ResultCode, OK);
    EXPECT_EQ(m.Status().SW_EVN, 0);
}

TEST(SimModel, GoUntilRunsUntilTheInputRises) {
    TModel m;
    m.Fast();
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_GO_UNTIL_F, 3).ResultCode, OK);
    m.Now = 300;
    EXPECT_GT(m.Speed(), 0);
    // The command names the input by number and SetInputs takes a bit mask, so input 3 is 1 << 3.
    // The time given matches Now, which keeps the model's clock in step.
    m.Controller().SetInputs(1 << 3, 300);
    m.Now = 1000;
    EXPECT_EQ(m.Speed(), 0);
    // 8 is refused as an input number, while 3 was accepted above.
    EXPECT_EQ(m.Cmd(CMD_PowerSTEP01_GO_UNTIL_F, 8).ResultCode, ERROR_RANGE);
}

// Programs for memories 0 and 1 and the position expected when they have ended. An empty Mem1 is
// not written at all.
struct TProgramCase {
    const char* Name;
    std::vector<std::uint32_t> Mem0;
    std::vector<std::uint32_t> Mem1;
    std::int32_t Position;
};

TEST(SimModel, ProgramsRunToEnd) {
    // Jump and call arguments are memory * 256 + word, so 1 * 256 + 1 is word 1 of memory 1. The
    // loop argument is the block length plus 1024 times the number of passes: two words run three
    // times give (10 + 1) * 3 = 33. Words that must be skipped carry large moves, so running one
    // by mistake shows in the position.
    const TProgramCase cases[] = {
        {"moves and END", {W(16, 100), W(17, 30), W(0), W(16, 999)}, {}, 70},
        {"running off the end", {W(16, 10)}, {}, 10},
        {"loop runs the block times in all",
         {W(16, 10), W(16, 1), W(44, 2 + 3 * 1024), W(0)},
         {},
         33},
        {"call and return", {W(45, 1 * 256 + 0), W(16, 5), W(0)}, {W(16, 100), W(46)}, 105},
        {"go-to skips", {W(41, 0 * 256 + 2), W(16, 1000), W(16, 7), W(0)}, {}, 7},
        {"go-to another memory", {W(41, 1 * 256 + 1)}, {W(16, 1000), W(17, 4), W(0)}, -4},
        {"pauses", {W(35, 200), W(16, 3), W(60, 1), W(16, 3), W(0)}, {}, 6},
        {"if-zero jumps at position 0", {W(57, 2), W(16, 50), W(16, 8), W(0)}, {}, 8},
        {"if-in0 falls through while low", {W(42, 3), W(16, 2), W(0), W(16, 50), W(0)}, {}, 2},
    };
    for (const TProgramCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TModel m;
        m.Fast();
        m.Write(0, c.Mem0);
        if (!c.Mem1.empty())
            m.Write(1, c.Mem1);
        ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_START_PROGRAM_MEM0).ResultCode, OK);
        // Time jumps here in one go, so the next request makes the model work through the whole
        // program, pauses and moves included.
        m.Now = 10000;
        EXPECT_EQ(m.Position(), c.Position);
        EXPECT_FALSE(m.Controller().Snapshot().ProgramRunning);
        // No case may end through a command error, not even the program that runs off its end
        // without END.
        EXPECT_EQ(m.Status().CMD_ERROR, 0);
    }
}

TEST(SimModel, PauseLastsItsMilliseconds) {
    TModel m;
    // The relay is switched on right after the pause, so its state tells whether the 500 ms are
    // over; the checks sit 1 ms to each side.
    m.Write(0, {W(35, 500), W(36), W(0)});
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_START_PROGRAM_MEM0).ResultCode, OK);
    m.Now = 499;
    EXPECT_EQ(m.Cmd(CMD_PowerSTEP01_GET_RELE).ResultCode, STATUS_RELE_CLR);
    m.Now = 501;
    EXPECT_EQ(m.Cmd(CMD_PowerSTEP01_GET_RELE).ResultCode, STATUS_RELE_SET);
}

TEST(SimModel, WaitOnAnInputAndStopProgram) {
    TModel m;
    m.Write(0, {W(39), W(36), W(0)});
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_START_PROGRAM_MEM0).ResultCode, OK);
    m.Now = 5000;
    EXPECT_EQ(m.Cmd(CMD_PowerSTEP01_GET_RELE).ResultCode, STATUS_RELE_CLR);
    // A second start is refused while the program waits, and the run in progress is kept.
    EXPECT_EQ(m.Cmd(CMD_PowerSTEP01_START_PROGRAM_MEM0).ResultCode, ERROR_PROGRAMS);
    m.Controller().SetInputs(1, 5000);
    m.Now = 5002;
    EXPECT_EQ(m.Cmd(CMD_PowerSTEP01_GET_RELE).ResultCode, STATUS_RELE_SET);

    // The input is low again so that the second run waits too. The relay is still on from the
    // first run and is cleared by hand, or the last check could not tell whether the stopped
    // program went on.
    m.Controller().SetInputs(0, 5002);
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_START_PROGRAM_MEM0).ResultCode, OK);
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_CLR_RELE).ResultCode, OK);
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_STOP_PROGRAM_MEM).ResultCode, OK);
    EXPECT_FALSE(m.Controller().Snapshot().ProgramRunning);
    // The input rises only after the stop; a program that was merely paused would now switch the
    // relay on.
    m.Controller().SetInputs(1, 6000);
    m.Now = 7000;
    EXPECT_EQ(m.Cmd(CMD_PowerSTEP01_GET_RELE).ResultCode, STATUS_RELE_CLR);
}

TEST(SimModel, AnEndlessJumpLoopDoesNotStallTheController) {
    TModel m;
    // The word jumps to itself and uses up no time. The model therefore has to limit how many
    // words it runs before it returns, or the request at 50 would never be answered.
    m.Write(0, {W(41, 0)});
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_START_PROGRAM_MEM0).ResultCode, OK);
    m.Now = 50;
    EXPECT_EQ(m.Cmd(CMD_PowerSTEP01_GET_SPEED).ResultCode, COMMAND_GET_SPEED);
    EXPECT_TRUE(m.Controller().Snapshot().ProgramRunning);
}

TEST(SimModel, FaultyProgramsAreRefusedOrStopWithACommandError) {
    TModel m;
    std::vector<std::uint32_t> tooLong(SimProgramMaxWords + 1, W(0));
    EXPECT_EQ(m.Send(BuildWriteProgramRequest(1, 0, 0, tooLong)).ResultCode, ERROR_PROGRAMS);
    const std::uint32_t unknownCode[] = {63u << 4};
    EXPECT_EQ(m.Send(BuildWriteProgramRequest(1, 0, 0, unknownCode)).ResultCode, ERROR_PROGRAMS);

    // The write is accepted, as a jump target is checked when the jump runs. The program then
    // stops with CMD_ERROR set.
    m.Write(0, {W(41, 3 * 256 + 9)}); // to a word that does not exist
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_START_PROGRAM_MEM0).ResultCode, OK);
    m.Now = 10;
    EXPECT_EQ(m.Status().CMD_ERROR, 1);
    EXPECT_FALSE(m.Controller().Snapshot().ProgramRunning);

    // The long pause keeps memory 1 running through the writes below. Starting it also shows that
    // the earlier error does not block a new program.
    m.Write(1, {W(35, 100000)});
    ASSERT_EQ(m.Cmd(CMD_PowerSTEP01_START_PROGRAM_MEM1).ResultCode, OK);
    EXPECT_EQ(m.Send(BuildWriteProgramRequest(1, 0, 1, tooLong)).ResultCode, ERROR_PROGRAMS);
    const std::uint32_t one[] = {W(0)};
    EXPECT_EQ(m.Send(BuildWriteProgramRequest(1, 0, 1, one)).ResultCode, ERROR_PROGRAMS)
        << "the running program's memory is locked";
    // The lock covers the running memory alone, so memory 2 can still be written.
    EXPECT_EQ(m.Send(BuildWriteProgramRequest(1, 0, 2, one)).ResultCode, OK);
}

TEST(SimModel, SameRequestsAtTheSameTimesGiveTheSameReplies) {
    // Each call builds its own model, so two equal traces mean that no outside clock, random
    // number or shared state reaches the results.
    const auto run = [] {
        TModel m;
        m.Write(0, {W(7, 3000), W(6, 4000), W(16, 5000), W(17, 1234), W(0)});
        m.Cmd(CMD_PowerSTEP01_START_PROGRAM_MEM0);
        std::vector<std::int32_t> trace;
        // 37 ms does not divide evenly into the ramps and moves, so the samples fall at varied
        // points within them.
        for (m.Now = 0; m.Now < 6000; m.Now += 37) {
            trace.push_back(m.Position());
            trace.push_back(m.Speed());
        }
        return trace;
    };
    EXPECT_EQ(run(), run());
}

} // namespace
