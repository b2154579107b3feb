/*
 * Exercises TControllerParametersFlow against the simulated controller, checking what choosing a
 * row, reading, applying and closing send to it and what they leave in the row, the link,
 * CommonDatas and the log. The fixture's `parameters` object takes the window's place: it records
 * the actions, reads and lamps that the tests wait for. Apply takes the alias, scale and switches
 * at once, but the mode is settled later: a status request goes first, SET_MODE follows only if
 * the phases are not energised, and a read back confirms it. Polling rests while the flow is open
 * and is given back when it leaves the row or closes.
 */
#include "devices_flow/FlowFixture.h"
#include "link/LinkManager.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"
#include "devices/MotorTexts.h"
#include "link/Log.h"
#include "protocol/StateWord.h"

using namespace std::chrono_literals;

// Helpers that open and close a flow as its window would. The tests register a row, call Open, act
// through ui and call Close. They hold the flow in a unique_ptr so that Close can destroy it at a
// chosen moment, with the link still there to get its polling back.
class ControllerParametersFlowTest : public FlowFixture {
protected:
    // A registered Ethernet controller whose link polls.
    int ConnectPolling() {
        StartSim();
        auto link = ConnectEthernet();
        EXPECT_EQ(link->SocketAuthorized(), 1);
        const int row = Register(link, ConTypeEthernet, /*poll=*/true);
        // Waiting for the first speed request proves that polling runs before a flow pauses it.
        // Otherwise a test of the pause could pass on a link that had never polled.
        EXPECT_TRUE(WaitUntil([&] { return CountCode(CMD_PowerSTEP01_GET_SPEED) > 0; }));
        return row;
    }

    // Opens the flow on `row` as the window does, with its first read.
    void Open(TControllerParametersFlow& flow, int row) {
        // Show comes first so that `parameters` is already attached when Choose and the first read
        // produce something to record.
        ui.Run([&] {
            parameters->Show(&flow);
            flow.Choose(row);
            flow.AskMotorParameters();
        });
        // The read is answered later, so Open waits until it has been recorded. ASSERT_TRUE needs
        // a function that returns void, which is why Open hands nothing back.
        ASSERT_TRUE(WaitUntil([&] { return OnUi([&] { return parameters->MotorReads > 0; }); }));
    }

    void Close(std::unique_ptr<TControllerParametersFlow>& flow) {
        // The flow is detached before it is destroyed, so `parameters` is not left pointing at a
        // dead object. Doing both in one task keeps other ui work from running in between.
        ui.Run([&] {
            parameters->Show(nullptr);
            flow.reset();
        });
    }

    // A log line of `sender` that begins with `start`, with its status.
    static std::optional<std::uint8_t> LoggedFrom(const std::string& sender,
                                                  const std::string& start) {
        // Stays empty if no line matches, so comparing the result with a status also checks that
        // the line exists. The whole log is read, and with several matches the last one wins.
        std::optional<std::uint8_t> status;
        EventLog().Read(EventLog().First(), EventLog().End(),
                        [&](std::uint64_t, const TLogLine& line, std::string_view from) {
                            // The sender must match exactly, the message only at its start, so
                            // callers can leave out a tail they don't want to spell out.
                            if (from == sender && line.Message.starts_with(start))
                                status = line.Status;
                        });
        return status;
    }
    static std::string T(int index) { return Lang.GetLangAddF(index); }

    bool Polled(std::chrono::milliseconds within) {
        // Only requests after this call count, whatever was sent earlier. A true result comes back
        // as soon as one arrives, while a false one takes the whole of `within`.
        const int before = CountCode(CMD_PowerSTEP01_GET_SPEED);
        return WaitUntil([&] { return CountCode(CMD_PowerSTEP01_GET_SPEED) > before; }, within);
    }
};

