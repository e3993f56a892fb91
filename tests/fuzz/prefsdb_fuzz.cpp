// The preferences store file ("user:prefsdb.dat"): the bytes become the file
// behind the engine's preferences database, which opens it (or sets it aside),
// reads the current player and every player's values, then changes a value,
// clears a player, removes a player and commits, holding no more than the
// checks priced.

#include "engine/platform/prefsdb.h"
#include "engine/platform/prefsstore.h"
#include "engine/platform/settings.h"
#include "tests/fuzz/allocmeter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A private temporary folder, emptied before every input: an unreadable
// file is renamed aside there and SQLite leaves its journal beside the store.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string path = std::string(base && *base ? base : "/tmp") + "/zbprefsXXXXXX";
        if (!mkdtemp(path.data())) std::abort();
        return std::filesystem::path(path);
    }();
    return folder;
}

// The engine's host (settings, cipher, "install.txt") with the store in the
// private folder.
class TFuzzPrefsHost : public ZB50::TPrefsHost {
public:
    ZB50::TString GetStorePath() override { return (Folder() / "prefsdb.dat").c_str(); }
};

// Players whose values are read; a damaged file may announce many more.
constexpr int32_t kUsersRead = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool keyed = (ZB50::SetSetting("encryptionkey", "FuzzKey"), true);
    (void)keyed;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(), ec))
        std::filesystem::remove_all(entry.path(), ec);

    TFuzzPrefsHost host;
    FILE* out = std::fopen(host.GetStorePath().c_str(), "wb");
    if (!out) std::abort();
    const bool written = std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) std::abort();

    zbfuzz::BeginMeasure();
    ZB50::TPrefsDB db(false, host);
    const int32_t current = db.GetCurrentUser();
    const int32_t users = db.GetUserCount();
    for (int32_t user = ZB50::kPrefsGlobals; user < users && user < kUsersRead; ++user) {
        db.GetString(user, "name", "");
        db.GetInt(user, "level", 0);
    }
    db.GetString(ZB50::kPrefsCurrentUser, "name", "");
    db.SetString("name", "fuzz", current, false);
    db.SetInt("level", 3, ZB50::kPrefsGlobals, false);
    // A new game's clearing of the first player, then the last one removed.
    if (users > 0) db.ClearUser(0, {"name"});
    if (users > 0) db.DeleteUser(users - 1);
    db.Commit();
    // A file the checks accepted is read within its price; SQLite's fixed
    // working set (lookaside, the schema, the statements, a page cache of
    // few pages) is inside the meter's stated slack.
    const ZB50::TPrefsStore* store = db.GetStore();
    if (store && store->IsOpen() && store->GetSetAsideName().IsEmpty())
        zbfuzz::CheckPrice("preferences store", store->GetPricedBytes());
    return 0;
}
