/*
 * Checks with a table of names that DataFilePath and IsDataFileName agree on which names lie
 * inside the data folder.
 */
#include "base/DataFiles.h"

#include <gtest/gtest.h>

namespace {

TEST(DataFiles, ANameCountsOnlyInsideTheDataFolder) {
    struct Case {
        const char* name;
        const char* resolved; // relative to the folder; null when refused
    };
    // A name is judged after its dots are resolved: data/sub/../other.cnt stays inside and counts,
    // data/../settings.txt ends outside and doesn't. The data folder itself is no file name, and
    // an absolute path is refused even if it has a data folder in it.
    const Case cases[] = {
        {"data/default.mtr", "data/default.mtr"},
        {"data/sub/../other.cnt", "data/other.cnt"},
        {"./data/x.cnt", "data/x.cnt"},
        {"data//x.cnt", "data/x.cnt"},
        {"/home/user/notes.txt", nullptr},
        {"/work/data/x.mtr", nullptr},
        {"../notes.txt", nullptr},
        {"data/../../notes.txt", nullptr},
        {"data/../settings.txt", nullptr},
        {"data/sub/../../x.cnt", nullptr},
        {"programs/x.txt", nullptr},
        {"default.mtr", nullptr},
        {"data", nullptr},
        {"data/", nullptr},
        {"data/.", nullptr},
        {"", nullptr},
    };
    const std::filesystem::path folder = "/station";
    for (const Case& c : cases) {
        const auto path = DataFilePath(folder, c.name);
        if (c.resolved)
            EXPECT_EQ(path, folder / c.resolved) << c.name;
        else
            EXPECT_FALSE(path) << c.name << " -> " << path->string();
        EXPECT_EQ(IsDataFileName(c.name), c.resolved != nullptr) << c.name;
    }
}

} // namespace
