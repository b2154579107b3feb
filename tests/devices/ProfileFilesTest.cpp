/*
 * Checks how connection profiles (.cnt) and motor profiles (.mtr) are listed, read and written.
 * ChooseConnectionProfile reads a connection file into TCommonDatas and then the motor file it
 * names, while the functions ending in Keys and Lines do the same work on lines of text without a
 * file. Motor values outside their range leave the earlier value in place; an unusable address
 * becomes empty instead. Saved passwords go through a TPasswordProtector whose key lies in a
 * folder of its own, so a second folder can play another user.
 */
#include "devices/ProfileFiles.h"

#include "base/PasswordProtector.h"
#include "base/TextFile.h"
#include "devices/ConnectFields.h"
#include "link/ComPort.h"
#include "link/Log.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Lines = std::vector<std::string>;

// Collects the log lines from position `from` up to the present end. A test takes EventLog().End()
// before the action it checks, which keeps the lines of earlier actions out of the result.
std::vector<TLogLine> LoggedSince(std::uint64_t from) {
    std::vector<TLogLine> lines;
    EventLog().Read(
        from, EventLog().End(),
        [&lines](std::uint64_t, const TLogLine& line, std::string_view) { lines.push_back(line); });
    return lines;
}

class ProfileFilesTest : public ::testing::Test {
protected:
    // Profiles lie in the data subfolder, which has to exist before Write puts a file there.
    void SetUp() override { std::filesystem::create_directories(folder.Path / "data"); }
    void Write(const std::string& name, const Lines& lines) {
        // WriteTextFile returns a value that is true on failure. A failed assertion here leaves
        // only this helper, not the test that called it.
        ASSERT_FALSE(WriteTextFile(folder.Path / name, lines, TFileEncoding::Windows1252));
    }

    TTempFolder folder{"xqj-prof"};
    // Declared before the protector, because members are built in the order of their declaration
    // and the protector takes this path.
    TTempFolder keys{"xqj-prof"};
    TPasswordProtector protector{keys.Path};
    TCommonDatas datas;
};

TEST_F(ProfileFilesTest, ChoosingAConnectionProfileReadsItAndItsMotorProfile) {
    // The profile is chosen by its bare name, which is looked up in data, while the MOTOR value is
    // a path from the folder above.
    Write("data/bench.cnt", {"Program Settings:", "<connection_type>=2", "<IP>=127.0.0.1",
                             "<PORT>=5001", "<PASSWORD>=ABCDEF0123456789", "<ShowAllData>=0",
                             "<MOTOR>=data/bench.mtr", "<IP>=127.0.0.2"});
    Write("data/bench.mtr", {"h", "<ALIAS>=Bench", "<SCALE>=200", "<MICRO>=007", "<CURRENT>=43",
                             "<HOLD_CURRENT>=0", "<MOTOR_NUM>=40", "<CONTROL_TYPE>=1"});
    const std::string connectionFile = datas.ConnectionFile;

    EXPECT_EQ(ChooseConnectionProfile(folder.Path, "bench.cnt", datas, protector),
              TConnectionProfileChoice::Read);
    EXPECT_EQ(datas.ConnectionProp.ConType, 2);
    EXPECT_EQ(datas.ConnectionProp.IP, "127.0.0.2") << "the later line decides";
    EXPECT_EQ(datas.ConnectionProp.Port, "5001");
    EXPECT_EQ(datas.ConnectionProp.Password, "ABCDEF0123456789");
    EXPECT_FALSE(datas.ShowAllData);
    EXPECT_EQ(datas.MotorFile, "data/bench.mtr");
    EXPECT_EQ(datas.ConnectionFile, connectionFile) << "the current profile stays";
    // CURRENT 43 and MOTOR_NUM 40 are out of range here; MICRO 007 is 7.
    EXPECT_EQ(datas.ConnectionProp.Motor, (TMotor{1, 0, 7, 1, 0, "Bench", 200}));
}

