/*
 * Exercises loading and saving of the program's settings against real files in a temporary folder.
 * Reading starts at the settings file, goes on to the connection profile it names and from there
 * to the motor profile; saving goes through the same three files in that order and stops at the
 * first that fails. The tests prepare those files with Write, call one or both functions, then
 * compare a TCommonDatas or the lines left on disk. Some values, such as SocketResponseTime, live
 * outside TCommonDatas and so outlast the object a test reads into.
 */
#include "app/ProgramSettingsFile.h"

#include "base/KeyValueText.h"
#include "base/PasswordProtector.h"
#include "base/TextFile.h"
#include "link/Log.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Lines = std::vector<std::string>;

// Plays the part of the command windows. An empty optional means that the window was never opened,
// and a save then leaves that window's keys in the file alone. Both start empty, so a test fills
// in just the panel it needs.
class TPanels final : public IPanelValuesSource {
public:
    std::optional<TCommandPanelValues> DirectControlPanel() const override { return DC; }
    std::optional<TCommandPanelValues> ProgramEditorPanel() const override { return LP; }
    std::optional<TCommandPanelValues> DC;
    std::optional<TCommandPanelValues> LP;
};

class ProgramSettingsFileTest : public ::testing::Test {
protected:
    // The first place is the working folder and the second the program folder. Both are the same
    // here, so it makes no difference to most tests which of the two a file belongs to; a test
    // that cares builds its own TSettingsPlaces.
    void SetUp() override {
        std::filesystem::create_directories(folder.Path / "data");
        places = {folder.Path, folder.Path};
    }

    void Write(const std::string& name, const Lines& lines,
               TFileEncoding encoding = TFileEncoding::Windows1252) {
        // WriteTextFile returns something that counts as true on failure, hence ASSERT_FALSE.
        // Inside this helper a failed assertion leaves only the helper: the test is marked as
        // failed but runs on.
        ASSERT_FALSE(WriteTextFile(folder.Path / name, lines, encoding));
    }
    Lines Read(const std::string& name) const {
        const auto content = ReadTextFile(folder.Path / name);
        // A file that is missing or can't be read gives one line that no test expects, so a
        // comparison fails with readable text instead of dereferencing an empty optional.
        return content ? content->Lines : Lines{"<missing>"};
    }
    bool Exists(const std::string& name) const {
        return std::filesystem::exists(folder.Path / name);
    }

    TTempFolder folder{"xqj-set"};
    // The protector works in a folder of its own, so what it may store never mixes with the
    // settings files. It must be declared before `protector`, because members are initialised in
    // the order of their declaration and the protector's path is built from keys.Path.
    TTempFolder keys{"xqj-set"};
    TPasswordProtector protector{keys.Path / "xqj-program"};
    TSettingsPlaces places;
    TCommonDatas datas;
};

TEST_F(ProgramSettingsFileTest, WithoutASettingsFileEverythingKeepsItsDefault) {
    // The profile is there, but no settings file is. Had the reading gone on to it regardless, the
    // IP below would differ from the default.
    Write("data/default.cnt", {"h", "<IP>=10.0.0.1"});
    ReadProgramParametersFromFile(datas, places, protector);
    const TCommonDatas defaults;
    EXPECT_EQ(datas.ConnectionProp, defaults.ConnectionProp);
    EXPECT_EQ(datas.Language, "EN");
    EXPECT_FALSE(datas.ShowAllData);
}

