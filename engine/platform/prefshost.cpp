#include "engine/platform/prefshost.h"

#include "engine/platform/crypt.h"
#include "engine/platform/file.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "port/os/files.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace ZB50 {

namespace {

const char kStoreName[] = "user:prefsdb.dat";
const char kInstallFileName[] = "install.txt";
// An install key is one short line; far more than any installer writes.
constexpr int32_t kMostInstallFileBytes = 4096;

// Values are raw Blowfish ciphertext; install keys are TCrypt's Base64 text.
class TCryptPrefsCipher : public TPrefsCipher {
public:
    explicit TCryptPrefsCipher(const TString& keyText) : mCrypt(keyText) {}

    TPrefsBytes EncryptValue(const TString& text) override {
        int32_t size = mCrypt.Encrypt(text.c_str(), text.ByteLength(), nullptr, 0, false);
        if (size <= 0) return {};
        TPrefsBytes out(static_cast<size_t>(size));
        if (mCrypt.Encrypt(text.c_str(), text.ByteLength(), out.data(), size, false) != 0) return {};
        out.resize(static_cast<size_t>(mCrypt.GetResultLength()));
        return out;
    }

    TString DecryptValue(const TPrefsBytes& bytes) override {
        int32_t length = static_cast<int32_t>(bytes.size());
        int32_t size = bytes.empty() ? 0 : mCrypt.Decrypt(bytes.data(), length, nullptr, 0, false);
        if (size <= 0) return TString(""); // nothing came out: a padding byte out of range
        TPrefsBytes plain(static_cast<size_t>(size));
        if (mCrypt.Decrypt(bytes.data(), length, plain.data(), size, false) != 0) return TString("");
        const char* text = reinterpret_cast<const char*>(plain.data());
        return TString(text, static_cast<int32_t>(strnlen(text, plain.size())));
    }

    TString EncryptString(const TString& text) override { return mCrypt.EncryptString(text); }

private:
    TCrypt mCrypt;
};

} // namespace

TString TPrefsHost::GetSetting(const TString& key, const TString& defaultValue) {
    return ZB50::GetSetting(key, defaultValue);
}

TString TPrefsHost::GetStorePath() {
    // The store opens without following a link and sets aside one in its place.
    return ResolvePlace(kStoreName);
}

bool TPrefsHost::ReadInstallFile(TString& text) {
    TFile file;
    if (!file.Open(kInstallFileName, kFileRead)) return false;
    int32_t size = file.GetSize();
    // Read as an empty file: the install key used last keeps the players' row.
    if (size > kMostInstallFileBytes) {
        LogLine(FormatTyped("Refused %s: it holds %d bytes, over the %d an install key may; the last install "
                            "key is used",
                            kInstallFileName, size, kMostInstallFileBytes));
        text = TString();
        return true;
    }
    std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
    int32_t read = bytes.empty() ? 0 : file.Read(bytes.data(), size);
    text = TString(bytes.data(), read > 0 ? read : 0);
    return true;
}

std::unique_ptr<TPrefsCipher> TPrefsHost::MakeCipher(const TString& keyText) {
    return std::make_unique<TCryptPrefsCipher>(keyText);
}

void TPrefsHost::PauseForLock(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool TPrefsHost::MayWriteFile(const TString& path) {
    return port::PathAccessible(path.c_str(), true);
}

TPrefsHost& GetEnginePrefsHost() {
    static TPrefsHost host;
    return host;
}

} // namespace ZB50
