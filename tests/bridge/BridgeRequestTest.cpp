// What the bridge reads before anything reaches a controller: the fleet file
// and the requests on the cmd topics.

#include "BridgeRequest.h"
#include "BridgeFleet.h"

#include "app/StationRuntime.h"

#include <gtest/gtest.h>

namespace {

// `count` copies of a JSON row, comma-separated.
std::string Rows(int count, const std::string& row) {
    std::string rows;
    // The separator goes before each row but the first, so two copies of x give "x, x" with no
    // trailing comma, which JSON does not allow. A count of 0 gives an empty string.
    for (int i = 0; i < count; ++i)
        rows += (i == 0 ? "" : ", ") + row;
    return rows;
}

// The command catalogue and the language tables the checks name things with.
class BridgeRequestTest : public ::testing::Test {
protected:
    // Built anew before each test body and alive until it ends. The parse calls take only the
    // payload, so nothing in a test hands this object to them.
    TStationRuntime runtime{TStationRuntimeParts{}};
};

TEST_F(BridgeRequestTest, MalformedRequestsAreRefusedWithTheirReason) {
    // The blank payload is 1048576 bytes and not a JSON object either, yet the size has to be the
    // reason given. 4294967296 is 2^32, which cut to 32 bits would become memory 0, so it must be
    // refused before any narrowing. 18446744073709551615 is the largest unsigned 64-bit value and
    // has to appear in the reason as written, not as -1. The 256 END rows come to under 5000
    // bytes, so the row limit is what refuses them, not the size limit.
    const struct {
        std::string Payload;
        std::string Reason;
    } cases[] = {
        {"not json", "the request is not a JSON object"},
        {"[1, 2]", "the request is not a JSON object"},
        {std::string(1024 * 1024, ' '), "the request is larger than 65536 bytes"},
        {R"({"send": "MOVE_F"})", "id must be"},
        {R"({"id": [1], "send": "MOVE_F"})", "id must be"},
        {R"({"id": 1})", "no action"},
        {R"({"id": 1, "send": 5})", "send must be a command code"},
        {R"({"id": 1, "send": "FLY"})", "unknown command code FLY"},
        {R"({"id": 1, "send": "MOVE_F", "data": true})", "data must be a whole number"},
        {R"({"id": 1, "send": "MOVE_F", "data": 1.5})", "data must be a whole number"},
        {R"({"id": 1, "send": "MOVE_F", "data": "x"})", "data x of MOVE_F"},
        {R"({"id": 1, "send": "GO_TO", "data": 18446744073709551615})",
         "data 18446744073709551615 of GO_TO"},
        {R"({"id": 1, "send": "MOVE_F", "start": 0})", "one action per request"},
        {R"({"id": 1, "send": "MOVE_F", "speed": 3})", "unknown key speed"},
        {R"({"id": 1, "start": 0, "data": 3})", "data goes with send"},
        {R"({"id": 1, "start": "0"})", "start must be the memory"},
        {R"({"id": 1, "read_program": 4})", "read_program must be the memory"},
        {R"({"id": 1, "stop": 1})", "stop must be true"},
        {R"({"id": 1, "write_program": 0})", "rows must be a list"},
        {R"({"id": 1, "write_program": 0, "rows": [["MOVE_F", 1]]})", "row 0: must be"},
        {R"({"id": 1, "write_program": 0, "rows": [{"code": "MOVE_F", "data": 1, "x": 2}]})",
         "row 0: must be"},
        // Values as xqj-ctl takes them: nothing around the digits.
        {R"({"id": 1, "send": "MOVE_F", "data": "2400 "})", "data 2400  of MOVE_F"},
        {R"({"id": 1, "send": "MOVE_F", "data": "\t2400"})", "of MOVE_F"},
        {R"({"id": 1, "send": "MOVE_F", "data": "+2400"})", "data +2400 of MOVE_F"},
        {R"({"id": 1, "write_program": 0, "rows": [{"code": "MOVE_F", "data": " 100"}]})",
         "row 0: data  100 is not a plain whole number"},
        {R"({"id": 1, "read_program": 4294967296})", "read_program must be the memory"},
        {R"({"id": 1, "start": 18446744073709551615})", "start must be the memory"},
        {R"({"id": 1, "write_program": 0, "rows": [)" + Rows(256, R"({"code": "END"})") + "]}",
         "rows must be a list of 1..255"},
    };
    for (const auto& c : cases) {
        // Only the first 80 bytes go into the trace, so a failure on the megabyte payload does not
        // flood the test output.
        SCOPED_TRACE(c.Payload.substr(0, 80));
        const TBridgeRequest request = ParseBridgeRequest(c.Payload);
        // The reason may stand anywhere in the message. A request that was accepted has an empty
        // Invalid and fails here too, since no expected reason is empty.
        EXPECT_NE(request.Invalid.find(c.Reason), std::string::npos) << request.Invalid;
    }
}

TEST_F(BridgeRequestTest, AReasonIsBoundedWhateverTheRequest) {
    // Long enough to overrun a reason, yet with the JSON around it still below the 65536 bytes at
    // which the whole request would be refused for its size instead.
    const std::string longText(60000, 'A');
    // With 255 bad rows, "and 251 more" means that four are spelled out and the rest only counted.
    // The second case has 255 rows of about 214 bytes each, some 54600 in all, so it also stays
    // below the request limit.
    const struct {
        std::string Payload;
        std::string Reason;
    } cases[] = {
        {R"({"id": 1, "write_program": 0, "rows": [)" +
             Rows(255, R"({"code": "MOVE_F", "data": "x"})") + "]}",
         "; and 251 more"},
        {R"({"id": 1, "write_program": 0, "rows": [)" +
             Rows(255, R"({"code": ")" + longText.substr(0, 200) + R"("})") + "]}",
         "0: Wrong command: AAA"},
        {R"({"id": 1, "send": ")" + longText + R"("})", "unknown command code AAA"},
        {R"({"id": 1, ")" + longText + R"(": 1})", "unknown key AAA"},
        {R"({"id": 1, "send": "MOVE_F", "data": ")" + longText + R"("})", "data AAA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Payload.substr(0, 80));
        const TBridgeRequest request = ParseBridgeRequest(c.Payload);
        EXPECT_NE(request.Invalid.find(c.Reason), std::string::npos) << request.Invalid;
        // The bound is measured on the reason as InvalidResult writes it for the requester, after
        // a round trip through JSON, and not on request.Invalid.
        const nlohmann::json result =
            nlohmann::json::parse(InvalidResult(request.Id, request.Invalid));
        // The 3 extra bytes are the "..." that marks a shortened reason.
        EXPECT_LE(result["reason"].get<std::string>().size(), MaxReasonBytes + 3);
    }
    // Cut between characters, so the result stays UTF-8.
    const std::string reason = std::string(MaxReasonBytes - 1, 'a') + "\u00e4\u00e4";
    // The reason is MaxReasonBytes + 3 bytes long, as each of the two last characters takes two. A
    // cut at exactly MaxReasonBytes would keep the first byte of a character without its second,
    // and the JSON library throws on such text. The cut therefore has to fall one byte earlier,
    // which leaves just the a's before the dots.
    EXPECT_NO_THROW(nlohmann::json::parse(InvalidResult(1, reason)));
    EXPECT_EQ(nlohmann::json::parse(InvalidResult(1, reason))["reason"],
              std::string(MaxReasonBytes - 1, 'a') + "...");
}

TEST_F(BridgeRequestTest, AProgramWithOneBadRowIsRefusedWhole) {
    // The bad row stands between two good ones, so both a parser that stops at the first error and
    // one that skips bad rows are put to the test.
    const TBridgeRequest request = ParseBridgeRequest(
        R"({"id": "p", "write_program": 2, "rows": [{"code": "MOVE_F", "data": 100},
            {"code": "NOPE", "data": 1}, {"code": "END"}]})");
    EXPECT_NE(request.Invalid, "");
    // Not even the word of the valid first row may be left behind, or half a program could be
    // written.
    EXPECT_TRUE(request.Words.empty());
    // The id has to survive a refusal, because the result that reports it is matched to its
    // request by id. It may be a string as well as a number.
    EXPECT_EQ(request.Id, "p");
}