TEST_F(ControllerParametersFlowTest, FullApplyExchangeSetsTheModeOnceAndConfirmsIt) {
    const int row = ConnectPolling();
    auto flow = std::make_unique<TControllerParametersFlow>();
    Open(*flow, row);
    EXPECT_FALSE(OnUi([&] { return flow->Marks.Pending; }));

    const TMotorControls wanted{true, 4, 0, 15, 1}; // 1/16, 1.5 A, 50 %
    TApplyValues values;
    values.Alias = "axis X";
    values.ScaleText = "200";
    values.Controls = wanted;
    values.Switches = {true, false, true};
    ui.Run([&] {
        // Clears what Open left behind, so the actions and reads seen below come from Apply alone.
        parameters->Controls = wanted;
        parameters->Actions.clear();
        parameters->MotorReads = 0;
    });
    EXPECT_EQ(OnUi([&] { return flow->Apply(values); }),
              TControllerParametersFlow::TApplyResult::Sent);

    // STATUS_IN_EVENT -> SET_MODE -> OK -> GET_MODE -> confirmed.
    ASSERT_TRUE(WaitUntil(
        [&] { return OnUi([&] { return parameters->MotorReads > 0 && !flow->Marks.Pending; }); }));
    using A = TControllerParametersFlow::TResultAction;
    // The exact list matters: a repeated SET_MODE or a missing read back would change it.
    EXPECT_EQ(OnUi([&] { return parameters->Actions; }),
              (std::vector<A>{A::SetModeSent, A::ReadBack}));
    EXPECT_EQ(CountCode(CMD_PowerSTEP01_SET_MODE), 1);
    // Read from the simulator itself, so this shows that the mode arrived and not just that the
    // flow believes so.
    EXPECT_EQ(sim->Snapshot(0).Mode, 146945u);
    EXPECT_EQ(OnUi([&] { return parameters->Shown; }), wanted);

    // Apply has already stored the typed alias and scale ("200" becomes 200), and the log line
    // below is looked up under that new alias.
    const Tcontroller entry = *LinkManager().Row(row);
    EXPECT_EQ(entry.alias, "axis X");
    EXPECT_EQ(entry.scale, 200);
    EXPECT_EQ(CommonDatas->MotorProp.Microstepping, 4);
    EXPECT_EQ(CommonDatas->MotorProp.WorkCurrent, 15);
    EXPECT_EQ(CommonDatas->MotorProp.scale, 200);
    EXPECT_TRUE(CommonDatas->MotorPropApplied) << "the exit saves them into the motor profile";
    // One readable line says what the controller holds now.
    EXPECT_EQ(LoggedFrom("axis X", T(TextMotorSettingsApplied) + " axis X: " + MotorTypeItems()[0] +
                                       ", " + MicrosteppingItems(T(140))[4] + ", " +
                                       RatedCurrentItems(T(142), '.')[15] + ", " +
                                       StopCurrentItems(T(143))[1]),
              LogStatusGood);
    Close(flow);
}

TEST_F(ControllerParametersFlowTest, PhasesEnergisedRefuseTheModeAndSendNothing) {
    const int row = ConnectPolling();
    auto link = LinkManager().LinkOfRow(0);
    link->SendCommand(CMD_PowerSTEP01_MOVE_F, 10);
    // Bit 0 of the status word going to 0 is the sign used here that the phases are energised.
    // Without this wait, Apply could still meet the earlier state and send its mode.
    ASSERT_TRUE(WaitUntil([&] { return (sim->Snapshot(0).StatusWord & 1) == 0; }));

    auto flow = std::make_unique<TControllerParametersFlow>();
    Open(*flow, row);
    TApplyValues values;
    values.Alias = "a";
    values.ScaleText = "1";
    // Emptied before Apply, so the front element is the first action that Apply causes.
    ui.Run([&] { parameters->Actions.clear(); });
    ui.Run([&] { flow->Apply(values); });
    // Apply returns before the controller has answered, so the refusal has to be waited for.
    ASSERT_TRUE(WaitUntil([&] { return OnUi([&] { return !parameters->Actions.empty(); }); }));
    EXPECT_EQ(OnUi([&] { return parameters->Actions.front(); }),
              TControllerParametersFlow::TResultAction::PhasesEnergised);
    // This refusal leaves Pending set, since the settings asked for are still not in the
    // controller. A failed Apply, by contrast, clears Pending and sets ApplyFailed.
    EXPECT_TRUE(OnUi([&] { return flow->Marks.PhasesEnergised && flow->Marks.Pending; }));
    EXPECT_EQ(CountCode(CMD_PowerSTEP01_SET_MODE), 0);
    EXPECT_EQ(LoggedFrom("a", T(TextMotorSettingsPhasesOn) + " a: "), LogStatusError);
    Close(flow);
}

