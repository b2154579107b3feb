/*
 * Checks how the program picks the folders it reads its data from and writes it to: the program
 * folder, the working folder or one in the user's home. Tests lay out folders and settings files
 * below a temporary root and pass these paths in together with a made-up environment, so the real
 * home and variables play no part. The rest covers the user folder: how its path is derived, and
 * how the first start fills it without harming what later runs saved.
 */
#include "base/DataPlaces.h"

#include "base/DataFiles.h"
#include "base/TextFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

// The returned function owns the map, so it can outlive the caller's copy. A variable that is
// absent gives nullopt while one set to an empty text gives that text, a difference the tests rely
// on. The transparent std::less<> allows a lookup by string_view without building a string.
TEnvironment FakeEnvironment(std::map<std::string, std::string, std::less<>> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    };
}

// An environment whose user data home is `home`, and the station's folder in it.
#ifdef _WIN32
constexpr const char* UserHomeVariable = "APPDATA";
const fs::path UserFolderInHome = "xqj-program";
#else
constexpr const char* UserHomeVariable = "HOME";
const fs::path UserFolderInHome = fs::path(".local") / "share" / "xqj-program";
#endif

// Creates the parent folders as well, so touching the settings file also makes the data folder
// around it.
void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "Program Settings:\r\n";
}

class DataPlacesTest : public ::testing::Test {
protected:
    // FRoot has to come first, because the two paths below are initialised from it.
    TTempFolder FRoot{"xqj-places"};
    fs::path FProgram = FRoot.Path / "bin";
    fs::path FWorking = FRoot.Path / "work";

    void SetUp() override {
        fs::create_directories(FProgram);
        fs::create_directories(FWorking);
    }
};

TEST_F(DataPlacesTest, AStationFolderWinsOverTheUserFolders) {
    enum Layout { Installed, ProgramData, ProgramSettings, WorkingSettings, WorkingDataOnly };
    struct Case {
        const char* name;
        Layout layout;
        TDataPlaceKind kind;
        const char* read; // "bin", "work" or "user"
        const char* write;
    };
    // A settings file is what makes the working folder a station; a bare data folder there does
    // not. For the program folder a bare data folder is enough, but writing goes to it only once
    // it has settings: the row with data alone writes to work, the row with settings to bin.
    // Reading stays with the working folder in both.
    const Case cases[] = {
        {"installed", Installed, TDataPlaceKind::PerUser, "user", "user"},
        {"portable copy without settings yet", ProgramData, TDataPlaceKind::ProgramFolder, "work",
         "work"},
        {"portable copy", ProgramSettings, TDataPlaceKind::ProgramFolder, "work", "bin"},
        {"started in a station folder", WorkingSettings, TDataPlaceKind::WorkingFolder, "work",
         "work"},
        {"a data folder that is no station's", WorkingDataOnly, TDataPlaceKind::PerUser, "user",
         "user"},
    };
    const fs::path user = FRoot.Path / UserFolderInHome;
    const std::map<std::string, fs::path> folders = {
        {"bin", FProgram}, {"work", FWorking}, {"user", user}};
    for (const Case& c : cases) {
        // Both data folders are removed first, or the layout of the row before would decide this
        // one.
        fs::remove_all(FProgram / "data");
        fs::remove_all(FWorking / "data");
        if (c.layout == ProgramData)
            fs::create_directories(FProgram / "data");
        if (c.layout == ProgramSettings)
            Touch(FProgram / SettingsFileName);
        if (c.layout == WorkingSettings)
            Touch(FWorking / SettingsFileName);
        if (c.layout == WorkingDataOnly)
            fs::create_directories(FWorking / "data");
        const TDataPlaces places = ChooseDataPlaces(
            FProgram, FWorking, FakeEnvironment({{UserHomeVariable, FRoot.Path.string()}}));
        EXPECT_EQ(places.Kind, c.kind) << c.name;
        EXPECT_EQ(places.ReadFolder, folders.at(c.read)) << c.name;
        EXPECT_EQ(places.WriteFolder, folders.at(c.write)) << c.name;
    }
}