TEST_F(BridgeRequestTest, EachActionBecomesItsCommand) {
    // A start carries its memory twice, in the command code and in Memory. A read has END as its
    // code, so only Memory tells which program is meant. Actions without a memory expect 0.
    const struct {
        std::string Payload;
        TBridgeAction Action;
        TCOMMANDS_CMD_Type Code;
        std::uint8_t Memory;
    } cases[] = {
        {R"({"id": 1, "send": "MOVE_F", "data": 2400})", TBridgeAction::Send,
         CMD_PowerSTEP01_MOVE_F, 0},
        {R"({"id": 1, "start": 2})", TBridgeAction::Start, CMD_PowerSTEP01_START_PROGRAM_MEM2, 2},
        {R"({"id": 1, "stop": true})", TBridgeAction::Stop, CMD_PowerSTEP01_STOP_PROGRAM_MEM, 0},
        {R"({"id": 1, "status_and_clear": true})", TBridgeAction::StatusAndClear,
         CMD_PowerSTEP01_GET_STATUS_AND_CLR, 0},
        {R"({"id": 1, "read_program": 3})", TBridgeAction::ReadProgram, CMD_PowerSTEP01_END, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Payload);
        const TBridgeRequest request = ParseBridgeRequest(c.Payload);
        EXPECT_EQ(request.Invalid, "");
        EXPECT_EQ(request.Action, c.Action);
        EXPECT_EQ(request.Code, c.Code);
        EXPECT_EQ(request.Memory, c.Memory);
    }
    // Data may also be a string of plain digits, and END needs no data at all.
    const TBridgeRequest write = ParseBridgeRequest(
        R"({"id": 1, "write_program": 1, "rows": [{"code": "MOVE_F", "data": "100"}, {"code": "END"}]})");
    EXPECT_EQ(write.Invalid, "");
    // One word per row, in contrast to the refused program above, which leaves none.
    EXPECT_EQ(write.Words.size(), 2u);
}

