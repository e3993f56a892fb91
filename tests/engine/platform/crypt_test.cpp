/*
 * Checks TCrypt, which prepares a key from text and enciphers buffers or strings with it,
 * optionally as Base64 text. Key preparation depends on settings: a filler completes short keys, a
 * suffix replaces the end, and the "encryption" setting can switch both off. The fixture therefore
 * stores the two texts before each test and clears the settings afterwards, and a log capture lets
 * tests look for reported errors. Buffer calls come in pairs, first for the size and then for the
 * data.
 */
#include "engine/platform/crypt.h"
#include "engine/platform/settings.h"
#include "tests/support/platformtestutil.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ZB50;

namespace {

// The filler must have twelve characters, the full length of a prepared key text; the suffix takes
// the last three places.
constexpr const char* kFiller = "c2VjcmV0c2Vj";
constexpr const char* kSuffix = "dXA";

class CryptTest : public ::testing::Test {
protected:
    CryptTest() {
        ClearSettings();
        SetSetting(kKeyFillerSetting, kFiller);
        SetSetting(kKeySuffixSetting, kSuffix);
    }
    // Also removes the "encryption" setting that some tests add, which would otherwise change key
    // preparation in later ones.
    ~CryptTest() override { ClearSettings(); }
    test::LogCapture log;
};

} // namespace

// A return value above 0 is the buffer size needed, and 0 means the data was written. Padding adds
// 1 to 8 bytes, so 8 bytes become 16 and an empty input becomes 8. As text, 16 bytes take 24
// characters plus a terminating zero.
TEST_F(CryptTest, CiphertextSizesAndTheTwoCallShape) {
    TCrypt crypt("QUJDREVGR0hJ");
    uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(crypt.Encrypt(eight, 8, nullptr, 0, false), 16);
    EXPECT_EQ(crypt.Encrypt(eight, 0, nullptr, 0, false), 8);
    EXPECT_EQ(crypt.Encrypt(eight, 8, nullptr, 0, true), 25); // 24 characters and a zero

    std::vector<uint8_t> cipher(16);
    EXPECT_EQ(crypt.Encrypt(eight, 8, cipher.data(), 15, false), 16); // too small: size again
    EXPECT_EQ(crypt.Encrypt(eight, 8, cipher.data(), 16, false), 0);
    EXPECT_EQ(crypt.GetResultLength(), 16);

    // The size query already leaves the padding out, so it reports the 8 plain bytes and not the
    // 16 that were passed.
    EXPECT_EQ(crypt.Decrypt(cipher.data(), 16, nullptr, 0, false), 8);
    uint8_t back[8] = {};
    EXPECT_EQ(crypt.Decrypt(cipher.data(), 16, back, 8, false), 0);
    EXPECT_EQ(crypt.GetResultLength(), 8);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 8), std::vector<uint8_t>(eight, eight + 8));

    std::vector<char> text(25);
    EXPECT_EQ(crypt.Encrypt(eight, 8, text.data(), 25, true), 0);
    EXPECT_EQ(crypt.GetResultLength(), 25);
    EXPECT_EQ(text[24], 0);
    // The result length of 25 counts the terminating zero, but the text is handed back without it.
    EXPECT_EQ(crypt.Decrypt(text.data(), 24, back, 8, true), 0);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 8), std::vector<uint8_t>(eight, eight + 8));
}

TEST_F(CryptTest, StringsRoundTrip) {
    TCrypt crypt("bXlrZXk");
    for (const char* s :
         {"", "a", "PC-1234-ABCD", "exactly8", "caf\xC3\xA9 with \xE2\x82\xAC and more than a block"}) {
        TString enc = crypt.EncryptString(s);
        // Even the empty string gives text, because padding turns it into one full block.
        EXPECT_FALSE(enc.IsEmpty());
        EXPECT_EQ(crypt.DecryptString(enc), TString(s)) << s;
    }
    EXPECT_NE(crypt.EncryptString("x"), TCrypt("b3RoZXI").EncryptString("x"));
    EXPECT_TRUE(crypt.DecryptString("").IsEmpty());
    // Damaged text gives other bytes or nothing, never a fault.
    crypt.DecryptString("!!!!not base64 at all~~");
}