TEST_F(ControllerParametersFlowTest, PollingStopsWhileOpenAndResumesAfter) {
    const int row = ConnectPolling();
    auto link = LinkManager().LinkOfRow(0);
    auto flow = std::make_unique<TControllerParametersFlow>();
    Open(*flow, row);
    EXPECT_FALSE(link->AskedStatus);
    EXPECT_TRUE(PollsSuspended);
    // Silence can only be shown by waiting it out, here for eight times FastMs with no new speed
    // request.
    EXPECT_FALSE(Polled(std::chrono::milliseconds(8 * FastMs)));

    Close(flow);
    EXPECT_FALSE(PollsSuspended);
    EXPECT_TRUE(link->AskedStatus);
    EXPECT_TRUE(Polled(3s));
}

TEST_F(ControllerParametersFlowTest, ALinkThatDidNotPollStaysIdleAfterClosing) {
    StartSim();
    auto link = ConnectEthernet();
    const int row = Register(link, ConTypeEthernet, /*poll=*/false);
    auto flow = std::make_unique<TControllerParametersFlow>();
    Open(*flow, row);
    Close(flow);
    // The closing status request is answered, and nothing polls after it.
    EXPECT_TRUE(WaitUntil([&] { return CountCode(CMD_PowerSTEP01_STATUS_IN_EVENT) > 0; }));
    // Closing gives the link back its earlier state instead of turning polling on: it was
    // registered with poll=false, so it stays that way.
    EXPECT_FALSE(link->AskedStatus);
    EXPECT_FALSE(Polled(std::chrono::milliseconds(8 * FastMs)));
}

TEST_F(ControllerParametersFlowTest, BadScaleChangesNothingAndSendsNothing) {
    const int row = ConnectPolling();
    auto flow = std::make_unique<TControllerParametersFlow>();
    Open(*flow, row);
    // Both values are taken after Open, so the first read's own effects are not put down to the
    // refused applies.
    const TMotor before = CommonDatas->MotorProp;
    const int statusBefore = CountCode(CMD_PowerSTEP01_STATUS_IN_EVENT);
    // The scale has to be a whole number above zero. "3.5" is refused outright, not cut down to 3.
    for (const char* scale : {"0", "-5", "ten", "", "3.5"}) {
        TApplyValues values;
        values.Alias = "changed";
        values.ScaleText = scale;
        EXPECT_EQ(OnUi([&] { return flow->Apply(values); }),
                  TControllerParametersFlow::TApplyResult::BadScale)
            << scale;
    }
    // The scale is judged before anything is stored, so "changed" never reaches the row and the
    // alias it was registered with remains.
    EXPECT_EQ(LinkManager().Row(row)->alias, "bench");
    EXPECT_EQ(CommonDatas->MotorProp, before);
    EXPECT_FALSE(CommonDatas->MotorPropApplied);
    EXPECT_EQ(CountCode(CMD_PowerSTEP01_STATUS_IN_EVENT), statusBefore);
    Close(flow);
}

