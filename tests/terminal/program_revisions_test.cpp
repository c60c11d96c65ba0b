// Revisions of a program beside it: their names, the order they list in, where the next one
// goes, whether a program punched again is the newest already; and folders that hold other
// things under a revision's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "terminal/program_changes.h"
#include "terminal/program_revisions.h"

namespace perfora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

TEST(RevisionNameTest, aRevisionSitsBeforeTheExtensionAndLeadsBackToItsFile) {
    struct Row {
        const char* base;
        int number;
        const char* revision;
    };
    const Row rows[] = {
        {"/lib/O1234.NC", 2, "/lib/O1234.rev2.NC"},
        {"/lib/O1234", 3, "/lib/O1234.rev3"},
        {"/lib/PART.1.MPF", 12, "/lib/PART.1.rev12.MPF"},
        {"/lib/.hidden", 2, "/lib/.hidden.rev2"},
        {"O1.NC", 2, "O1.rev2.NC"},
        {"/lib/O1234.NC", 1, "/lib/O1234.NC"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.revision);
        EXPECT_EQ(revision_path(r.base, r.number), r.revision);
        EXPECT_EQ(revision_base(r.revision), r.base);
        EXPECT_EQ(revision_number(r.revision), r.number);
    }
}

TEST(RevisionNameTest, aNameNotMadeByTheRuleIsAProgramOfItsOwn) {
    for (const char* name : {"/lib/O1234.NC", "/lib/O1234.REV2.NC", "/lib/O1234.rev1.NC",
                             "/lib/O1234.rev0.NC", "/lib/O1234.rev02.NC", "/lib/O1234.rev.NC",
                             "/lib/O1234.rev2x.NC", "/lib/O1.NC.rev2", "/lib/.rev2.NC",
                             "/lib/O1.rev2.rev3", "/lib/O1.rev1234567890.NC",
                             "/lib/O1.rev123456789012345678901234567890.NC", "/lib/rev2"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(revision_number(name), 1);
        EXPECT_EQ(revision_base(name), name);
    }
    EXPECT_EQ(revision_number("/lib/O1.rev999999999.NC"), kGreatestRevisionNumber);
}

class ProgramRevisionsTest : public ::testing::Test {
  protected:
    std::string at(const std::string& name) const { return dir.folder() + name; }
    void put(const std::string& name, const std::string& content = "G0 X0\r\n") {
        write_file(dir.file(name), content);
    }
    std::vector<std::string> listed(const std::string& name) const {
        std::vector<std::string> names;
        for (const ProgramRevision& r : program_revisions(at(name)))
            names.push_back(fs::path(r.path).filename().string() + "#" + std::to_string(r.number));
        return names;
    }
    TempDir dir;
};

TEST_F(ProgramRevisionsTest, listsTheFileThenItsRevisionsByNumberFromAnyOfThem) {
    put("O1.NC", "first");
    put("O1.rev10.NC");
    put("O1.rev2.NC");
    put("O1.rev3.NC");
    // Other programs: names apart only in case, a revision of O1.nc, of O12.NC, and a name
    // that is not made by the rule.
    put("o1.nc");
    put("O1.rev2.nc");
    put("O12.rev2.NC");
    put("O1.NC.rev2");
    const std::vector<std::string> expected = {"O1.NC#1", "O1.rev2.NC#2", "O1.rev3.NC#3",
                                               "O1.rev10.NC#10"};
    EXPECT_EQ(listed("O1.NC"), expected);
    EXPECT_EQ(listed("O1.rev3.NC"), expected);
    EXPECT_EQ(listed("o1.nc"), (std::vector<std::string>{"o1.nc#1"}));
    // O1.nc itself is not there: its revision alone.
    EXPECT_EQ(listed("O1.rev2.nc"), (std::vector<std::string>{"O1.rev2.nc#2"}));
    const std::vector<ProgramRevision> revisions = program_revisions(at("O1.NC"));
    EXPECT_EQ(revisions.front().path, at("O1.NC"));
    EXPECT_EQ(revisions.front().size, 5u);
    EXPECT_GT(revisions.front().modified, 0);
}

TEST_F(ProgramRevisionsTest, theNextRevisionTakesTheNumberAfterTheHighest) {
    struct Row {
        std::vector<const char*> folder;  // what is there already
        const char* asked;
        const char* next;
    };
    const std::vector<Row> rows = {
        {{}, "O1.NC", "O1.NC"},
        {{"O1.NC"}, "O1.NC", "O1.rev2.NC"},
        {{"O1.NC", "O1.rev2.NC"}, "O1.rev2.NC", "O1.rev3.NC"},
        // A gap below the highest stays a gap.
        {{"O1.NC", "O1.rev2.NC", "O1.rev5.NC"}, "O1.NC", "O1.rev6.NC"},
        // The file itself went: its number is not handed out again.
        {{"O1.rev2.NC"}, "O1.NC", "O1.rev3.NC"},
        {{"O1"}, "O1", "O1.rev2"},
        {{"O1.NC", "O1.rev2.nc", "o1.rev7.NC"}, "O1.NC", "O1.rev2.NC"},
    };
    for (const Row& r : rows) {
        TempDir folder;
        for (const char* name : r.folder)
            write_file(folder.file(name), "x");
        SCOPED_TRACE(r.next);
        EXPECT_EQ(next_revision_path(folder.folder() + r.asked), folder.folder() + r.next);
    }
}

TEST_F(ProgramRevisionsTest, whatIsNoRevisionFileIsNotListedButKeepsItsNumber) {
    put("O1.NC");
    put("O1.rev2.NC");
    fs::create_directory(dir.file("O1.rev3.NC"));
    fs::create_symlink(dir.file("O1.NC"), dir.file("O1.rev4.NC"));
    fs::create_symlink(dir.file("nowhere"), dir.file("O1.rev5.NC"));
    put("O1.rev123456789012345678901234567890.NC");
    EXPECT_EQ(listed("O1.NC"), (std::vector<std::string>{"O1.NC#1", "O1.rev2.NC#2"}));
    EXPECT_EQ(next_revision_path(at("O1.NC")), at("O1.rev6.NC"));
    // The long number named a program of its own, with revisions of its own.
    EXPECT_EQ(next_revision_path(at("O1.rev123456789012345678901234567890.NC")),
              at("O1.rev123456789012345678901234567890.rev2.NC"));
    // A dangling link as the file itself is something there all the same.
    fs::create_symlink(dir.file("nowhere"), dir.file("P1.NC"));
    EXPECT_TRUE(listed("P1.NC").empty());
    EXPECT_EQ(next_revision_path(at("P1.NC")), at("P1.rev2.NC"));
    // A folder under the file's own name is no program either.
    fs::create_directory(dir.file("P2.NC"));
    EXPECT_TRUE(listed("P2.NC").empty());
}

TEST_F(ProgramRevisionsTest, theNumbersUsedUpAreSaidSo) {
    put("O1.NC");
    put("O1.rev999999999.NC");
    EXPECT_THROW(next_revision_path(at("O1.NC")), std::runtime_error);
}

TEST_F(ProgramRevisionsTest, aFolderThatCannotBeReadHasNoRevisions) {
    EXPECT_TRUE(program_revisions(dir.folder() + "missing/O1.NC").empty());
    EXPECT_EQ(next_revision_path(dir.folder() + "missing/O1.NC"), dir.folder() + "missing/O1.NC");
}

TEST_F(ProgramRevisionsTest, theSameProgramAgainIsTheNewestRevisionByteForByte) {
    EXPECT_FALSE(same_as_newest_revision(at("O1.NC"), ""));
    put("O1.NC", "O1\r\nG0 X1\r\n");
    EXPECT_TRUE(same_as_newest_revision(at("O1.NC"), "O1\r\nG0 X1\r\n"));
    put("O1.rev2.NC", "O1\r\nG0 X2\r\n");
    EXPECT_FALSE(same_as_newest_revision(at("O1.NC"), "O1\r\nG0 X1\r\n"));
    EXPECT_TRUE(same_as_newest_revision(at("O1.NC"), "O1\r\nG0 X2\r\n"));
    // One byte apart is another program: a line end, a case.
    EXPECT_FALSE(same_as_newest_revision(at("O1.NC"), "O1\nG0 X2\n"));
    EXPECT_FALSE(same_as_newest_revision(at("O1.NC"), "O1\r\nG0 x2\r\n"));
    // A folder under the next number is not the newest.
    fs::create_directory(dir.file("O1.rev3.NC"));
    EXPECT_TRUE(same_as_newest_revision(at("O1.NC"), "O1\r\nG0 X2\r\n"));
}

TEST_F(ProgramRevisionsTest, changesComparePairsOfRevisionsAsTheEditorReadsThem) {
    put("O1.NC", "O1\r\nG0 X1\r\nM30\r\n");
    put("O1.rev2.NC", "O1\nG0 X2\nM30\n");  // LF only: the editor reads CR LF all the same
    put("O1.rev3.NC", "O1\r\nG0 X2\r\nG0 Y5\r\nM30\r\n");

    ProgramChanges newest(at("O1.NC"));
    ASSERT_TRUE(newest.has_pairs());
    newest.open_first_pair();
    EXPECT_EQ(newest.pair_caption(), "O1.rev2.NC to O1.rev3.NC");
    EXPECT_EQ(newest.summary(), "1 line added");
    ASSERT_EQ(newest.rows().size(), 5u);
    EXPECT_EQ(newest.rows()[0].kind, ChangeRowKind::kHunk);
    EXPECT_EQ(newest.rows()[0].text, "@@ -1,3 +1,4 @@");
    EXPECT_EQ(newest.rows()[3].kind, ChangeRowKind::kAdded);
    EXPECT_EQ(newest.rows()[3].new_line, 3u);
    EXPECT_EQ(newest.rows()[3].text, "G0 Y5");
    EXPECT_TRUE(newest.has_older_pair());
    EXPECT_FALSE(newest.has_newer_pair());

    newest.compare_older_pair();
    EXPECT_EQ(newest.pair_caption(), "O1.NC to O1.rev2.NC");
    EXPECT_EQ(newest.summary(), "1 line removed, 1 added");
    EXPECT_FALSE(newest.has_older_pair());

    ProgramChanges second(at("O1.rev2.NC"));
    second.open_first_pair();
    EXPECT_EQ(second.pair_caption(), "O1.NC to O1.rev2.NC");
    second.compare(0, 2);
    EXPECT_EQ(second.summary(), "1 line removed, 2 added");

    ProgramChanges alone(at("O12.NC"));
    EXPECT_FALSE(alone.has_pairs());
}

}  // namespace
}  // namespace perfora