// The text is completed or cut to twelve characters, the last three are replaced by the suffix,
// and the result is decoded as Base64. Twelve characters hold nine bytes.
TEST_F(CryptTest, KeyPreparationFormsTwelveCharacters) {
    auto key = [](const char* text) { return TCrypt::PrepareKey(text); };
    EXPECT_EQ(key("QUJDREVGR0hJ").size(), 9u);
    // Only the first nine characters count; the last three are the suffix.
    EXPECT_EQ(key("QUJDREVGRxxx"), key("QUJDREVGRyyy"));
    EXPECT_EQ(key("QUJDREVGRxxx"), key(("QUJDREVGR" + std::string(kSuffix)).c_str()));
    EXPECT_NE(key("QUJDREVGRxxx"), key("AUJDREVGRxxx"));
    // Short keys are completed from the filler; long ones are cut.
    EXPECT_EQ(key(""), key(kFiller));
    // Four characters are given, so the first eight of the filler make up the twelve.
    EXPECT_EQ(key("QUJD"), key(("QUJD" + std::string(kFiller).substr(0, 8)).c_str()));
    EXPECT_EQ(key("QUJDREVGR0hJS0xN"), key("QUJDREVGR0hJ"));
    // Any text that is not plain ASCII becomes the filler.
    EXPECT_EQ(key("caf\xC3\xA9"), key(kFiller));
    EXPECT_EQ(key("\xFF"), key(kFiller));
    EXPECT_FALSE(log.Contains("ERROR"));
}

// In this mode nothing is cut or replaced: 16 characters decode to 12 bytes, and a difference in
// the last three characters now changes the key.
TEST_F(CryptTest, MoreThan12UsesTheKeyTextUnchanged) {
    SetSetting("encryption", "morethan12");
    EXPECT_EQ(TCrypt::PrepareKey("QUJDREVGR0hJS0xN").size(), 12u);
    EXPECT_NE(TCrypt::PrepareKey("QUJDREVGRxxx"), TCrypt::PrepareKey("QUJDREVGRyyy"));
    SetSetting("encryption", "MoreThan12"); // case matters
    EXPECT_EQ(TCrypt::PrepareKey("QUJDREVGR0hJS0xN").size(), 9u);
}

// The filler is not applied in this mode, so an empty text would leave a key of no bytes. A
// one-byte key is used and logged instead, and as it is the same in both directions, the round
// trip still works.
TEST_F(CryptTest, AnEmptyKeyNeverReachesTheCipher) {
    SetSetting("encryption", "morethan12");
    EXPECT_EQ(TCrypt::PrepareKey("").size(), 1u);
    EXPECT_TRUE(log.Contains("one-byte key"));
    TCrypt crypt("");
    EXPECT_EQ(crypt.DecryptString(crypt.EncryptString("still works")), TString("still works"));
}

TEST_F(CryptTest, MissingFixedTextsAreLoggedAndLeftOut) {
    // Drops the texts stored by the fixture, so that both settings are missing when the key is
    // prepared.
    ClearSettings();
    std::vector<uint8_t> key = TCrypt::PrepareKey("QUJDREVGR0hJ");
    EXPECT_TRUE(log.Contains("ERROR: TCrypt: setting \"encryptionfiller\""));
    EXPECT_TRUE(log.Contains("ERROR: TCrypt: setting \"encryptionsuffix\""));
    // Nine characters decode into nine bytes ("ABCDEFG" and the rest).
    ASSERT_EQ(key.size(), 9u);
    // Only the first six bytes are compared: they come from two whole groups of four characters,
    // which the cut after the ninth character leaves intact.
    EXPECT_EQ(std::string(key.begin(), key.begin() + 6), "ABCDEF");
    // A key text that prepares to nothing gets the stand-in key.
    EXPECT_EQ(TCrypt::PrepareKey("").size(), 1u);

    // A filler that is present but not twelve characters long is reported too.
    SetSetting(kKeyFillerSetting, "short");
    SetSetting(kKeySuffixSetting, kSuffix);
    TCrypt::PrepareKey("QUJDREVGR0hJ");
    EXPECT_TRUE(log.Contains("ERROR: TCrypt: setting \"encryptionfiller\" must hold 12"));
}