TEST_F(ProgramSettingsFileTest, SettingsValuesAreTakenOnlyWhenAccepted) {
    struct Case {
        const char* line;
        int socketResponseTime;
        bool saveProgramSettings;
    };
    // The bounds are exclusive: 10 and 1000 are refused, 11 and 999 are taken. The text must be a
    // whole number, so 50ms doesn't count as 50, and a flag must be exactly 1, without a space
    // before it. SocketResponseTime isn't part of `fresh`, so each row begins with what the row
    // before left: after 999, the row with 0150 has to end at 150.
    const Case cases[] = {
        {"<READ_STATUS_TIME>=10", 150, false},   {"<READ_STATUS_TIME>=1000", 150, false},
        {"<READ_STATUS_TIME>=11", 11, false},    {"<READ_STATUS_TIME>=999", 999, false},
        {"<READ_STATUS_TIME>=0150", 150, false}, {"<READ_STATUS_TIME>=50ms", 150, false},
        {"<SAVE_PROG_PARAM>=1", 150, true},      {"<SAVE_PROG_PARAM>=2", 150, false},
        {"<SAVE_PROG_PARAM>= 1", 150, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new object for each row, or the flag switched on by the row with 1 could still be on
        // when the row with 2 expects it off.
        TCommonDatas fresh;
        // The tested line has to be the second one, since reading skips the first line whatever it
        // holds.
        Write("data/settings.txt", {"Program Settings:", c.line});
        ReadProgramParametersFromFile(fresh, places, protector);
        EXPECT_EQ(SocketResponseTime, c.socketResponseTime);
        EXPECT_EQ(fresh.SaveProgramSettings, c.saveProgramSettings);
    }
}

TEST_F(ProgramSettingsFileTest, StartUpReadsSettingsThenTheNamedProfiles) {
    // <LANG> stands in the first line on purpose, where reading passes over it, so the language
    // stays EN. The third line names the connection profile to read next.
    Write("data/settings.txt",
          {"<LANG>=ESP", "<SAVE_CONTROL_PARAM>=1", "<connection>=data/shop.cnt",
           "<SAVE_MOTOR_PARAM>=1", "<APPLY_MOTOR_PARAM>=1", "<CMD_HANDLING_TIME>=250",
           "<ReadDelay>=50", "<DEFAULT_PASSWORD>=00000000000000AB"});
    // The profile holds the password in its protected form, so the plain text expected further
    // down shows that the reading has undone the protection with the same protector.
    const std::string stored = protector.Protect("1111222233334444").value();
    // Odd values show the conversions: 268 is 256 + 12 and ends as 12 in a byte, the letter x ends
    // as 0, and a flag of 2 counts as off. The last line names the motor profile, the third file
    // in the chain.
    Write("data/shop.cnt",
          {"Program Settings:", "<connection_type>=2", "<COM_PORT_NUM>=7", "<BAUD>=268",
           "<DATA_BITS>=3", "<PARITY>=x", "<STOP_BIT>=1", "<IP>=10.1.2.3", "<PORT>=6000",
           "<MAC>=0x01 0x02 0x03 0x04 0x05 0x06", "<MASK>=255.0.0.0", "<GATE>=10.1.2.254",
           "<PASSWORD>=" + stored, "<ShowCommandData>=2", "<AskMotorStatus>=1", "<ShowAllData>=0",
           "<MOTOR>=data/nema.mtr"});
    // Two values here are not taken as written: -5 for <SCALE> and 43 for <CURRENT> both end as 1.
    // Leading zeros do no harm, so 007 is 7.
    Write("data/nema.mtr",
          {"Program Settings:", "<ALIAS>=Lathe", "<SCALE>=-5", "<MICRO>=007", "<CURRENT>=43",
           "<HOLD_CURRENT>=3", "<MOTOR_NUM>=39", "<CONTROL_TYPE>=0"});

    ReadProgramParametersFromFile(datas, places, protector);

    EXPECT_EQ(datas.Language, "EN") << "line 1 is never read";
    EXPECT_TRUE(datas.SaveControlParameters);
    EXPECT_TRUE(datas.SaveMotorParameters);
    EXPECT_TRUE(datas.ApplyMotorParametersAsConnected);
    EXPECT_EQ(LanCommandHandlingTime, 250);
    EXPECT_EQ(SocketReadDelay, 50);
    EXPECT_EQ(datas.Default_Password, "00000000000000AB");
    EXPECT_EQ(datas.ConnectionFile, "data/shop.cnt");
    EXPECT_EQ(datas.MotorFile, "data/nema.mtr");
    const TConnections& c = datas.ConnectionProp;
    EXPECT_EQ(c.ConType, 2);
    EXPECT_EQ(c.PortNumber, 7);
    EXPECT_EQ(c.BaudRate, 12) << "a byte keeps the low 8 bits";
    EXPECT_EQ(c.ByteSize, 3);
    EXPECT_EQ(c.Parity, 0);
    EXPECT_EQ(c.StopBits, 1);
    EXPECT_EQ(c.IP, "10.1.2.3");
    EXPECT_EQ(c.Port, "6000");
    EXPECT_EQ(c.Mac, "0x01 0x02 0x03 0x04 0x05 0x06");
    EXPECT_EQ(c.Mask, "255.0.0.0");
    EXPECT_EQ(c.MainGate, "10.1.2.254");
    EXPECT_EQ(c.Password, "1111222233334444");
    EXPECT_FALSE(datas.ShowCommandData);
    EXPECT_TRUE(datas.AskMotorStatus);
    EXPECT_FALSE(datas.ShowAllData);
    // The fields of TMotor stand in the order <CONTROL_TYPE>, <MOTOR_NUM>, <MICRO>, <CURRENT>,
    // <HOLD_CURRENT>, <ALIAS>, <SCALE>.
    EXPECT_EQ(c.Motor, (TMotor{0, 39, 7, 1, 3, "Lathe", 1}));
    EXPECT_EQ(datas.MotorProp, TCommonDatas().MotorProp)
        << "the start-up read fills the profile's motor";
}

TEST_F(ProgramSettingsFileTest, AConfiguredDefaultPasswordGivesWayToTheProfilesAndMustBeHex) {
    // No connection profile exists yet, so the configured default becomes the connection's
    // password by itself.
    Write("data/settings.txt", {"h", "<DEFAULT_PASSWORD>=00000000000000AB"});
    ReadProgramParametersFromFile(datas, places, protector);
    EXPECT_EQ(datas.ConnectionProp.Password, "00000000000000AB");

    TCommonDatas other;
    // The refused text has 16 characters, as many as the valid passwords have, so it is its
    // characters and not its length that rule it out. The built-in default then stays in place.
    Write("data/settings.txt", {"h", "<DEFAULT_PASSWORD>=NOT-A-PASSWORD!!"});
    Write("data/default.cnt", {"h", "<PASSWORD>=ABCDABCDABCDABCD"});
    ReadProgramParametersFromFile(other, places, protector);
    EXPECT_EQ(other.Default_Password, "9E253ABED4F4CDE5");
    EXPECT_EQ(other.ConnectionProp.Password, "ABCDABCDABCDABCD") << "a plain password is used";
}

TEST_F(ProgramSettingsFileTest, AMissingProfileStopsTheReadingThere) {
    Write("data/settings.txt", {"h", "<connection>=data/none.cnt"});
    // This motor profile exists under the default name, yet must not be read: the chain ends at
    // the missing connection profile before any motor file is looked at.
    Write("data/default.mtr", {"h", "<ALIAS>=never"});
    ReadProgramParametersFromFile(datas, places, protector);
    EXPECT_EQ(datas.ConnectionProp.Motor.alias, "Default");

    // Now the connection profile exists but names a motor file that doesn't. What was read before
    // the gap is kept, so the IP arrives while the motor stays at its default.
    Write("data/none.cnt", {"h", "<IP>=1.2.3.4", "<MOTOR>=data/gone.mtr"});
    ReadProgramParametersFromFile(datas, places, protector);
    EXPECT_EQ(datas.ConnectionProp.IP, "1.2.3.4");
    EXPECT_EQ(datas.ConnectionProp.Motor.alias, "Default");
}

TEST_F(ProgramSettingsFileTest, SavingWithoutASettingsFileFailsAndWritesNothing) {
    // Saving is switched on, so the missing settings file is the only reason for the failure. A
    // save updates an existing settings file and never creates one, and it gives up before it
    // touches the two profiles.
    datas.SaveProgramSettings = true;
    EXPECT_EQ(SaveProgramParametersToFile(datas, places, nullptr, protector),
              TSaveSettingsFailure::ProgramParameters);
    EXPECT_EQ(SaveSettingsFailureText(TSaveSettingsFailure::ProgramParameters),
              "error saving program parameters");
    EXPECT_FALSE(Exists("data/settings.txt"));
    EXPECT_FALSE(Exists("data/default.cnt"));
    EXPECT_FALSE(Exists("data/default.mtr"));
}

TEST_F(ProgramSettingsFileTest, WithProgramSettingsOffOnlyTheFlagLineChangesButTheMotorIsSaved) {
    // The flag is 1 in the file but off in `datas`, and the language differs as well. Only the
    // flag line may change to 0; the remark, the other language and the panel key must come
    // through untouched.
    const Lines before{"Program Settings:", "# keep me", "<SAVE_PROG_PARAM>=1", "<LANG>=ESP",
                       "<DC_Move>=77"};
    Write("data/settings.txt", before);
    // MotorPropApplied is not set here and no motor profile exists; the save writes one all the
    // same. Where a profile already exists, the next test expects it to stay.
    datas.MotorProp = {0, 5, 3, 20, 2, "Spindle", 400};

    EXPECT_EQ(SaveProgramParametersToFile(datas, places, nullptr, protector),
              TSaveSettingsFailure::None);

    Lines expected = before;
    expected[2] = "<SAVE_PROG_PARAM>=0";
    EXPECT_EQ(Read("data/settings.txt"), expected);
    EXPECT_FALSE(Exists("data/default.cnt"));
    EXPECT_EQ(Read("data/default.mtr"),
              (Lines{"Program Settings:", "<ALIAS>=Spindle", "<SCALE>=400", "<MICRO>=3",
                     "<CURRENT>=20", "<HOLD_CURRENT>=2", "<MOTOR_NUM>=5", "<CONTROL_TYPE>=0"}));
}

TEST_F(ProgramSettingsFileTest, AnExitWithoutAppliedMotorSettingsKeepsTheMotorProfile) {
    // The remark in the second line makes the comparison stricter: a profile written afresh from
    // values alone would lose it.
    const Lines profile{"Program Settings:", "# bench motor", "<ALIAS>=Spindle",
                        "<SCALE>=400",       "<MICRO>=3",     "<CURRENT>=20",
                        "<HOLD_CURRENT>=2",  "<MOTOR_NUM>=5", "<CONTROL_TYPE>=0"};
    Write("data/settings.txt", {"h", "<SAVE_PROG_PARAM>=1"});
    Write("data/default.cnt", {"h", "<MOTOR>=data/default.mtr"});
    Write("data/default.mtr", profile);

    // A run in which the operator never pressed Apply: start-up, then exit.
    ReadProgramParametersFromFile(datas, places, protector);
    // The start-up read put Spindle into ConnectionProp.Motor and left MotorProp at its defaults.
    // If this save wrote MotorProp without asking whether it was applied, the defaults would
    // replace the operator's motor on each plain start and exit.
    ASSERT_EQ(SaveProgramParametersToFile(datas, places, nullptr, protector),
              TSaveSettingsFailure::None);
    EXPECT_EQ(Read("data/default.mtr"), profile);
    TCommonDatas next;
    ReadProgramParametersFromFile(next, places, protector);
    EXPECT_EQ(next.ConnectionProp.Motor, (TMotor{0, 5, 3, 20, 2, "Spindle", 400}));

    // Applied settings replace it.
    datas.MotorProp = {1, 7, 2, 10, 1, "Feeder", 25};
    // This flag lets MotorProp win over a profile that already exists. Without it the save above
    // left the file as it was.
    datas.MotorPropApplied = true;
    ASSERT_EQ(SaveProgramParametersToFile(datas, places, nullptr, protector),
              TSaveSettingsFailure::None);
    TCommonDatas after;
    ReadProgramParametersFromFile(after, places, protector);
    EXPECT_EQ(after.ConnectionProp.Motor, datas.MotorProp);
}

TEST_F(ProgramSettingsFileTest, SavingUpdatesKeysInPlaceAndKeepsTheKeysOfWindowsNeverOpened) {
    // Each line tests one rule: a key in the first line is updated although reading skips that
    // line, the DC keys stay because that window isn't open, and of two equal keys just the
    // earlier one changes.
    Write("data/settings.txt", {"<LANG>=ESP", "<DC_Move>=77", "<DC_Move_Inc_Abs>=1",
                                "<READ_STATUS_TIME>=11", "<READ_STATUS_TIME>=500"});
    datas.SaveProgramSettings = true;
    datas.SaveControlParameters = true;
    datas.Language = "ESP";
    SocketResponseTime = 350;
    TPanels panels;
    // Only the LP window counts as opened. Its fields keep their defaults except for the three set
    // below.
    panels.LP = TCommandPanelValues{};
    panels.LP->EditMoveSteps = "12";
    panels.LP->RBtnForward = false;
    panels.LP->ChbxGoToCommandInput = true;

    ASSERT_EQ(SaveProgramParametersToFile(datas, places, &panels, protector),
              TSaveSettingsFailure::None);

    const Lines lines = Read("data/settings.txt");
    ASSERT_GE(lines.size(), 5U);
    EXPECT_EQ(lines[0], "<LANG>=ESP") << "the header line keeps its place and gets the value";
    EXPECT_EQ(lines[1], "<DC_Move>=77");
    EXPECT_EQ(lines[2], "<DC_Move_Inc_Abs>=1");
    EXPECT_EQ(lines[3], "<READ_STATUS_TIME>=350") << "the earlier of two lines is updated";
    EXPECT_EQ(lines[4], "<READ_STATUS_TIME>=500");
    // The first five lines were there before. Keys that the file lacked are appended after them in
    // the order in which the save writes them, so this list pins down that order too.
    const Lines tail(lines.begin() + 5, lines.end());
    // The typed 12 steps show up as <LP_Move>=12. No DC key may turn up here, even though saving
    // of control parameters is on.
    const Lines expectedTail{"<SAVE_PROG_PARAM>=1",
                             "<connection>=data/default.cnt",
                             "<SAVE_MOTOR_PARAM>=0",
                             "<APPLY_MOTOR_PARAM>=0",
                             "<RECONNECT_AT_START>=0",
                             "<CMD_HANDLING_TIME>=150",
                             "<ReadDelay>=150",
                             "<SAVE_CONTROL_PARAM>=1",
                             "<LP_MinSpeed>=100",
                             "<LP_MaxSpeed>=15600",
                             "<LP_FullSpeed>=15600",
                             "<LP_Accel>=59000",
                             "<LP_Decel>=59000",
                             "<LP_PermMSpeed>=10000",
                             "<LP_Move>=12",
                             "<LP_Move_Inc_Abs>=0",
                             "<LP_ShortestWay>=4194303",
                             "<LP_Pause>=4194303",
                             "<LP_Direction>=1",
                             "<LP_SearchSpeed>=15600",
                             "<LP_MoveTillSignal>=1",
                             "<LP_WaitSignal>=0",
                             "<LP_PhasePower>=0",
                             "<LP_GoToProg>=1",
                             "<LP_GoToCommand>=255",
                             "<LP_CycleCommands>=1023",
                             "<LP_CycleTimes>=1023",
                             "<LP_IfSignalCond>=1",
                             "<LP_IfSignalNum>=0",
                             "<LP_VerifyAfterWrite>=0"};
    EXPECT_EQ(tail, expectedTail);

    const Lines profile = Read("data/default.cnt");
    // The profile didn't exist, so it is created whole: the header line plus 17 keys. The fixed
    // size makes the indexes below valid, which is why this is an ASSERT.
    ASSERT_EQ(profile.size(), 18U);
    EXPECT_EQ(profile[0], "Program Settings:");
    EXPECT_EQ(profile[1], "<connection_type>=0");
    EXPECT_EQ(profile[7], "<IP>=192.168.1.2");
    // Saving writes the password in its protected form, recognisable by the prefix, and the plain
    // text must not occur anywhere in the line. Reading accepts both forms.
    ASSERT_TRUE(profile[12].starts_with("<PASSWORD>=xqj-protected:"));
    EXPECT_EQ(profile[12].find("9E253ABED4F4CDE5"), std::string::npos);
    EXPECT_EQ(profile[16], "<MOTOR>=data/default.mtr");
    EXPECT_EQ(profile[17], "<RECONNECT>=0") << "the newer key comes last";
    // Put back by hand, because the fixture doesn't own this value and 350 would otherwise carry
    // over to a later test in the same process.
    SocketResponseTime = 150;
}

TEST_F(ProgramSettingsFileTest, APanelValueThatIsNoWholeNumberIsNeverWritten) {
    // Two of the refused fields have a saved line and two have none, which covers both outcomes:
    // the old line stays, or no line appears.
    Write("data/settings.txt", {"h", "<LP_Pause>=300", "<LP_Accel>=900"});
    datas.SaveProgramSettings = true;
    datas.SaveControlParameters = true;
    TPanels panels;
    panels.LP = TCommandPanelValues{};
    // A refused value leaves the saved line as it was, or no line at all.
    const struct {
        // A pointer to a member lets one table both fill the panel and check the result. A null
        // Saved means that no line with this key may exist.
        std::string TCommandPanelValues::*Field;
        const char* Typed;
        const char* Key;
        const char* Saved;
    } cases[] = {{&TCommandPanelValues::EditPause, "abc", "<LP_Pause>=", "300"},
                 {&TCommandPanelValues::EditAccel, "1e3", "<LP_Accel>=", "900"},
                 {&TCommandPanelValues::EditDecel, "", "<LP_Decel>=", nullptr},
                 {&TCommandPanelValues::EditMoveSteps, "-", "<LP_Move>=", nullptr},
                 {&TCommandPanelValues::EditShortestWay, "-25", "<LP_ShortestWay>=", "-25"},
                 {&TCommandPanelValues::EditSignal, "2", "<LP_MoveTillSignal>=", "2"}};
    // All six fields are set before a single save, so the refusal of one must not keep the others
    // from being written.
    for (const auto& c : cases)
        (*panels.LP).*c.Field = c.Typed;
    // The log is shared by the whole process, so the place where it ends now is noted and only
    // later entries are counted.
    const std::uint64_t from = EventLog().End();

    ASSERT_EQ(SaveProgramParametersToFile(datas, places, &panels, protector),
              TSaveSettingsFailure::None);
    const Lines lines = Read("data/settings.txt");
    for (const auto& c : cases) {
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const std::string& l) { return l.starts_with(c.Key); });
        // A missing line is compared as an empty text, so the check fails cleanly instead of
        // dereferencing end().
        if (c.Saved)
            EXPECT_EQ(line == lines.end() ? "" : *line, std::string(c.Key) + c.Saved) << c.Typed;
        else
            EXPECT_EQ(line, lines.end()) << c.Key;
    }
    int refusals = 0;
    EventLog().Read(from, EventLog().End(),
                    [&](std::uint64_t, const TLogLine&, std::string_view) { ++refusals; });
    // One entry for each refused text: abc, 1e3, the empty text and the lone minus sign. The
    // values -25 and 2 are whole numbers and pass without an entry.
    EXPECT_EQ(refusals, 4);
}

