#include "engine/platform/filesystem.h"
#include "engine/platform/prefsdb.h"
#include "engine/platform/prefshost.h"
#include "tests/engine/platform/prefstestutil.h"
#include "tests/engine/platform/vfstestutil.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>

using namespace ZB50;

namespace {

// The engine's file operations with the test's settings and toy cipher.
class FilesOnlyHost : public TPrefsHost {
public:
    std::map<std::string, std::string> settings;
    TString GetSetting(const TString& key, const TString& defaultValue) override {
        auto it = settings.find(key.c_str());
        return it == settings.end() ? defaultValue : TString(it->second.c_str());
    }
    std::unique_ptr<TPrefsCipher> MakeCipher(const TString& keyText) override {
        return std::make_unique<test::ToyCipher>(keyText);
    }
};

class PrefsHost : public vfstest::FileLayerTest {
protected:
    std::string Enciphered(const char* text) { return test::ToyCipher("k").EncryptString(text).c_str(); }
    FilesOnlyHost host;
};

TEST_F(PrefsHost, StoreLivesInTheUserFolderAndInstallTxtIsAnAsset) {
    struct Case {
        std::optional<std::string> installFile;
        std::string expected;
    } cases[] = {
        {"RetailBox", Enciphered("retailbox")},
        {"", "unknown"},
        {std::nullopt, Enciphered("steam")},
    };
    host.settings = {{"encryptionkey", "k"}, {"installkey", "Steam"}};
    UseDataFolders();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installFile.value_or("<no install.txt>"));
        std::error_code ec;
        std::filesystem::remove(root / "assets" / "install.txt", ec);
        std::filesystem::remove(user / "prefsdb.dat", ec);
        if (c.installFile) Write("assets/install.txt", *c.installFile);
        ResetFileLayer();
        UseDataFolders();
        InitFileSystem();

        EXPECT_STREQ(host.GetStorePath().c_str(), (user / "prefsdb.dat").c_str());
        TPrefsDB db(true, host);
        EXPECT_EQ(std::string(db.GetStore()->GetInstallKey().c_str()), c.expected);
        EXPECT_TRUE(std::filesystem::exists(user / "prefsdb.dat"));
    }
}

TEST_F(PrefsHost, WithoutAUserFolderTheStoreIsKeptInMemory) {
    host.settings = {{"encryptionkey", "k"}};
    InitFileSystem();
    EXPECT_TRUE(host.GetStorePath().IsEmpty());
    TPrefsDB db(true, host);
    db.SetString("k", "v", kPrefsGlobals, true);
    EXPECT_STREQ(db.GetString(kPrefsGlobals, "k", "").c_str(), "v");
    EXPECT_NE(LogText().find("has no location"), std::string::npos) << LogText();
}

} // namespace
