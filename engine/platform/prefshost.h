#pragma once

// What the preferences database needs from the rest of the engine: the value
// cipher (TCrypt), the settings map, the store's real path and the
// "install.txt" file, both through the virtual file system. The host's own
// operations are the engine's; tests replace some of them.

#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZB50 {

using TPrefsBytes = std::vector<uint8_t>;

class TPrefsCipher {
public:
    virtual ~TPrefsCipher() = default;
    // Raw ciphertext of the text's bytes, without a terminating zero.
    virtual TPrefsBytes EncryptValue(const TString& text) = 0;
    // The deciphered bytes up to the first zero byte.
    virtual TString DecryptValue(const TPrefsBytes& bytes) = 0;
    // Base64 ciphertext of the text with its terminating zero.
    virtual TString EncryptString(const TString& text) = 0;
};

class TPrefsHost {
public:
    virtual ~TPrefsHost() = default;
    virtual TString GetSetting(const TString& key, const TString& defaultValue);
    // Real path of "user:prefsdb.dat" resolved for writing; empty when it has none.
    virtual TString GetStorePath();
    // False when "install.txt" does not open for reading; otherwise its bytes,
    // none (with a log line) when it holds more than an install key may.
    virtual bool ReadInstallFile(TString& text);
    // A cipher keyed with the given key text.
    virtual std::unique_ptr<TPrefsCipher> MakeCipher(const TString& keyText);
    // A pause while another process holds the store's lock as it is opened.
    virtual void PauseForLock(int milliseconds);
    // Whether the store's file may be written now (its mode, the file
    // system's): asked as it opens, and when a save is due after one failed.
    virtual bool MayWriteFile(const TString& path);
};

// The engine's host, used by TPrefsDB's usual constructor.
TPrefsHost& GetEnginePrefsHost();

} // namespace ZB50
