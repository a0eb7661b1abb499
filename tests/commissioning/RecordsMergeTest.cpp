// `amfield-cli records merge`: other handsets' files, overlapping, merged into one by id, each
// record once however often merged; the sources are only read.
#include <gtest/gtest.h>

#include <fstream>

#include "ChildProcess.h"
#include "RecordsTestSupport.h"
#include "commissioning/RecordStore.h"

namespace amfield {
namespace {

using testing::rawQuery;
using testing::runProgram;

// Each test gets its own empty folder from TempFolderTest, so every records file named below
// starts absent and path() places it there.
class RecordsMerge : public testing::TempFolderTest {
protected:
    // Appends `count` records of handset `handset` to the file; their ids.
    std::vector<Record> append(const std::string& name, int count, const std::string& handset) {
        // The file does not exist yet on the first call for a name, and the tests expect open to
        // succeed then too.
        auto store = RecordStore::open(path(name));
        EXPECT_TRUE(store.ok());
        std::vector<Record> made;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void; the loop stops instead once the store failed to open.
        for (int i = 0; store.ok() && i < count; ++i) {
            // The ESN carries the handset and the index, e.g. "ESN-b-2", so no two files' records
            // share an ESN.
            RecordEntry e = testing::entryFor("ESN-" + handset + "-" + std::to_string(i));
            e.handset = handset;
            auto r = store.value()->append(e);
            EXPECT_TRUE(r.ok());
            // A failed append is left out, so the returned vector can hold fewer than `count`
            // records.
            if (r.ok())
                made.push_back(r.value());
        }
        return made;
    }
    std::string bytes(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        // The whole file as raw bytes, to show that a merge source comes out unchanged.
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(RecordsMerge, OverlappingFilesMergeByIdWithoutDuplicates) {
    const auto a = append("a.sqlite", 4, "a");
    append("b.sqlite", 3, "b");
    {
        // b also holds two of a's records, as a file merged before would.
        auto b = RecordStore::open(path("b.sqlite"));
        ASSERT_TRUE(b.ok());
        // The copies keep the ids of a[0] and a[1], so b now holds 5 records, 2 of them also in a;
        // the block closes the store before the CLI opens the file.
        ASSERT_TRUE(b.value()->copyIn({a[0], a[1]}).ok());
    }
    append("team.sqlite", 1, "own");
    const std::string aBefore = bytes("a.sqlite");

    auto merged = runProgram(
        AMFIELD_CLI_PATH,
        {"records", "merge", "--records", path("team.sqlite"), path("a.sqlite"), path("b.sqlite")});
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->exitStatus, 0) << merged->err;
    // Sources are reported in argument order; a goes first and adds all 4, so b's two copies are
    // already there: 3 new, 2 already there.
    EXPECT_EQ(merged->out, "merge: " + path("a.sqlite") + ": 4 new, 0 already there\n" +
                               "merge: " + path("b.sqlite") + ": 3 new, 2 already there\n");
    // For each handset the row count equals the count of distinct ids, so nothing was stored
    // twice: 4 + 3 + 1 = 8 rows.
    EXPECT_EQ(rawQuery(path("team.sqlite"),
                       "SELECT handset, count(*), count(DISTINCT id) FROM records GROUP BY "
                       "handset ORDER BY handset"),
              (std::vector<std::string>{"a|4|4", "b|3|3", "own|1|1"}));
    // The copies keep their ids and times.
    EXPECT_EQ(
        rawQuery(path("team.sqlite"), "SELECT time_ms FROM records WHERE id = '" + a[2].id + "'"),
        std::vector<std::string>{std::to_string(a[2].timeMs)});

    auto again = runProgram(
        AMFIELD_CLI_PATH, {"records", "merge", "--records", path("team.sqlite"), path("b.sqlite")});
    ASSERT_TRUE(again);
    // Merging b again finds all 5 of its records present and adds nothing.
    EXPECT_EQ(again->out, "merge: " + path("b.sqlite") + ": 0 new, 5 already there\n");
    EXPECT_EQ(rawQuery(path("team.sqlite"), "SELECT count(*) FROM records"),
              std::vector<std::string>{"8"});
    EXPECT_EQ(bytes("a.sqlite"), aBefore);
}

// junk.sqlite is listed first, yet a is still merged; the run as a whole ends with status 2 and
// names the bad file on stderr.
TEST_F(RecordsMerge, AFileThatCannotBeReadIsNamedAndTheOthersMerge) {
    append("a.sqlite", 2, "a");
    std::ofstream(path("junk.sqlite")) << "not a database at all, just some text";
    auto merged =
        runProgram(AMFIELD_CLI_PATH, {"records", "merge", "--records", path("team.sqlite"),
                                      path("junk.sqlite"), path("a.sqlite")});
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->exitStatus, 2);
    EXPECT_NE(merged->err.find("records " + path("junk.sqlite") + ": "), std::string::npos)
        << merged->err;
    EXPECT_EQ(merged->out, "merge: " + path("a.sqlite") + ": 2 new, 0 already there\n");
}

}  // namespace
}  // namespace amfield
