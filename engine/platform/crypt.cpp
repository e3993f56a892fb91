/*
 * Derives Blowfish key bytes from a key text and two settings, then runs buffers and strings
 * through the cipher. The constructor goes through SetKey, so a cipher object exists before the
 * first Encrypt or Decrypt. The string methods call their buffer method twice, first without a
 * buffer to learn the size and then to fill one. The settings are read when a key is prepared, so
 * a later change to them has no effect until SetKey runs again.
 */
#include "engine/platform/crypt.h"

#include "engine/platform/base64.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"

#include <cstring>

namespace ZB50 {

namespace {

constexpr const char* kKeyUnchangedMode = "morethan12";
// Blowfish cannot take a key of no bytes; this one stands in.
constexpr uint8_t kEmptyKeyStandIn = 0x5A;

// A fixed text from settings, or empty (with a log line) when it is not set
// to the expected number of ASCII characters.
TString FixedKeyText(const char* setting, int32_t length) {
    TString text = GetSetting(setting, "");
    if (text.ByteLength() == length && text.IsAscii()) return text;
    LogLine(TString::Format(
        "ERROR: TCrypt: setting \"%s\" must hold %d Base64 characters; key prepared without it", setting,
        length));
    return TString();
}

// Builds the 12-character text that is decoded into the key. A key text that is not ASCII gives
// way to the filler; one of another length is topped up from the filler or cut. With both settings
// in place, "abc" becomes "abc", the filler's first six characters and the suffix.
TString PrepareKeyText(const TString& keyText) {
    // Exact bytes: a loaded collation library must not make it match
    // another spelling.
    if (std::strcmp(GetSetting("encryption", "").c_str(), kKeyUnchangedMode) == 0) return keyText;
    TString filler = FixedKeyText(kKeyFillerSetting, kKeyTextLength);
    TString suffix = FixedKeyText(kKeySuffixSetting, kKeySuffixLength);
    TString text = keyText.IsAscii() ? keyText : filler;
    if (text.ByteLength() != kKeyTextLength) text = (text + filler).Mid(0, kKeyTextLength);
    // The first nine characters come from the key; the last three are fixed.
    return text.Mid(0, kKeyTextLength - kKeySuffixLength) + suffix;
}

} // namespace

TCrypt::~TCrypt() = default;

std::vector<uint8_t> TCrypt::PrepareKey(const TString& keyText) {
    TString text = PrepareKeyText(keyText);
    int32_t n = text.ByteLength();
    // Twelve Base64 characters carry 9 bytes. The key's size follows from the text's length,
    // before anything is decoded.
    std::vector<uint8_t> key(static_cast<size_t>(Base64DecodedSize(n)), 0);
    if (!key.empty()) Base64Decode(key.data(), text.c_str(), n);
    if (key.empty()) {
        LogLine("ERROR: TCrypt: the key is empty; a fixed one-byte key stands in");
        key.push_back(kEmptyKeyStandIn);
    }
    return key;
}

void TCrypt::SetKey(const TString& keyText) {
    std::vector<uint8_t> key = PrepareKey(keyText);
    // A new cipher object replaces the old one, so no key schedule carries over from the previous
    // key.
    mBlowfish = std::make_unique<TBlowfish>();
    mBlowfish->SetKey(key.data(), static_cast<int32_t>(key.size()));
}

// The whole input is enciphered even when the call asks for the size alone, so a size query costs
// as much as the real call. Null input or a negative length counts as empty input.
int32_t TCrypt::Encrypt(const void* input, int32_t length, void* output, int32_t capacity, bool base64) {
    if (!input || length < 0) length = 0;
    std::vector<uint8_t> cipher = mBlowfish->Encrypt(static_cast<const uint8_t*>(input), length);
    auto size = static_cast<int32_t>(cipher.size());
    if (!base64) {
        if (!output || capacity < size) return size;
        std::memcpy(output, cipher.data(), cipher.size());
        mResultLength = size;
        return 0;
    }
    int32_t needed = Base64EncodedSize(size) + 1;
    if (!output || capacity < needed) return needed;
    char* text = static_cast<char*>(output);
    int32_t written = Base64Encode(text, cipher.data(), size);
    text[written] = 0;
    // The recorded length counts the terminating zero here, unlike in the raw branch.
    mResultLength = needed;
    return 0;
}

int32_t TCrypt::Decrypt(const void* input, int32_t length, void* output, int32_t capacity, bool base64) {
    if (!input || length < 0) length = 0;
    std::vector<uint8_t> plain;
    if (base64) {
        std::vector<uint8_t> cipher(static_cast<size_t>(Base64DecodedSize(length)));
        int32_t n = cipher.empty() ? 0 : Base64Decode(cipher.data(), static_cast<const char*>(input), length);
        plain = mBlowfish->Decrypt(cipher.data(), n);
    } else {
        plain = mBlowfish->Decrypt(static_cast<const uint8_t*>(input), length);
    }
    auto size = static_cast<int32_t>(plain.size());
    if (!output || capacity < size) return size;
    // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
    if (size > 0) std::memcpy(output, plain.data(), plain.size());
    mResultLength = size;
    return 0;
}

TString TCrypt::EncryptString(const TString& text) {
    const char* bytes = text.c_str();
    int32_t length = text.ByteLength() + 1;
    int32_t needed = Encrypt(bytes, length, nullptr, 0, true);
    if (needed <= 0) return TString();
    std::vector<char> out(static_cast<size_t>(needed));
    if (Encrypt(bytes, length, out.data(), needed, true) != 0) return TString();
    return TString(out.data());
}

TString TCrypt::DecryptString(const TString& base64) {
    const char* text = base64.c_str();
    int32_t length = base64.ByteLength();
    int32_t needed = Decrypt(text, length, nullptr, 0, true);
    if (needed <= 0) return TString();
    // The extra zero byte ends the string even when the deciphered bytes hold no zero.
    std::vector<char> out(static_cast<size_t>(needed) + 1, 0);
    if (Decrypt(text, length, out.data(), needed, true) != 0) return TString();
    return TString(out.data());
}

} // namespace ZB50