TEST_F(ControllerParametersFlowTest, SwitchingControllersGivesThePreviousLinkItsPollingBack) {
    StartSim();
    auto first = ConnectEthernet();
    const int row0 = Register(first, ConTypeEthernet, true);
    // A row added by hand with no link behind it, which gives the flow something to switch to
    // without a second controller.
    Tcontroller gone;
    gone.ConType = ConTypeDisconnected;
    gone.alias = "old";
    const int row1 = static_cast<int>(LinkManager().AppendRow(gone));
    auto flow = std::make_unique<TControllerParametersFlow>();
    Open(*flow, row0);
    EXPECT_FALSE(first->AskedStatus);
    // Leaving a row must hand polling back at once; the flow stays open and only its choice
    // changes.
    ui.Run([&] { flow->Choose(row1); });
    EXPECT_TRUE(first->AskedStatus);
    // A disconnected entry has no link: reading sends nothing.
    EXPECT_FALSE(OnUi([&] { return flow->AskMotorParameters(); }));
    Close(flow);
}

TEST_F(ControllerParametersFlowTest, StatusReportsLightTheLampsOnlyForTheShownController) {
    const int row = ConnectPolling();
    auto flow = std::make_unique<TControllerParametersFlow>();
    Open(*flow, row);
    // The first read's reply carries the status word of the shown controller.
    ASSERT_TRUE(WaitUntil([&] { return OnUi([&] { return parameters->Lamps.has_value(); }); }));
    // Dereferencing is allowed because the wait above has just shown that Lamps holds a value.
    const TLampStates lamps = OnUi([&] { return *parameters->Lamps; });
    EXPECT_EQ(lamps[static_cast<std::size_t>(TLamp::HIZ)], TLampState::Off);
    EXPECT_EQ(lamps[static_cast<std::size_t>(TLamp::Standby)], TLampState::On);
    // The identity differs from the shown controller's only by address. A status word reported for
    // it must yield no lamps at all, not a set of lamps that are off.
    const TControllerId other = ControllerIdentity(ConTypeEthernet, "127.0.0.2: 5000");
    EXPECT_FALSE(OnUi([&] { return flow->ShowPowerstep_status(other, 0).has_value(); }));
    Close(flow);
}

TEST_F(ControllerParametersFlowTest, TheThreeSwitchesTakeEffectAtApplyWhateverBecomesOfTheMode) {
    const int row = ConnectPolling();
    auto link = LinkManager().LinkOfRow(0);
    // The phases energised: the mode is refused, the switches still count.
    link->SendCommand(CMD_PowerSTEP01_MOVE_F, 10);
    ASSERT_TRUE(WaitUntil([&] { return (sim->Snapshot(0).StatusWord & 1) == 0; }));
    auto flow = std::make_unique<TControllerParametersFlow>();
    Open(*flow, row);

    // The second set flips all three values of the first, and the last clears the two still on, so
    // a switch that ignored Apply would show. The passes share one open flow, and the mode stays
    // refused throughout.
    for (const TLinkSwitches switches :
         {TLinkSwitches{false, true, false}, TLinkSwitches{true, false, true},
          TLinkSwitches{false, false, false}}) {
        TApplyValues values;
        values.Alias = "a";
        values.ScaleText = "1";
        values.Switches = switches;
        // Nothing is waited for after this call: the switches must be in force as soon as Apply
        // returns, before the controller can answer.
        ui.Run([&] { flow->Apply(values); });
        EXPECT_EQ(link->AskedCommandsData, switches.ShowCommandData);
        EXPECT_EQ(link->AskedAllData, switches.ShowAllData);
        EXPECT_EQ(OnUi([&] { return flow->LinkSwitches(); }), switches);
        EXPECT_EQ(CommonDatas->AskMotorStatus, switches.GetStatus);
        // Apply has taken over the switches, so none may still be marked as touched.
        EXPECT_EQ(OnUi([&] { return flow->Marks.SwitchTouched; }), (std::array<bool, 3>{}));
    }
    EXPECT_EQ(CountCode(CMD_PowerSTEP01_SET_MODE), 0);
    Close(flow);
    // Polling resumes by the last Get motor status switch: off.
    EXPECT_FALSE(link->AskedStatus);
}

