/*
 * Talks to a running simulator as a station would and checks the result codes, values and status
 * words that come back. A test opens a client, authorises it and then sends commands or whole
 * frames; until the authorisation succeeds the controller answers ERROR_ACCESS. The authorisation
 * belongs to one connection, while the password, program memories and driver state belong to the
 * controller. Some tests also reach past the protocol to `server`, to set inputs or to take a
 * snapshot.
 */
#include "SimFixture.h"

#include "protocol/CommandCodes.h"
#include "protocol/CommandWord.h"
#include "protocol/PowerStepStatus.h"

namespace {

// The same command is sent before and after the failed attempt, to show that a wrong password
// opens nothing. The LAN request proves that the check covers other frame types too, not just
// driver commands.
TEST_F(SimFixture, AuthorisationRefusesAWrongPasswordAndServesNothingBeforeIt) {
    auto client = Tcp();
    EXPECT_EQ(Command(*client, CMD_PowerSTEP01_GET_SPEED).ResultCode, ERROR_ACCESS);
    EXPECT_EQ(Authorize(*client, "0123456789ABCDEE"), ERROR_ACCESS);
    EXPECT_EQ(Decode(client->Exchange(BuildGetLanRequest(3, 1))).ResultCode, ERROR_ACCESS);
    EXPECT_EQ(Command(*client, CMD_PowerSTEP01_GET_SPEED).ResultCode, ERROR_ACCESS);
}

TEST_F(SimFixture, AuthorisationAcceptsThePasswordAndReportsTheVersion) {
    auto client = Tcp();
    const TReplyDescription reply = Decode(
        client->Exchange(BuildAuthorizeRequest(TestPassword, EthernetAuthorizeIdentification)));
    EXPECT_EQ(reply.ResultCode, OK_ACCESS);
    EXPECT_EQ(reply.ProtocolVersion, 3);
    // A successful read answers with a code of its own instead of OK, which tells the station what
    // the value means.
    EXPECT_EQ(Command(*client, CMD_PowerSTEP01_GET_MAX_SPEED).ResultCode, COMMAND_GET_MAX_SPEED);
}

TEST_F(SimFixture, AuthorisationBelongsToTheConnection) {
    auto first = Tcp();
    ASSERT_EQ(Authorize(*first, TestPassword), OK_ACCESS);
    // Destroying the client closes its socket, so the second connection starts after the first is
    // gone and must not inherit its rights.
    first.reset();
    auto second = Tcp();
    EXPECT_EQ(Command(*second, CMD_PowerSTEP01_GET_SPEED).ResultCode, ERROR_ACCESS);
}

// One setting command and the query that reads its effect back. Expected is the result code of the
// query; the setting command itself must answer OK.
struct TRoundTrip {
    std::uint8_t SetCode;
    std::uint32_t SetArgument;
    std::uint8_t GetCode;
    std::uint8_t Expected;
    std::int32_t Value;
};

TEST_F(SimFixture, CommandsRoundTripWithTheResultCodesTheStationUnderstands) {
    auto client = Tcp();
    ASSERT_EQ(Authorize(*client, TestPassword), OK_ACCESS);
    // The rows run in order against one controller. The relay queries carry the state in the
    // result code, with a value of 0 both times. SET_MODE is accepted only in high impedance, so
    // it stands before HARD_STOP.
    const TRoundTrip cases[] = {
        {CMD_PowerSTEP01_SET_MAX_SPEED, 5000, CMD_PowerSTEP01_GET_MAX_SPEED, COMMAND_GET_MAX_SPEED,
         5000},
        {CMD_PowerSTEP01_SET_MIN_SPEED, 120, CMD_PowerSTEP01_GET_MIN_SPEED, COMMAND_GET_MIN_SPEED,
         120},
        {CMD_PowerSTEP01_SET_RELE, 0, CMD_PowerSTEP01_GET_RELE, STATUS_RELE_SET, 0},
        {CMD_PowerSTEP01_CLR_RELE, 0, CMD_PowerSTEP01_GET_RELE, STATUS_RELE_CLR, 0},
        {CMD_PowerSTEP01_SET_MODE, 0x5A5A5, CMD_PowerSTEP01_GET_MODE, COMMAND_GET_MODE, 0x5A5A5},
        {CMD_PowerSTEP01_RESET_POS, 0, CMD_PowerSTEP01_GET_ABS_POS, COMMAND_GET_ABS_POS, 0},
        {CMD_PowerSTEP01_RESET_POS, 0, CMD_PowerSTEP01_GET_EL_POS, COMMAND_GET_EL_POS, 0},
        {CMD_PowerSTEP01_HARD_STOP, 0, CMD_PowerSTEP01_GET_SPEED, COMMAND_GET_SPEED, 0},
    };
    for (const TRoundTrip& c : cases) {
        // The cast makes the trace print a number; a std::uint8_t would be printed as a character.
        SCOPED_TRACE(int{c.SetCode});
        EXPECT_EQ(Command(*client, c.SetCode, c.SetArgument).ResultCode, OK);
        const TReplyDescription reply = Command(*client, c.GetCode);
        EXPECT_EQ(reply.ResultCode, c.Expected);
        EXPECT_EQ(reply.ReturnValue, c.Value);
        EXPECT_TRUE(reply.StatusWord.has_value());
    }
}

TEST_F(SimFixture, StatusInEventCarriesInputsMaskAndWait) {
    auto client = Tcp();
    ASSERT_EQ(Authorize(*client, TestPassword), OK_ACCESS);
    // Sets the lowest and the highest of eight inputs on the first controller, so a reversed or
    // cut byte would show.
    server->SetInputs(0, 0x81);
    // The argument packs two bytes: 2 * 256 + 9 = 521. The low byte 9 comes back as the mask in
    // ReturnData[1] and the high byte 2 as the wait in ReturnData[2].
    ASSERT_EQ(Command(*client, CMD_PowerSTEP01_SET_MASK_EVENT, 2 * 256 + 9).ResultCode, OK);
    const TReplyDescription reply = Command(*client, CMD_PowerSTEP01_STATUS_IN_EVENT);
    EXPECT_EQ(reply.ResultCode, COMMAND_GET_STATUS_IN_EVENT);
    EXPECT_EQ(reply.ReturnData[0], 0x81);
    EXPECT_EQ(reply.ReturnData[1], 9);
    EXPECT_EQ(reply.ReturnData[2], 2);
}

TEST_F(SimFixture, RefusesWhatARealControllerWould) {
    auto client = Tcp();
    ASSERT_EQ(Authorize(*client, TestPassword), OK_ACCESS);
    EXPECT_EQ(Command(*client, CMD_PowerSTEP01_SET_MAX_SPEED, 20000).ResultCode, ERROR_RANGE);
    EXPECT_EQ(Command(*client, CMD_PowerSTEP01_SET_ACC, 0).ResultCode, ERROR_RANGE);
    EXPECT_EQ(Command(*client, 61).ResultCode, ERROR_NO_COMMAND);
    // No program is running, so there is nothing to jump within; the next line fails because this
    // test has written nothing to memory 2.
    EXPECT_EQ(Command(*client, CMD_PowerSTEP01_GOTO_PROGRAM, 0).ResultCode, ERROR_PROGRAMS);
    EXPECT_EQ(Command(*client, CMD_PowerSTEP01_START_PROGRAM_MEM2).ResultCode, ERROR_PROGRAMS);

    // The type is changed before Exchange packs the frame, so the checksum is right and the
    // unknown type is the only reason to refuse.
    TLanCommand unknownType = BuildGetLanRequest(3, 5);
    unknownType.CMD_Type = CODE_CMD_ERROR_GET;
    EXPECT_EQ(Decode(client->Exchange(unknownType)).ResultCode, ERROR_NO_COMMAND);

    // Here the damage comes after packing: one flipped bit leaves the checksum wrong. The frame
    // goes out through SendRaw because Send would pack it afresh with a matching checksum.
    std::vector<std::uint8_t> corrupt = XorAndPackToBuffer(BuildGetLanRequest(3, 6));
    corrupt[0] ^= 0x10;
    ASSERT_TRUE(client->SendRaw(corrupt));
    EXPECT_EQ(Decode(client->ReadFrame()).ResultCode, ERROR_XOR);
}

TEST_F(SimFixture, SetModeIsAcceptedOnlyWhileTheBridgesAreInHighImpedance) {
    auto client = Tcp();
    ASSERT_EQ(Authorize(*client, TestPassword), OK_ACCESS);
    // This query is used only to obtain a status word, since it moves nothing. It shows that a
    // controller starts in high impedance.
    TReplyDescription reply = Command(*client, CMD_PowerSTEP01_STATUS_IN_EVENT);
    ASSERT_TRUE(reply.StatusWord);
    EXPECT_EQ(GETPowerStep_STATUS(*reply.StatusWord).HIZ, 1);
    EXPECT_EQ(Command(*client, CMD_PowerSTEP01_SET_MODE, 0x1234).ResultCode, OK);

    // A stop and a short move bring the bridges out of high impedance, the state in which the mode
    // is locked.
    ASSERT_EQ(Command(*client, CMD_PowerSTEP01_HARD_STOP).ResultCode, OK);
    ASSERT_EQ(Command(*client, CMD_PowerSTEP01_MOVE_F, 10).ResultCode, OK);
    reply = Command(*client, CMD_PowerSTEP01_SET_MODE, 0x4321);
    EXPECT_EQ(reply.ResultCode, ERROR_RANGE);
    EXPECT_EQ(GETPowerStep_STATUS(*reply.StatusWord).HIZ, 0);
    EXPECT_EQ(GETPowerStep_STATUS(*reply.StatusWord).CMD_ERROR, 1);
    // The refused command must leave the earlier mode untouched.
    EXPECT_EQ(Command(*client, CMD_PowerSTEP01_GET_MODE).ReturnValue, 0x1234);

    // The same value is accepted once the bridges are released, so it was the state that was
    // refused before and not the number.
    ASSERT_EQ(Command(*client, CMD_PowerSTEP01_HARD_HI_Z).ResultCode, OK);
    EXPECT_EQ(Command(*client, CMD_PowerSTEP01_SET_MODE, 0x4321).ResultCode, OK);
}

TEST_F(SimFixture, LanBlockIsReadAndSet) {
    auto client = Tcp();
    ASSERT_EQ(Authorize(*client, TestPassword), OK_ACCESS);
    TReplyDescription reply = Decode(client->Exchange(BuildGetLanRequest(3, 7)));
    ASSERT_TRUE(reply.LanBlock);
    EXPECT_EQ(FromLanArray(*reply.LanBlock), DefaultLanParameters());

    TLan_Parameters changed = DefaultLanParameters();
    changed.ip = {10, 0, 0, 7};
    changed.port = 502;
    changed.dhcp = 0;
    // The raw frame is kept because its third byte, the frame type, is checked as well as the
    // decoded result. It must exist before it is dereferenced.
    const auto setFrame = client->Exchange(BuildSetLanRequest(3, 8, ToLanArray(changed)));
    ASSERT_TRUE(setFrame);
    EXPECT_EQ((*setFrame)[2], CODE_CMD_RESPONSE);
    EXPECT_EQ(Decode(setFrame).ResultCode, OK);

    reply = Decode(client->Exchange(BuildGetLanRequest(3, 9)));
    ASSERT_TRUE(reply.LanBlock);
    EXPECT_EQ(FromLanArray(*reply.LanBlock), changed);

    // One byte is removed and the length field adjusted to match, so the frame is consistent in
    // itself and only the size of the LAN block is wrong.
    TLanCommand shortBlock = BuildSetLanRequest(3, 10, ToLanArray(changed));
    shortBlock.Data.pop_back();
    shortBlock.Length_Data = static_cast<std::uint16_t>(shortBlock.Data.size());
    EXPECT_EQ(Decode(client->Exchange(shortBlock)).ResultCode, ERROR_LEN);
}

TEST_F(SimFixture, NewPasswordIsNeededAtTheNextAuthorisation) {
    auto client = Tcp();
    ASSERT_EQ(Authorize(*client, TestPassword), OK_ACCESS);
    const auto reply = client->Exchange(BuildSetPasswordRequest(3, 11, "00000000CAFEF00D"));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[2], CODE_CMD_RESPONSE);
    EXPECT_EQ(Decode(reply).ResultCode, OK);
    // The connection that changed the password stays authorised; the new one matters only when a
    // client next authorises.
    EXPECT_EQ(Command(*client, CMD_PowerSTEP01_GET_SPEED).ResultCode, COMMAND_GET_SPEED);