// The shipped default address is another host's: a profile whose address was
// lost (a value with a line break is never saved) asks for one instead.
TEST_F(ProfileFilesTest, AProfileWithoutAUsableAddressAsksForOne) {
    const struct {
        Lines Profile;
        const char* Ip;
    } cases[] = {{{"h", "<IP>=127.0.0.5"}, "127.0.0.5"},
                 {{"h", "<PORT>=5000"}, ""},
                 {{"h", "<IP>="}, ""},
                 {{"h", "<IP>=127.0.0"}, ""},
                 {{"h", "<IP>=localhost"}, ""},
                 {{"h", "<IP>=127.0.0.256"}, ""},
                 {{"h", "<IP>=127.000.0.001"}, "127.000.0.001"}};
    for (const auto& c : cases) {
        // A new object starts with the shipped address, so an empty result shows that the read has
        // cleared it.
        TCommonDatas read;
        ReadConnectionProfileKeys(c.Profile, read, protector, "data/default.cnt");
        EXPECT_EQ(read.ConnectionProp.IP, c.Ip) << c.Profile.back();
        // The emptied address has to reach the window as an empty text and not as 0.0.0.0.
        EXPECT_EQ(SavedConnectFieldTexts(read.ConnectionProp, 5000).Lan.IP.empty(), !*c.Ip);
    }

    // A carriage return alone already counts as a line break, so no IP line survives the saving.
    datas.ConnectionProp.IP = "127.0.0.1\r";
    TCommonDatas read;
    ReadConnectionProfileKeys(ConnectionProfileLines(datas, protector), read, protector,
                              "data/default.cnt");
    EXPECT_EQ(read.ConnectionProp.IP, "") << "never the shipped 192.168.1.2";
}

TEST_F(ProfileFilesTest, AMissingMotorProfileKeepsTheConnectionValuesButStops) {
    // The connection values are stored before the motor file is looked for, so they stay when it
    // is missing. The separate result lets the caller tell this case from a connection file that
    // could not be read.
    Write("data/lost.cnt", {"h", "<IP>=127.0.0.9", "<MOTOR>=data/none.mtr"});
    EXPECT_EQ(ChooseConnectionProfile(folder.Path, "lost.cnt", datas, protector),
              TConnectionProfileChoice::MotorNotRead);
    EXPECT_EQ(datas.ConnectionProp.IP, "127.0.0.9");
    EXPECT_EQ(datas.ConnectionProp.Motor.alias, "Default");

    // Taken after the first read, so the comparison shows that an absent file leaves even the
    // values of the profile read before it.
    const TConnections before = datas.ConnectionProp;
    EXPECT_EQ(ChooseConnectionProfile(folder.Path, "absent.cnt", datas, protector),
              TConnectionProfileChoice::NotRead);
    EXPECT_EQ(datas.ConnectionProp, before);
}

TEST_F(ProfileFilesTest, MotorProfileRangesOfTheStartUpAndConnectRead) {
    struct Case {
        const char* line;
        TMotor expected;
    };
    // The shipped motor is the starting point of every row and also the expected result where a
    // line is refused.
    const TMotor d = TCommonDatas().ConnectionProp.Motor;
    // Copies the shipped motor and changes one member, so a row fails if its line altered anything
    // else as well.
    auto with = [&d](auto change) {
        TMotor m = d;
        change(m);
        return m;
    };
    // The rows sit on the edges of the ranges. 2147483647 is the largest 32-bit int and passes,
    // while one more is refused and does not wrap round. A rated current of 42 passes, 0 and 43 do
    // not. An empty alias is refused, but blanks around an alias are kept.
    const Case cases[] = {
        {"<SCALE>=-5", d},
        {"<SCALE>=", d},
        {"<SCALE>=0", d},
        {"<SCALE>=2147483648", d},
        {"<SCALE>=2147483647", with([](TMotor& m) { m.scale = 2147483647; })},
        {"<CURRENT>=0", d},
        {"<CURRENT>=43", d},
        {"<CURRENT>=42", with([](TMotor& m) { m.WorkCurrent = 42; })},
        {"<MICRO>=8", d},
        {"<HOLD_CURRENT>=4", d},
        {"<MOTOR_NUM>=39", with([](TMotor& m) { m.MotorType = 39; })},
        {"<CONTROL_TYPE>=2", d},
        {"<CONTROL_TYPE>=0", with([](TMotor& m) { m.ControlType = 0; })},
        {"<ALIAS>=", d},
        {"<ALIAS>= x ", with([](TMotor& m) { m.alias = " x "; })},
    };
    for (const Case& c : cases) {
        TMotor motor = d;
        ReadMotorProfileKeys({"h", c.line}, motor);
        EXPECT_EQ(motor, c.expected) << c.line;
    }
}