TEST_F(ProgramSettingsFileTest, ControlParametersOffLeavesThePanelKeys) {
    Write("data/settings.txt", {"h", "<DC_Accel>=5", "<SAVE_CONTROL_PARAM>=1"});
    datas.SaveProgramSettings = true;
    TPanels panels;
    // The DC window is open this time, but SaveControlParameters is off. Its accel key therefore
    // keeps the 5 from the file, while the line of the switch itself is updated to 0.
    panels.DC = TCommandPanelValues{};
    ASSERT_EQ(SaveProgramParametersToFile(datas, places, &panels, protector),
              TSaveSettingsFailure::None);
    const Lines lines = Read("data/settings.txt");
    EXPECT_EQ(lines[1], "<DC_Accel>=5");
    EXPECT_EQ(lines[2], "<SAVE_CONTROL_PARAM>=0");
}

TEST_F(ProgramSettingsFileTest, VerifyAfterWriteIsKeptWithoutTheControlParameters) {
    Write("data/settings.txt", {"h"});
    datas.SaveProgramSettings = true;
    // This key has the prefix of a panel, yet its value comes from TCommonDatas. It is saved with
    // no panels passed in and with the control parameters off, and the next start reads it back.
    datas.VerifyAfterWrite = true;
    ASSERT_EQ(SaveProgramParametersToFile(datas, places, nullptr, protector),
              TSaveSettingsFailure::None);
    const Lines lines = Read("data/settings.txt");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "<LP_VerifyAfterWrite>=1"), lines.end());
    TCommonDatas next;
    ReadProgramParametersFromFile(next, places, protector);
    EXPECT_TRUE(next.VerifyAfterWrite);
}

