/*
 * Gives store tests a shared DataManager that is dropped before and after each test, over a
 * temporary home directory. Tests insert typed rows through dm(), save them, and call reopen() to
 * read back what reached the disk; sql() works on a store file directly. Since dm() asks for the
 * shared instance on each call, the first use after a reopen gets the new one.
 */
#pragma once
// A fresh home and a fresh DataManager for each test, with small helpers.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "platform/foundation/Log.h"
#include "store/DataManager.h"
#include "store/Setting.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"
#include "tests/support/TempHome.h"

class RecordsFixture : public ::testing::Test {
protected:
    RecordsFixture() { DataManager::resetSharedInstance(); }
    // This body runs before the members are destroyed, so the manager is let go while home still
    // exists.
    ~RecordsFixture() override { DataManager::resetSharedInstance(); }

    std::shared_ptr<DataManager> dm() { return DataManager::shareInstance(); }

    template <class T>
    std::shared_ptr<T> insert() {
        return std::dynamic_pointer_cast<T>(dm()->insertObjectByTableName(T::kEntityName));
    }

    // Reopens the stores: what the next launch would read.
    void reopen() { DataManager::resetSharedInstance(); }

    void setICloud(bool on) { VQUserDefaults::SaveData(foundation::Value(on ? "1" : "0"), "iCloudIsOn"); }

    std::filesystem::path localFile() const { return home.documents() / "Lumadoc.sqlite"; }
    std::filesystem::path iCloudFile() const { return home.documents() / "Lumadoc-iCloud.sqlite"; }

    static bool sql(const std::filesystem::path& file, const std::string& statement) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        int rc = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return rc == SQLITE_OK;
    }

    testsupport::TempHome home;
    foundation::LogCapture log;
};
