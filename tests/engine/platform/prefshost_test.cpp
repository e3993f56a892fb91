/*
 * Checks how the engine's preferences host finds the store, chooses the install key and enciphers
 * values, using real files in temporary folders. Settings and data folders are put in place first,
 * then the file system is scanned, and only then is a TPrefsDB opened, which asks the host for its
 * path and keys. Tests that look at the raw store file do so after the database has gone out of
 * scope. The settings map and the file layer are shared state, so both are reset around each test.
 */
#include "engine/platform/crypt.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/prefsdb.h"
#include "engine/platform/prefshost.h"
#include "engine/platform/settings.h"
#include "tests/support/vfstestutil.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace ZB50;

namespace {

// The engine's own host: settings map, virtual file system and TCrypt.
class PrefsHost : public vfstest::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        ClearSettings();
        // Must be the same key text as in Enciphered, or the expected install keys would not match
        // what the host produces.
        SetSetting("encryptionkey", "Key4Tests");
        UseDataFolders();
    }
    void TearDown() override {
        ClearSettings();
        FileLayerTest::TearDown();
    }

    // Rescans after the test changed the asset tree.
    void Rescan() {
        // The folders have to be named again after the reset and before the scan; with that step
        // left out the host has no store path, as the last test shows.
        ResetFileLayer();
        UseDataFolders();
        InitFileSystem();
    }
    std::string StorePath() const { return (user / "prefsdb.dat").string(); }
    static std::string Enciphered(const char* text) {
        return TCrypt("Key4Tests").EncryptString(text).c_str();
    }
    // A missing value comes back as "<default>", which none of the tests store, so it cannot pass
    // for a stored one.
    static std::string Get(TPrefsDB& db, int32_t user, const char* key) {
        return db.GetString(user, key, "<default>").c_str();
    }
};

TEST_F(PrefsHost, StoreLivesInTheUserFolderAndInstallTxtIsAnAsset) {
    // File text is lowercased and then enciphered. An empty file gives the plain word "unknown",
    // while a missing one falls back to the installkey setting, so "Steam" becomes enciphered
    // "steam".
    struct Case {
        std::optional<std::string> installFile;
        std::string expected;
    } cases[] = {
        {"RetailBox", Enciphered("retailbox")},
        {"", "unknown"},
        {std::nullopt, Enciphered("steam")},
    };
    SetSetting("installkey", "Steam");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installFile.value_or("<no install.txt>"));
        std::error_code ec;
        std::filesystem::remove(root / "assets" / "install.txt", ec);
        // The store remembers the install key used last, so each case starts without one.
        std::filesystem::remove(StorePath(), ec);
        if (c.installFile) Write("assets/install.txt", *c.installFile);
        Rescan();

        EXPECT_EQ(std::string(GetEnginePrefsHost().GetStorePath().c_str()), StorePath());
        TPrefsDB db(true);
        EXPECT_EQ(std::string(db.GetStore()->GetInstallKey().c_str()), c.expected);
        EXPECT_TRUE(std::filesystem::exists(StorePath()));
    }
}

TEST_F(PrefsHost, ValuesAreTCryptCiphertext) {
    // Sizes are the text's bytes plus at least one, rounded up to a multiple of 8: 7 bytes fit in
    // 8, 8 need 16, and the last text has 17 bytes because its umlaut takes two, giving 24.
    struct Case {
        const char* text;
        size_t cipherBytes;
    } cases[] = {{"", 8}, {"a", 8}, {"1234567", 8}, {"12345678", 16}, {"n\xC3\xA4me with spaces", 24}};
    auto cipher = GetEnginePrefsHost().MakeCipher("Key4Tests");
    auto other = GetEnginePrefsHost().MakeCipher("OtherKey9");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TPrefsBytes bytes = cipher->EncryptValue(c.text);
        EXPECT_EQ(bytes.size(), c.cipherBytes);
        EXPECT_STREQ(cipher->DecryptValue(bytes).c_str(), c.text);
        if (*c.text) {
            EXPECT_STRNE(other->DecryptValue(bytes).c_str(), c.text);
        }
    }
    EXPECT_STREQ(cipher->EncryptString("retail").c_str(), Enciphered("retail").c_str());
    // An empty key text still gives a working cipher (the database logs it).
    auto unkeyed = GetEnginePrefsHost().MakeCipher("");
    EXPECT_STREQ(unkeyed->DecryptValue(unkeyed->EncryptValue("value")).c_str(), "value");
    // Damaged bytes read as some text, never past their end.
    for (const TPrefsBytes& damaged : {TPrefsBytes{1, 2, 3}, TPrefsBytes(16, 0xFF), TPrefsBytes()})
        cipher->DecryptValue(damaged);
}