    auto next = Tcp();
    // The old password fails first, and the new one then succeeds on the same connection, so a
    // refused attempt does not bar another.
    EXPECT_EQ(Authorize(*next, TestPassword), ERROR_ACCESS);
    EXPECT_EQ(Authorize(*next, "00000000CAFEF00D"), OK_ACCESS);
}

TEST_F(SimFixture, ResetStopsTheDriverAndTheProgramAndKeepsTheMemories) {
    auto client = Tcp();
    ASSERT_EQ(Authorize(*client, TestPassword), OK_ACCESS);
    // The long wait keeps the program running while the following checks are made. The words are
    // kept to compare with the memory at the end.
    const std::vector<std::uint32_t> words = {ComposeCommandWord(CMD_PowerSTEP01_SET_WAIT, 100000),
                                              ComposeCommandWord(CMD_PowerSTEP01_END, 0)};
    ASSERT_EQ(Decode(client->Exchange(BuildWriteProgramRequest(3, 1, 2, words))).ResultCode, OK);
    // The relay is switched on beforehand so that its state after the reset says something.
    ASSERT_EQ(Command(*client, CMD_PowerSTEP01_SET_RELE).ResultCode, OK);
    ASSERT_EQ(Command(*client, CMD_PowerSTEP01_START_PROGRAM_MEM2).ResultCode, OK);
    EXPECT_TRUE(server->Snapshot(0).ProgramRunning);
    // Motion belongs to the program while it runs.
    EXPECT_EQ(Command(*client, CMD_PowerSTEP01_RUN_F, 500).ResultCode, ERROR_PROGRAMS);

    const TReplyDescription reply = Command(*client, CMD_PowerSTEP01_RESET_POWERSTEP01);
    EXPECT_EQ(reply.ResultCode, OK);
    EXPECT_EQ(GETPowerStep_STATUS(*reply.StatusWord).HIZ, 1);
    // The snapshot comes straight from the simulator, so it shows the program, speed and relay
    // without further commands that might change them. Program and motion are gone, while the
    // relay stays on.
    const TSimSnapshot after = server->Snapshot(0);
    EXPECT_FALSE(after.ProgramRunning);
    EXPECT_EQ(after.Speed, 0u);
    EXPECT_TRUE(after.Relay);
    // Reading memory 2 back word for word shows that the reset did not erase it.
    EXPECT_EQ(Decode(client->Exchange(BuildReadProgramRequest(3, 2, 2))).ProgramWords, words);
}

} // namespace