TEST_F(ProgramSettingsFileTest, AllThreeFilesAreWrittenInTheSettingsFilesEncoding) {
    for (const TFileEncoding encoding :
         {TFileEncoding::Utf16LeBom, TFileEncoding::Utf8Bom, TFileEncoding::Windows1252}) {
        // Only the settings file is rewritten in the new encoding. From the second round on, both
        // profiles still exist in the encoding of the round before, so the save has to convert
        // them and not just create them.
        Write("data/settings.txt", {"Program Settings:"}, encoding);
        datas.SaveProgramSettings = true;
        // The two bytes are the UTF-8 form of a letter that Windows-1252 also has, so all three
        // encodings can hold the alias without loss.
        datas.MotorProp.alias = "Motor \xC3\xB1";
        // Needed from the second round on, when a motor profile exists: one that wasn't applied
        // would be left alone and keep its old encoding.
        datas.MotorPropApplied = true;
        ASSERT_EQ(SaveProgramParametersToFile(datas, places, nullptr, protector),
                  TSaveSettingsFailure::None);
        for (const char* name : {"data/settings.txt", "data/default.cnt", "data/default.mtr"}) {
            const auto content = ReadTextFile(folder.Path / name);
            ASSERT_TRUE(content.has_value());
            EXPECT_EQ(content->Encoding, encoding) << name;
        }
        EXPECT_EQ(Read("data/default.mtr")[1], "<ALIAS>=Motor \xC3\xB1");
    }
}