TEST_F(DataPlacesTest, TheUserFolderFollowsTheBaseDirectoryRules) {
    struct Case {
        std::map<std::string, std::string, std::less<>> variables;
        std::optional<fs::path> folder;
    };
    // Outside Windows, XDG_DATA_HOME counts only if it is an absolute path; when empty or
    // relative, .local/share below HOME takes over. On Windows only APPDATA is asked, and the
    // other variables don't fill in for it. A relative home gives no folder at all.
    const Case cases[] = {
#ifdef _WIN32
        {{{"APPDATA", "C:\\Users\\op\\AppData\\Roaming"}, {"HOME", "C:\\Users\\op"}},
         "C:\\Users\\op\\AppData\\Roaming\\xqj-program"},
        {{{"APPDATA", "relative"}}, std::nullopt},
        {{{"APPDATA", ""}, {"XDG_DATA_HOME", "C:\\data"}}, std::nullopt},
#else
        {{{"XDG_DATA_HOME", "/data/home"}, {"HOME", "/home/op"}}, "/data/home/xqj-program"},
        {{{"HOME", "/home/op"}}, "/home/op/.local/share/xqj-program"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/op"}}, "/home/op/.local/share/xqj-program"},
        {{{"XDG_DATA_HOME", "relative/share"}, {"HOME", "/home/op"}},
         "/home/op/.local/share/xqj-program"},
        {{{"HOME", "relative"}}, std::nullopt},
#endif
        {{}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserDataFolder(FakeEnvironment(c.variables)), c.folder)
            << (c.folder ? c.folder->string() : "none");
}

#ifndef _WIN32
TEST_F(DataPlacesTest, AProgramFolderThatCannotBeWrittenCountsAsInstalled) {
    // The super-user may write despite the missing permission, so the case can't be produced for
    // it.
    if (::geteuid() == 0)
        GTEST_SKIP() << "every folder is writable for root";
    // With its settings file this would be a portable copy, so the missing write permission alone
    // makes the difference.
    Touch(FProgram / SettingsFileName);
    fs::permissions(FProgram / "data", fs::perms::owner_write, fs::perm_options::remove);
    const TDataPlaces places =
        ChooseDataPlaces(FProgram, FWorking, FakeEnvironment({{"HOME", FRoot.Path.string()}}));
    // Restored before the checks, whatever their outcome, because the files inside can't be
    // deleted from a folder without write permission.
    fs::permissions(FProgram / "data", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(places.Kind, TDataPlaceKind::PerUser);
    EXPECT_EQ(places.WriteFolder, FRoot.Path / ".local/share/xqj-program");
}
#endif

TEST_F(DataPlacesTest, ToolsFindThePortLinksWhereTheStationKeepsThem) {
    const auto environment = FakeEnvironment({{UserHomeVariable, FRoot.Path.string()}});
    const fs::path user = FRoot.Path / UserFolderInHome / "data" / "ports";
    EXPECT_EQ(PortLinksFolder(FProgram, FWorking, environment), user) << "installed";
    // The ports folder alone is enough here, with no settings file, unlike the choice of data
    // places above.
    fs::create_directories(FWorking / "data" / "ports");
    EXPECT_EQ(PortLinksFolder(FProgram, FWorking, environment), FWorking / "data" / "ports")
        << "started in a station folder";
}

TEST_F(DataPlacesTest, WithoutAHomeTheWorkingFolderStays) {
    // No variables means no user folder can be derived, so the last resort is the working folder
    // for both reading and writing.
    const TDataPlaces places = ChooseDataPlaces(FProgram, FWorking, FakeEnvironment({}));
    EXPECT_EQ(places.Kind, TDataPlaceKind::WorkingFolder);
    EXPECT_EQ(places.ReadFolder, FWorking);
    EXPECT_EQ(places.WriteFolder, FWorking);
}

TEST_F(DataPlacesTest, TheFirstStartCreatesTheFoldersAndShippedSettings) {
    const fs::path user = FRoot.Path / "share" / "xqj-program";
    ASSERT_TRUE(PrepareUserDataFolder(user));
    EXPECT_TRUE(fs::is_directory(user / "data" / "ports"));
    EXPECT_TRUE(fs::is_directory(user / "programs"));
    const auto settings = ReadTextFile(user / SettingsFileName);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->Lines, ShippedSettingsLines());
    EXPECT_EQ(settings->Encoding, TFileEncoding::Windows1252);

    // A later start keeps what the operator's runs saved.
    const std::vector<std::string> saved = {"Program Settings:", "<LANG>=ESP"};
    // Both the lines and the encoding differ from the shipped ones, so a second preparation that
    // wrote the file again would show.
    ASSERT_FALSE(WriteTextFile(user / SettingsFileName, saved, TFileEncoding::Utf8Bom));
    ASSERT_TRUE(PrepareUserDataFolder(user));
    EXPECT_EQ(ReadTextFile(user / SettingsFileName)->Lines, saved);
}

TEST_F(DataPlacesTest, AFolderThatCannotBeMadeIsReported) {
    // A plain file stands where a parent folder is needed, which stops even the super-user from
    // creating the folder.
    Touch(FRoot.Path / "plain-file");
    EXPECT_FALSE(PrepareUserDataFolder(FRoot.Path / "plain-file" / "xqj-program"));
}

} // namespace