TEST_F(PrefsHost, NoValueIsStoredInClearAndOnlyItsKeyReadsItBack) {
    Write("assets/install.txt", ""); // an install row that does not depend on the key
    Rescan();
    const char* values[] = {"PlayerNameZeta", "SecretProgressLevel", "VolumeSetting0.75",
                            "HiScoreHolderQuux"};
    {
        TPrefsDB db(true);
        db.SetString("name", values[0], 0, true);
        db.SetString("progress", values[1], 0, false);
        db.SetString("volume", values[2], kPrefsGlobals, true);
        // kPrefsCurrentUser below stands for the user chosen here, so this has to come before that
        // write.
        db.SetCurrentUser(0);
        db.SetString("hiScoreName1", values[3], kPrefsCurrentUser, true);
    }
    const std::string file = vfstest::ReadBytes(StorePath());
    for (const char* value : values)
        EXPECT_EQ(file.find(value), std::string::npos) << value;
    // Keys are stored as they are, so the search itself works.
    EXPECT_NE(file.find("hiScoreName1"), std::string::npos);
    {
        TPrefsDB db(true);
        EXPECT_EQ(Get(db, 0, "name"), values[0]);
        EXPECT_EQ(Get(db, kPrefsGlobals, "volume"), values[2]);
    }
    // The install key is still "unknown" under the new key, so the same rows are looked up and
    // only the deciphering differs.
    SetSetting("encryptionkey", "OtherKey9");
    TPrefsDB db(true);
    EXPECT_NE(Get(db, 0, "name"), values[0]);
    EXPECT_NE(Get(db, kPrefsGlobals, "volume"), values[2]);
}

TEST_F(PrefsHost, InstallKeysAreNotStoredInClear) {
    Write("assets/install.txt", "RetailInstallSecret");
    Rescan();
    { TPrefsDB db(true); }
    // Searched for in lower case, since the key is lowercased before it is enciphered.
    EXPECT_EQ(vfstest::ReadBytes(StorePath()).find("retailinstallsecret"), std::string::npos);
}

// An install key is one short line: an install.txt of more than a few KB (a
// sparse gigabyte here) is refused with a line, before a byte of it is read,
// and the install key used last keeps the players' row.
TEST_F(PrefsHost, AnOversizedInstallTxtIsRefusedAndTheLastKeyKept) {
    Write("assets/install.txt", "RetailBox");
    Rescan();
    { TPrefsDB db(true); }
    struct Case {
        const char* what;
        uintmax_t bytes;
        bool refused;
    } cases[] = {{"4 KB", 4096, false}, {"4 KB and one", 4097, true}, {"1 GB", uintmax_t{1} << 30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("assets/install.txt", "RetailBox");
        // Growing the file fills it with zero bytes after "RetailBox", so at exactly 4096 bytes it
        // is still accepted and gives the same key.
        std::filesystem::resize_file(root / "assets" / "install.txt", c.bytes);
        Rescan();
        TPrefsDB db(true);
        // The byte count is part of the searched text, so a refusal logged for 4097 bytes cannot
        // count for the 1073741824-byte case.
        const bool refused = LogText().find("Refused install.txt: it holds " + std::to_string(c.bytes) +
                                            " bytes") != std::string::npos;
        EXPECT_EQ(refused, c.refused) << LogText();
        EXPECT_EQ(std::string(db.GetStore()->GetInstallKey().c_str()), Enciphered("retailbox"));
    }
}

TEST_F(PrefsHost, WithoutAUserFolderTheStoreIsKeptInMemory) {
    // UseDataFolders is left out here on purpose, which leaves the host without a user folder.
    ResetFileLayer();
    InitFileSystem();
    EXPECT_TRUE(GetEnginePrefsHost().GetStorePath().IsEmpty());
    TPrefsDB db(true);
    db.SetString("k", "v", kPrefsGlobals, true);
    EXPECT_EQ(Get(db, kPrefsGlobals, "k"), "v");
    EXPECT_NE(LogText().find("has no location"), std::string::npos) << LogText();
}

} // namespace