TEST_F(ProgramSettingsFileTest, SaveFailuresStopAtTheFileThatFailed) {
    Write("data/settings.txt", {"h"});
    datas.SaveProgramSettings = true;
    datas.ConnectionFile = "data/cnt-is-a-folder";
    // A folder that isn't empty stands where the connection profile should go, so no file can take
    // its place.
    std::filesystem::create_directories(folder.Path / "data/cnt-is-a-folder/x");
    EXPECT_EQ(SaveProgramParametersToFile(datas, places, nullptr, protector),
              TSaveSettingsFailure::ConnectionParameters);
    EXPECT_FALSE(Exists("data/default.mtr"));
    EXPECT_EQ(SaveSettingsFailureText(TSaveSettingsFailure::ConnectionParameters),
              "error saving connection parameters");

    datas.ConnectionFile = "data/default.cnt";
    // The connection profile is good again, so the save gets as far as the motor and fails there.
    // What was written before the failure stays: nothing is rolled back.
    datas.MotorFile = "missing-folder/motor.mtr";
    EXPECT_EQ(SaveProgramParametersToFile(datas, places, nullptr, protector),
              TSaveSettingsFailure::MotorParameters);
    EXPECT_EQ(SaveSettingsFailureText(TSaveSettingsFailure::MotorParameters),
              "error saving motor parameters");
    EXPECT_TRUE(Exists("data/default.cnt"));
}

