#pragma once

// Blowfish in ECB mode over buffers or Base64 texts, keyed from a key text
// (the setting "encryptionkey"). Enciphers the preferences' values and
// checks the cheat code.

#include "engine/platform/blowfish.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZB50 {

// The two fixed texts of the key preparation are key material, so they live
// in settings that the program's settings file sets: a filler of 12 Base64
// characters and a suffix of 3.
constexpr const char* kKeyFillerSetting = "encryptionfiller";
constexpr const char* kKeySuffixSetting = "encryptionsuffix";
constexpr int32_t kKeyTextLength = 12;
constexpr int32_t kKeySuffixLength = 3;

class TCrypt {
public:
    explicit TCrypt(const TString& keyText) { SetKey(keyText); }
    ~TCrypt();
    TCrypt(const TCrypt&) = delete;
    TCrypt& operator=(const TCrypt&) = delete;

    void SetKey(const TString& keyText);

    // Enciphers (with padding). With a buffer that holds the result (the
    // ciphertext, or with base64 its text plus a terminating zero): writes
    // it, records the result length and returns 0. Otherwise returns the size
    // the buffer needs.
    int32_t Encrypt(const void* input, int32_t length, void* output, int32_t capacity, bool base64);
    // The same shape; with base64 the input is Base64 text. The result is the
    // deciphered bytes without their padding.
    int32_t Decrypt(const void* input, int32_t length, void* output, int32_t capacity, bool base64);
    int32_t GetResultLength() const { return mResultLength; }

    // The text's bytes and its terminating zero, enciphered, as Base64.
    TString EncryptString(const TString& text);
    // Base64 text deciphered, up to its first zero byte.
    TString DecryptString(const TString& base64);

    // The Blowfish key a key text gives under the current settings.
    static std::vector<uint8_t> PrepareKey(const TString& keyText);

private:
    std::unique_ptr<TBlowfish> mBlowfish;
    int32_t mResultLength = 0;
};

} // namespace ZB50