TEST_F(ProfileFilesTest, AProfileWithoutLineSettingsStartsFromTheShippedLine) {
    Write("data/usb.cnt", {"h", "<connection_type>=0", "<COM_PORT_NUM>=3"});
    // The folder holds no motor profile, so this result is expected; only the serial settings
    // matter here.
    ASSERT_EQ(ChooseConnectionProfile(folder.Path, "usb.cnt", datas, protector),
              TConnectionProfileChoice::MotorNotRead);
    const TConnections& c = datas.ConnectionProp;
    // BaudRate is a position in the table, not the rate itself: position 12 is 115200, which is
    // why the line written below says 12. In the same way 3 stands for eight data bits.
    EXPECT_EQ(WindowsBaudRates[c.BaudRate], 115200u);
    EXPECT_EQ(c.ByteSize, bs8);
    EXPECT_EQ(c.Parity, ptNONE);
    EXPECT_EQ(c.StopBits, sb1BITS);
    const Lines written = ConnectionProfileLines(datas, protector);
    EXPECT_NE(std::find(written.begin(), written.end(), "<BAUD>=12"), written.end());
    EXPECT_NE(std::find(written.begin(), written.end(), "<DATA_BITS>=3"), written.end());
}

TEST_F(ProfileFilesTest, ConnectionNumbersKeepTheirLowBitsAndFlagsNeedExactlyOne) {
    // 258 is 0x102, whose low byte is 2, and 4294967297 is 2^32 + 1, whose low 32 bits are 1. The
    // flags follow another rule: "01" is the number 1 and sets its flag, but 18446744073709551617
    // is 2^64 + 1 and must not count as 1 by wrapping round.
    ReadConnectionProfileKeys({"h", "<connection_type>=258", "<COM_PORT_NUM>=4294967297",
                               "<STOP_BIT>=-1", "<ShowCommandData>=01", "<AskMotorStatus>=x",
                               "<ShowAllData>=18446744073709551617"},
                              datas, protector, "data/x.cnt");
    EXPECT_EQ(datas.ConnectionProp.ConType, 2);
    EXPECT_EQ(datas.ConnectionProp.PortNumber, 1);
    EXPECT_EQ(datas.ConnectionProp.StopBits, 0);
    EXPECT_TRUE(datas.ShowCommandData);
    EXPECT_TRUE(datas.AskMotorStatus) << "not a number: unchanged";
    EXPECT_FALSE(datas.ShowAllData) << "a number other than 1";
}

TEST_F(ProfileFilesTest, TheParametersWindowTakesEveryItemOfItsLists) {
    // The scale stays text here, so 0200 keeps its zero, whereas 007 becomes position 7. A rated
    // current of 43, refused when a profile is read for connecting, is accepted because it is the
    // last of the 44 list items.
    EXPECT_EQ(
        MotorProfileControls({"h", "<CURRENT>=43", "<HOLD_CURRENT>=0", "<MICRO>=007",
                              "<MOTOR_NUM>=39", "<SCALE>=0200", "<ALIAS>=Saw", "<CONTROL_TYPE>=0"}),
        (TMotorProfileControls{"Saw", "0200", 7, 43, 0, 39, false}));
    EXPECT_EQ(MotorProfileControls({"h", "<CURRENT>=0", "<CONTROL_TYPE>=1"}).CbxRatedCurrent, 0);
    // The list values are each one past the last item; scale and alias are 0 and empty. All are
    // dropped, which leaves the controls as a new object has them.
    const TMotorProfileControls none =
        MotorProfileControls({"h", "<CURRENT>=44", "<MICRO>=8", "<HOLD_CURRENT>=4",
                              "<MOTOR_NUM>=40", "<SCALE>=0", "<ALIAS>=", "<CONTROL_TYPE>=2"});
    EXPECT_EQ(none, TMotorProfileControls{});
    // The first line counts as a heading and is not read, which is why the short profiles here
    // begin with "h".
    EXPECT_EQ(MotorProfileControls({"<ALIAS>=line one"}), TMotorProfileControls{});

    Write("data/saw.mtr", {"h", "<ALIAS>=Saw"});
    EXPECT_EQ(ReadMotorProfileControls(folder.Path, "saw.mtr")->EditAlias, "Saw");
    EXPECT_FALSE(ReadMotorProfileControls(folder.Path, "nothing.mtr").has_value());
}