TEST_F(ProgramSettingsFileTest, APasswordThatCannotBeProtectedIsNotWritten) {
    Write("data/settings.txt", {"h"});
    // A plain file stands where the protector would need a folder, so it cannot set up anything
    // below that path and has no means to protect the password.
    Write("not-a-folder", {"x"});
    const TPasswordProtector broken(folder.Path / "not-a-folder" / "xqj-program");
    datas.SaveProgramSettings = true;
    // The save still counts as a success. The password line is left out rather than written in
    // plain text, so a caller learns nothing of it from the result.
    ASSERT_EQ(SaveProgramParametersToFile(datas, places, nullptr, broken),
              TSaveSettingsFailure::None);
    for (const std::string& line : Read("data/default.cnt"))
        EXPECT_FALSE(line.starts_with("<PASSWORD>")) << line;
}

TEST_F(ProgramSettingsFileTest, WhatIsSavedIsReadBackFromAnotherWorkingFolder) {
    TTempFolder program{"xqj-set"};
    std::filesystem::create_directories(program.Path / "data");
    ASSERT_FALSE(
        WriteTextFile(program.Path / "data/settings.txt", {"h"}, TFileEncoding::Windows1252));
    // Working folder and program folder differ here, and only the program folder has a settings
    // file. The save must find it there and put the profiles beside it.
    const TSettingsPlaces split{folder.Path, program.Path};
    datas.SaveProgramSettings = true;
    datas.ConnectionProp.Password = "CAFE0000CAFE0000";
    datas.ConnectionProp.IP = "127.0.0.1";
    datas.MotorProp = {1, 2, 3, 4, 1, "Saved", 25};
    ASSERT_EQ(SaveProgramParametersToFile(datas, split, nullptr, protector),
              TSaveSettingsFailure::None);
    EXPECT_FALSE(Exists("data/default.cnt")) << "profiles go to the program folder";

    TCommonDatas restored;
    // Reading with the program folder in both places proves that the three files are complete
    // there and need nothing from the folder in which the save ran.
    ReadProgramParametersFromFile(restored, {program.Path, program.Path}, protector);
    EXPECT_EQ(restored.ConnectionProp.Password, "CAFE0000CAFE0000");
    EXPECT_EQ(restored.ConnectionProp.IP, "127.0.0.1");
    EXPECT_EQ(restored.ConnectionProp.Motor, datas.MotorProp);
    EXPECT_TRUE(restored.SaveProgramSettings);
}

