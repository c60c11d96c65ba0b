/*
 * Checks where the program takes its version from and which folder it keeps user data in. The
 * folder is chosen in a fixed order: an override, then the shared documents folder if it exists,
 * then the program's own folder unless that lies under /usr or cannot be used, and last the config
 * folder. The environment is passed in as a plain structure, so the folder tests work on a
 * temporary tree instead of the real home.
 */
#include "config/product_info.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::TempDir;

TEST(ProductInfo, versionComesFromTheBuildAndItsKeyIsTheFirstThreeCharacters) {
    TempDir dir;
    ProductEnvironment env;
    env.program_path = dir.file("perfora");
    // The override keeps the data folder inside the temporary directory while the version is
    // looked up.
    env.data_dir_override = dir.path().string();
    const ProductInfo info = load_product_info(env);
    EXPECT_EQ(info.file_version, "1.0.0.0");
    EXPECT_EQ(info.version_key, "1.0");
}

TEST(VersionInfo, findsNothingWithoutAFileOrForAnotherLanguage) {
    VersionInfo reader;
    EXPECT_EQ(reader.language, "0409");
    // With no file name set, the read finds nothing and the value is empty.
    reader.read();
    EXPECT_EQ(reader.value("FileVersion"), "");

    reader.file_name = "perfora";
    // The same reader is used again, so an unsuccessful read must not stop the one with the right
    // language from finding its values.
    reader.language = "0407";
    reader.read();
    EXPECT_EQ(reader.value("FileVersion"), "");

    reader.language = "0409";
    reader.read();
    EXPECT_EQ(reader.value("FileVersion"), "1.0.0.0");
    EXPECT_EQ(reader.value("ProductName"), "Perfora Mobile");
    EXPECT_EQ(reader.value("NoSuchValue"), "");
}

// Provides a home and an existing program folder. The shared documents folder is only named here;
// a test that wants it creates it.
class UserDataFolderTest : public ::testing::Test {
  protected:
    UserDataFolderTest() {
        std::filesystem::create_directories(dir.file("home"));
        std::filesystem::create_directories(dir.file("opt/perfora"));
        env.home = dir.file("home").string();
        env.program_path = dir.file("opt/perfora/perfora");
    }
    std::string shared() const {
        return dir.file("home/Documents/Perfora/PerforaMobile").string() + "/";
    }

    TempDir dir;
    ProductEnvironment env;
};

TEST_F(UserDataFolderTest, overrideWinsAndIsCreated) {
    // The lower-ranking folder exists as well, so the override has to win by rank. Its own folder
    // is missing, parent included, and must be created.
    std::filesystem::create_directories(shared());
    env.data_dir_override = dir.file("demo/data").string();
    EXPECT_EQ(resolve_user_data_folder(env), dir.file("demo/data").string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("demo/data")));
}

TEST_F(UserDataFolderTest, sharedDocumentsFolderIsUsedOnlyWhileItExists) {
    std::filesystem::create_directories(shared());
    EXPECT_EQ(resolve_user_data_folder(env), shared());
    std::filesystem::remove_all(dir.file("home/Documents"));
    EXPECT_EQ(resolve_user_data_folder(env), dir.file("opt/perfora").string() + "/");
    EXPECT_FALSE(std::filesystem::exists(dir.file("home/Documents")));  // never created
}

TEST_F(UserDataFolderTest, unusableProgramFolderFallsBackToTheConfigFolder) {
    // This program folder does not exist, which moves the choice on to .config under home, or to
    // xdg_config_home once that is set.
    env.program_path = dir.file("gone/bin/perfora");
    EXPECT_EQ(resolve_user_data_folder(env), dir.file("home/.config/PerforaMobile").string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("home/.config/PerforaMobile")));

    env.xdg_config_home = dir.file("xdg").string();
    EXPECT_EQ(resolve_user_data_folder(env), dir.file("xdg/PerforaMobile").string() + "/");
}

TEST(SystemProgramFolder, isAFolderThePackageManagerOwns) {
    struct Case {
        const char* folder;
        bool system;
    };
    // Dots are resolved before comparing, so /usr/../home/perfora counts as /home/perfora. The
    // first component must be exactly usr and the path absolute, which rules out /usr2/bin and
    // usr/bin.
    const Case cases[] = {
        {"/usr/bin", true},
        {"/usr/local/bin", true},
        {"/usr/lib/perfora", true},
        {"/usr", true},
        {"/usr/bin/../lib", true},
        {"/usr/../home/perfora", false},
        {"/opt/perfora/bin", false},
        {"/home/shop/perfora", false},
        {"/usr2/bin", false},
        {"/home/usr/bin", false},
        {"usr/bin", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(is_system_program_folder(c.folder), c.system);
    }
}

TEST_F(UserDataFolderTest, aProgramInstalledUnderUsrKeepsNothingBesideItself) {
    // Root may write to /usr/bin: the rule holds for every account, not only for those that
    // cannot write there.
    env.xdg_config_home = dir.file("xdg").string();
    // Just the path decides here; neither program has to be installed.
    for (const char* program : {"/usr/bin/perfora", "/usr/local/bin/perfora-cli"}) {
        SCOPED_TRACE(program);
        env.program_path = program;
        EXPECT_EQ(resolve_user_data_folder(env), dir.file("xdg/PerforaMobile").string() + "/");
    }
    // The shared documents folder still comes first.
    std::filesystem::create_directories(shared());
    EXPECT_EQ(resolve_user_data_folder(env), shared());
}

}  // namespace
}  // namespace perfora