TEST_F(ProfileFilesTest, ProfilesAreListedSortedByKind) {
    // b is written before a, so the sorted result does not simply repeat the order of creation.
    for (const char* name : {"data/b.cnt", "data/a.cnt", "data/c.mtr", "data/x.txt"})
        Write(name, {"h"});
    // A folder with a matching ending must not show up as a profile.
    std::filesystem::create_directories(folder.Path / "data/folder.cnt");
    EXPECT_EQ(ListProfiles(folder.Path, ".cnt"), (std::vector<std::string>{"a.cnt", "b.cnt"}));
    EXPECT_EQ(ListProfiles(folder.Path, ".mtr"), std::vector<std::string>{"c.mtr"});
    // A missing folder gives an empty list and throws nothing.
    EXPECT_TRUE(ListProfiles(folder.Path / "nowhere", ".cnt").empty());
}

TEST_F(ProfileFilesTest, WrittenProfilesReadBackTheSame) {
    datas.ConnectionProp.ConType = 2;
    datas.ConnectionProp.PortNumber = 12;
    // Differs from the shipped 12, so a BAUD line lost on the way would be noticed.
    datas.ConnectionProp.BaudRate = 9;
    datas.ConnectionProp.Password = "0000111122223333";
    datas.ShowCommandData = false;
    datas.MotorFile = "data/other.mtr";
    datas.ConnectionProp.Reconnect = true;
    const Lines lines = ConnectionProfileLines(datas, protector);
    // The keys are compared by position, so a key added to or moved in ConnectionProfileLines
    // needs the same change here.
    const std::vector<std::string> keys{"connection_type",
                                        "COM_PORT_NUM",
                                        "BAUD",
                                        "DATA_BITS",
                                        "PARITY",
                                        "STOP_BIT",
                                        "IP",
                                        "PORT",
                                        "MAC",
                                        "MASK",
                                        "GATE",
                                        "PASSWORD",
                                        "ShowCommandData",
                                        "AskMotorStatus",
                                        "ShowAllData",
                                        "MOTOR",
                                        "RECONNECT"};
    // The extra line is the heading, hence the i + 1 in the loop. Stopping here on a wrong count
    // keeps the loop from reading past the end.
    ASSERT_EQ(lines.size(), keys.size() + 1);
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_TRUE(lines[i + 1].starts_with("<" + keys[i] + ">=")) << lines[i + 1];

    TCommonDatas read;
    ReadConnectionProfileKeys(lines, read, protector, "data/default.cnt");
    // The password is part of this comparison: it comes back through the same protector that was
    // given for writing.
    EXPECT_EQ(read.ConnectionProp, datas.ConnectionProp);
    EXPECT_EQ(read.MotorFile, "data/other.mtr");
    EXPECT_FALSE(read.ShowCommandData);

    // Every value lies inside its range, for example 30 for the rated current; one outside would
    // be dropped by the read and the comparison would fail.
    const TMotor motor{0, 12, 5, 30, 2, "Press", 1000};
    TMotor back;
    ReadMotorProfileKeys(MotorProfileLines(motor), back);
    EXPECT_EQ(back, motor);
}

TEST_F(ProfileFilesTest, AProfileWithoutTheReconnectKeyReconnectsNothing) {
    const struct {
        Lines Profile;
        bool Reconnect;
    } cases[] = {
        {{"h", "<RECONNECT>=1"}, true},
        {{"h", "<RECONNECT>=0"}, false},
        {{"h", "<RECONNECT>=yes"}, false},
        {{"h", "<connection_type>=2"}, false}, // written before the key existed
    };
    for (const auto& c : cases) {
        // Starting from the opposite value shows that the read sets the flag in each case. Without
        // the key it must become false and not keep what an earlier profile left.
        datas.ConnectionProp.Reconnect = !c.Reconnect;
        ReadConnectionProfileKeys(c.Profile, datas, protector, "data/old.cnt");
        EXPECT_EQ(datas.ConnectionProp.Reconnect, c.Reconnect) << c.Profile.back();
    }
}

