// A temporary folder per test, and raw SQLite access to look at a records file from outside.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "commissioning/Record.h"

namespace amfield::testing {

// Each test gets a folder in the system temp directory, named from suite, test and process id,
// wiped on entry and removed on exit.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Parameterized names hold '/', e.g. "Refusals/SiteReportRefusal" and
        // "EndsWithStatus2/NoPlan", which would nest folders, so each becomes '_'.
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = std::filesystem::temp_directory_path() /
               ("amfield-" + name + "-" + std::to_string(::getpid()));
        // A folder left by an earlier run under the same name is cleared so the test starts empty.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // Owner permissions are added back first so remove_all can get into the folder; the
        // error_code overloads keep teardown from throwing.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

// Rows of a query on the file, each row's columns as text joined by '|'; an "error: ..." row when
// the statement fails.
inline std::vector<std::string> rawQuery(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    // SQLITE_OPEN_CREATE turns a missing file into an empty database, so a query on it fails at
    // prepare with an "error: ..." row rather than at open.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so the message is read from
        // that handle and then it is closed.
        rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
    } else {
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            std::string row;
            // A NULL column comes back as a null pointer and is written as empty text, so NULL and
            // '' look the same; three columns give e.g. "a|4|4".
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const auto* text = sqlite3_column_text(s, i);
                row +=
                    (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(row);
        }
        // An error partway through keeps the rows already read and adds the error row after them.
        if (rc != SQLITE_DONE)
            rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

// Box, port, mac, details and alert are fixed; only the ESN, operation and outcome vary, and by
// default the entry is an am_info record with outcome shown.
inline RecordEntry entryFor(const std::string& esn, const std::string& operation = "am_info",
                            const std::string& outcome = "shown") {
    return RecordEntry{.box = "192.168.1.1:2222",
                       .port = 1,
                       .esn = esn,
                       .mac = "02:00:00:00:00:01",
                       .operation = operation,
                       .details = "{}",
                       .outcome = outcome,
                       .alert = "AM information"};
}

}  // namespace amfield::testing
