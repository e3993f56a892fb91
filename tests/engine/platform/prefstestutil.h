#pragma once

// Doubles for the preferences database's seams: a keyed toy cipher and a host
// with its own settings, store path and "install.txt", plus a temporary
// folder that also receives the log.

#include "engine/platform/log.h"
#include "engine/platform/prefshost.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sqlite3.h>
#include <sstream>
#include <string>

namespace ZB50::test {

// XOR with a stream drawn from the key text: never the plain bytes, and a
// different key reads back other bytes.
class ToyCipher : public TPrefsCipher {
public:
    explicit ToyCipher(const TString& key) {
        for (const char* p = key.c_str(); *p; ++p)
            mSeed = (mSeed ^ static_cast<uint8_t>(*p)) * 1099511628211ull;
    }
    TPrefsBytes EncryptValue(const TString& text) override {
        TPrefsBytes out(text.c_str(), text.c_str() + text.ByteLength());
        Mix(out);
        return out;
    }
    TString DecryptValue(const TPrefsBytes& bytes) override {
        TPrefsBytes plain = bytes;
        Mix(plain);
        plain.push_back(0);
        return TString(reinterpret_cast<const char*>(plain.data()));
    }
    TString EncryptString(const TString& text) override {
        TPrefsBytes out(text.c_str(), text.c_str() + text.ByteLength() + 1);
        Mix(out);
        static const char kHex[] = "0123456789ABCDEF";
        std::string hex;
        for (uint8_t b : out) {
            hex += kHex[b >> 4];
            hex += kHex[b & 15];
        }
        return TString(hex.c_str());
    }

private:
    void Mix(TPrefsBytes& bytes) const {
        uint64_t s = mSeed;
        for (uint8_t& b : bytes) {
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            b ^= static_cast<uint8_t>((s >> 33) | 0x80); // never 0: no byte keeps its value
        }
    }
    uint64_t mSeed = 1469598103934665603ull;
};

class FakePrefsHost : public TPrefsHost {
public:
    std::map<std::string, std::string> settings;
    std::string storePath;
    std::optional<std::string> installFile; // absent: "install.txt" does not open

    TString GetSetting(const TString& key, const TString& defaultValue) override {
        auto it = settings.find(key.c_str());
        return it == settings.end() ? defaultValue : TString(it->second.c_str());
    }
    TString GetStorePath() override { return TString(storePath.c_str()); }
    bool ReadInstallFile(TString& text) override {
        if (!installFile) return false;
        text = TString(installFile->data(), static_cast<int32_t>(installFile->size()));
        return true;
    }
    std::unique_ptr<TPrefsCipher> MakeCipher(const TString& keyText) override {
        return std::make_unique<ToyCipher>(keyText);
    }
    // The store waited for a lock: counted, and the test's own step taken in
    // place of the pause (letting the lock go, say).
    int lockPauses = 0;
    std::function<void()> onLockPause;
    void PauseForLock(int) override {
        ++lockPauses;
        if (onLockPause) onLockPause();
    }
    // Whether the store's file may be written: a file mode root's writes
    // ignore, set by the test.
    bool mayWrite = true;
    bool MayWriteFile(const TString&) override { return mayWrite; }
};

// A fresh folder per test, holding the store and the log.
class PrefsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::random_device random;
        mDir = std::filesystem::path(::testing::TempDir()) /
               (std::string("zb_prefs_") + info->test_suite_name() + "_" + info->name() + "_" +
                std::to_string(random()));
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir);
        SetLogDirectory(mDir.c_str());
        host.settings["encryptionkey"] = "TestKey42";
        host.storePath = StorePath();
    }
    void TearDown() override {
        SetLogDirectory(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }

    std::string StorePath() const { return (mDir / "prefsdb.dat").string(); }
    std::string Dir() const { return mDir.string(); }
    std::string LogText() const { return ReadFile((mDir / "logfile.txt").string()); }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WriteFile(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    // Runs a query on the file through a connection of its own and gives the
    // first column of every row as text ("<null>" for NULL); "<error: ...>"
    // when the query fails.
    static std::vector<std::string> Query(const std::string& path, const std::string& sql) {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            rows.push_back("<error: open>");
            sqlite3_close(db);
            return rows;
        }
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            rows.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
            rc = SQLITE_OK;
        }
        if (rc != SQLITE_DONE && rc != SQLITE_OK)
            rows.push_back(std::string("<error: ") + sqlite3_errmsg(db) + ">");
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return rows;
    }

    FakePrefsHost host;

private:
    std::filesystem::path mDir;
};

} // namespace ZB50::test