TEST_F(ControllerParametersFlowTest, ApplyOnADisconnectedControllerFailsAtOnceAndKeepsTheSwitches) {
    const int row = ConnectPolling();
    auto flow = std::make_unique<TControllerParametersFlow>();
    Open(*flow, row);
    // The row loses its link while the flow is still open on it, so Apply can tell at once that
    // there is nobody to send to.
    ui.Run([&] { LinkManager().DisconnectController2(row, "by user"); });
    TApplyValues values;
    values.Alias = "kept";
    values.ScaleText = "7";
    values.Switches = {false, true, false};
    EXPECT_EQ(OnUi([&] { return flow->Apply(values); }),
              TControllerParametersFlow::TApplyResult::NotConnected);
    // With no reply to wait for, Apply fails within the call itself and leaves nothing pending.
    EXPECT_TRUE(OnUi([&] { return flow->Marks.ApplyFailed && !flow->Marks.Pending; }));
    // The failure concerns only the mode: the alias and the switches are stored all the same.
    EXPECT_EQ(LinkManager().Row(row)->alias, "kept");
    EXPECT_FALSE(CommonDatas->ShowCommandData);
    EXPECT_TRUE(CommonDatas->ShowAllData);
    EXPECT_EQ(LoggedFrom("kept", T(TextNotConnectedSettingsKept) + " kept"), LogStatusError);
    Close(flow);
}

TEST_F(ControllerParametersFlowTest, AnApplyThatLosesItsControllerEndsFailedAfterTheAllowance) {
    const int row = ConnectPolling();
    auto link = LinkManager().LinkOfRow(0);
    auto flow = std::make_unique<TControllerParametersFlow>();
    Open(*flow, row);
    // The controller goes away while the window's polling pause hides it.
    sim->Stop();
    TApplyValues values;
    values.Alias = "a";
    values.ScaleText = "1";
    // Sent means only that the request was handed to a link. Nobody has noticed yet that the
    // controller is gone, so the result is not NotConnected.
    EXPECT_EQ(OnUi([&] { return flow->Apply(values); }),
              TControllerParametersFlow::TApplyResult::Sent);
    EXPECT_TRUE(OnUi([&] { return flow->ApplyOutstanding(); }));
    // The status request finds nobody and the link ends.
    EXPECT_TRUE(link->WaitFinished(10s));
    // The end of the link does not settle the Apply, which stays outstanding until ApplyExpired is
    // called.
    EXPECT_TRUE(OnUi([&] { return flow->ApplyOutstanding(); }));
    // The window's allowance runs out.
    EXPECT_TRUE(OnUi([&] { return flow->ApplyExpired(); }));
    // ApplyExpired acts as well as answers: the call above turned the pending Apply into a failed
    // one.
    EXPECT_TRUE(OnUi([&] { return flow->Marks.ApplyFailed && !flow->Marks.Pending; }));
    EXPECT_FALSE(OnUi([&] { return flow->ApplyExpired(); })) << "a failure ends only once";
    EXPECT_EQ(LoggedFrom("a", T(TextNoAnswerNotConnected) + " a"), LogStatusError);
    Close(flow);
}

TEST_F(ControllerParametersFlowTest, AConfirmedApplyNeverExpires) {
    const int row = ConnectPolling();
    auto flow = std::make_unique<TControllerParametersFlow>();
    Open(*flow, row);
    TApplyValues values;
    values.Alias = "a";
    values.ScaleText = "1";
    // Open has already recorded a read, so without this reset the wait below could be met by that
    // old one.
    ui.Run([&] { parameters->MotorReads = 0; });
    ASSERT_EQ(OnUi([&] { return flow->Apply(values); }),
              TControllerParametersFlow::TApplyResult::Sent);
    // Four exchanges; generous for a loaded machine.
    ASSERT_TRUE(WaitUntil(
        [&] { return OnUi([&] { return parameters->MotorReads > 0 && !flow->Marks.Pending; }); },
        15s));
    // Once the Apply is confirmed nothing is outstanding, so a late allowance must return false
    // and must not mark a failure.
    EXPECT_FALSE(OnUi([&] { return flow->ApplyExpired(); }));
    EXPECT_FALSE(OnUi([&] { return flow->Marks.ApplyFailed; }));
    Close(flow);
}