TEST_F(ProgramSettingsFileTest, NamesThatLeaveTheDataFolderAreRefusedAndNothingIsWrittenThere) {
    TTempFolder outside;
    const std::filesystem::path notes = outside.Path / "notes.txt";
    ASSERT_FALSE(WriteTextFile(notes, {"mine"}, TFileEncoding::Windows1252));
    const std::string escaping = std::filesystem::relative(notes, folder.Path).string();
    ASSERT_TRUE(escaping.starts_with("..")) << escaping;
    // Three spellings of the same outside file: an absolute path, one that starts with two dots,
    // and one that enters the data folder first and then climbs out again.
    for (const std::string& name : {notes.string(), escaping, "data/../" + escaping}) {
        SCOPED_TRACE(name);
        // The save flag must be on, or the save further down would skip the connection profile and
        // never come to refuse its name.
        Write("data/settings.txt", {"h", "<SAVE_PROG_PARAM>=1", "<connection>=" + name});
        // The refused connection name falls back to this default profile, which in turn names a
        // refused motor file. That is how one read yields two log entries.
        Write("data/default.cnt", {"h", "<MOTOR>=" + name});
        const std::uint64_t logged = EventLog().End();
        TCommonDatas read;
        ReadProgramParametersFromFile(read, places, protector);
        EXPECT_EQ(read.ConnectionFile, "data/default.cnt");
        EXPECT_EQ(read.MotorFile, "data/default.mtr");
        EXPECT_EQ(EventLog().End() - logged, 2U) << "one line for each refused name";

        // Names that reach the save some other way are refused there too.
        read.ConnectionFile = name;
        EXPECT_EQ(SaveProgramParametersToFile(read, places, nullptr, protector),
                  TSaveSettingsFailure::ConnectionParameters);
        // A valid connection name again, so the save gets past that file and the refusal comes
        // from the motor's name.
        read.ConnectionFile = "data/default.cnt";
        read.MotorFile = name;
        EXPECT_EQ(SaveProgramParametersToFile(read, places, nullptr, protector),
                  TSaveSettingsFailure::MotorParameters);
        EXPECT_EQ(ReadTextFile(notes)->Lines, Lines{"mine"});
        // The outside folder must hold its one file and nothing else, so a leftover temporary file
        // would be noticed too.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside.Path),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

} // namespace