TEST_F(ProfileFilesTest, AnUnreadableSavedPasswordIsAbsentAndOneLogLineSaysWhy) {
    // A second key folder plays another user: what its protector writes, the fixture's protector
    // cannot read.
    TTempFolder otherKeys{"xqj-prof"};
    const TPasswordProtector otherUser{otherKeys.Path};
    const std::string theirs = otherUser.Protect("0123456789ABCDEF").value();
    // This folder is not created, so the reader finds no key at all, which gives another reason
    // than a wrong key.
    const TPasswordProtector noKeyYet{otherKeys.Path / "never-made"};
    struct Case {
        const char* name;
        // A reference, so the protectors have to outlive the table.
        const TPasswordProtector& reader;
        std::string stored;
        const char* reason;
    };
    const Case cases[] = {
        {"another user's key", protector, theirs, "another user or machine"},
        {"the key file is gone", noKeyYet, theirs, "key is missing"},
        {"cut short", protector, theirs.substr(0, 30), "damaged"},
    };
    // The first case needs this key in place, so that it meets a wrong key and not a missing one.
    ASSERT_TRUE(protector.Protect("FFFFFFFFFFFFFFFF").has_value()); // this user has a key
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCommonDatas read;
        // The two passwords differ so that the test can tell them apart. After a failed read the
        // default has to apply, not the one of an earlier profile, which may belong to another
        // controller.
        read.Default_Password = "DEFA017DEFA017DE";
        read.ConnectionProp.Password = "1111222233334444"; // from an earlier profile
        const std::uint64_t before = EventLog().End();
        // Goes through a file so that the log line has a path to name.
        Write("data/copied.cnt", {"h", "<IP>=127.0.0.1", "<PASSWORD>=" + c.stored});
        ASSERT_EQ(ChooseConnectionProfile(folder.Path, "copied.cnt", read, c.reader),
                  TConnectionProfileChoice::MotorNotRead);
        EXPECT_EQ(read.ConnectionProp.Password, "DEFA017DEFA017DE");
        EXPECT_EQ(read.ConnectionProp.IP, "127.0.0.1") << "the rest of the profile is read";
        const auto logged = LoggedSince(before);
        ASSERT_EQ(logged.size(), 1U);
        EXPECT_EQ(logged[0].Status, LogStatusError);
        EXPECT_NE(logged[0].Message.find("data/copied.cnt"), std::string::npos);
        EXPECT_NE(logged[0].Message.find(c.reason), std::string::npos) << logged[0].Message;
        // The prefix is the same for every protected password and says nothing, so the search uses
        // the eight characters after it.
        EXPECT_EQ(logged[0].Message.find(c.stored.substr(ProtectedPasswordPrefix.size(), 8)),
                  std::string::npos)
            << "no part of the stored value is logged";
    }
    // A plain password of an older file is still the password, without a log line.
    TCommonDatas plain;
    const std::uint64_t before = EventLog().End();
    ReadConnectionProfileKeys({"h", "<PASSWORD>=9E253ABED4F4CDE5"}, plain, protector,
                              "data/old.cnt");
    EXPECT_EQ(plain.ConnectionProp.Password, "9E253ABED4F4CDE5");
    EXPECT_TRUE(LoggedSince(before).empty());
}

TEST_F(ProfileFilesTest, AnUnreadableSavedPasswordIsWrittenBackAsItWasUnlessReplaced) {
    TTempFolder otherKeys{"xqj-prof"};
    const std::string theirs =
        TPasswordProtector{otherKeys.Path}.Protect("0123456789ABCDEF").value();
    TCommonDatas read;
    read.Default_Password = "DEFA017DEFA017DE";
    ReadConnectionProfileKeys({"h", "<PASSWORD>=" + theirs}, read, protector, "data/copied.cnt");
    // The default password is in use now, but the text from the file has to be remembered beside
    // it for the next save.
    ASSERT_EQ(read.ConnectionProp.Password, "DEFA017DEFA017DE");

    // Builds the profile lines anew at each call and returns what follows the 11 characters of
    // "<PASSWORD>=", or an empty text if there is no such line. It refers to `read` itself, so the
    // second call sees the changed password.
    auto savedPassword = [&] {
        const auto lines = ConnectionProfileLines(read, protector);
        const auto line = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("<PASSWORD>=", 0) == 0;
        });
        return line == lines.end() ? std::string() : line->substr(11);
    };
    EXPECT_EQ(savedPassword(), theirs) << "the key that can read it may come back";

    read.ConnectionProp.Password = "1111222233334444"; // the operator typed a new one
    // Once the password in use is no longer the default that stood in, the remembered text gives
    // way. The saved form is protected, so it is compared after Unprotect.
    EXPECT_EQ(protector.Unprotect(savedPassword()).Password, "1111222233334444");
}

} // namespace