TEST(BridgeFleetTest, AFleetFileWithSecretsInTheClearOrBadNamesIsRefused) {
    // A valid entry to splice into the cases whose fault lies elsewhere, so that the controller
    // cannot be what gets them refused. Used twice, it becomes the duplicate name.
    const std::string good = R"({"name": "m1", "tcp": "127.0.0.1:5000", "password_env": "P"})";
    // The large numbers are chosen to land inside the allowed range if they were cut to 32 bits:
    // 4294968179 would become port 883, 4294967306 a keepalive of 10, 4294967396 an interval of
    // 100, and -4294967196 a response time of 100. Names and the prefix become parts of MQTT
    // topics, where / separates levels and # is a wildcard.
    const struct {
        std::string Text;
        std::string Reason;
    } cases[] = {
        {R"({"controllers": [{"name": "m1", "tcp": "127.0.0.1:5000", "password": "9E4B1D7A0C3F6285"}]})",
         "no password in the fleet file"},
        {R"({"broker": {"username": "u", "password": "x"}, "controllers": [)" + good + "]}",
         "no password in the fleet file"},
        {R"({"broker": {"username": "u"}, "controllers": [)" + good + "]}",
         "a username needs a password source"},
        {R"({"controllers": [{"name": "a/b", "tcp": "127.0.0.1:5000", "password_env": "P"}]})",
         "controller name"},
        {R"({"controllers": [{"name": "_x", "tcp": "127.0.0.1:5000", "password_env": "P"}]})",
         "controller name"},
        {R"({"controllers": [{"name": "m1", "tcp": "localhost:5000", "password_env": "P"}]})",
         "tcp must be"},
        {R"({"controllers": [{"name": "m1", "serial": "COM1", "tcp": "127.0.0.1:1", "password_env": "P"}]})",
         "either tcp"},
        {R"({"controllers": [)" + good + "," + good + "]}", "named twice"},
        {R"({"topic_prefix": "a/#", "controllers": [)" + good + "]}", "topic_prefix"},
        {R"({"controllers": []})", "at least one controller"},
        // Numbers are compared as written: none wraps into its range.
        {R"({"broker": {"port": 4294968179}, "controllers": [)" + good + "]}",
         "broker: port must be a whole number 1..65535"},
        {R"({"broker": {"port": -1}, "controllers": [)" + good + "]}", "port must be"},
        {R"({"broker": {"port": 1883.5}, "controllers": [)" + good + "]}", "port must be"},
        {R"({"broker": {"keepalive": 4294967306}, "controllers": [)" + good + "]}",
         "broker: keepalive must be a whole number 5..3600 seconds"},
        {R"({"state_interval_ms": 4294967396, "controllers": [)" + good + "]}",
         "state_interval_ms must be a whole number 0..60000"},
        {R"({"read_delay_ms": 18446744073709551615, "controllers": [)" + good + "]}",
         "read_delay_ms must be"},
        {R"({"response_time_ms": -4294967196, "controllers": [)" + good + "]}",
         "response_time_ms must be"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Declared inside the loop, so the message of an earlier case cannot satisfy a later one.
        std::string error;
        EXPECT_FALSE(ParseFleet(c.Text, error));
        EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
    }
    std::string error;
    const auto fleet = ParseFleet(
        R"({"broker": {"host": "127.0.0.1", "port": 1884, "username": "b", "password_file": "/f"},
            "controllers": [)" +
            good + R"(, {"name": "m2", "serial": "COM3", "password_env": "Q"}]})",
        error);
    // An assertion that ends the test, because the lines below dereference the fleet.
    ASSERT_TRUE(fleet) << error;
    // A username with a password_file counts as credentials; the same username without a source is
    // refused above.
    EXPECT_TRUE(fleet->Broker.HasCredentials());
    EXPECT_EQ(fleet->Controllers[0].Port, 5000);
    EXPECT_TRUE(fleet->Controllers[1].Serial);
    // The number is taken from the end of the port name, so COM3 gives 3.
    EXPECT_EQ(fleet->Controllers[1].ComNumber, 3);
}

} // namespace
