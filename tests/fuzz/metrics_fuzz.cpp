// Key/value command streams for the usage-metrics collector, one command a
// line: "key<TAB>value" is sent as a state change (no tab: an empty value),
// "?key" reads the key, "~n" moves the engine clock n minutes on and
// "!text" becomes the hardware report the platform would gather. The
// collector writes into a private folder, emptied before every input, and is
// torn down through the hub as at the end of a run.

#include "engine/platform/clock.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/settings.h"
#include "engine/telemetry/gamestate.h"
#include "engine/telemetry/glimmerhandler.h"
#include "tests/fuzz/xmlprice.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string path = std::string(base && *base ? base : "/tmp") + "/zbmetricsXXXXXX";
        if (!mkdtemp(path.data())) std::abort();
        return std::filesystem::path(path);
    }();
    return folder;
}

uint32_t gNow = 0;

// Minutes per clock step at most, so a step stays within a few days.
constexpr unsigned long kMaxStepMinutes = 10000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbfuzz::WatchXmlParses();
    static const bool ready = [] {
        ZB50::SetEngineTimerSource([] { return gNow; });
        ZB50::SetLocalTimeSource([] {
            std::tm date{};
            date.tm_mday = 1;
            date.tm_year = 100;
            return date;
        });
        return true;
    }();
    (void)ready;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(), ec))
        std::filesystem::remove_all(entry.path(), ec);
    ZB50::ResetFileLayer();
    const std::string folder = Folder().string();
    ZB50::SetPlatformPaths(folder.c_str(), folder.c_str(), folder.c_str());
    ZB50::ClearSettings();
    gNow = 0;

    auto* collector = new ZB50::TGlimmerHandler();
    ZB50::TGameState::AddHandler(collector);
    collector->OnSetState("userdatadir", folder.c_str());

    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Keys and values are C texts: a zero byte ends them.
        const std::string line = text.substr(start, end - start).c_str();
        start = end + 1;
        if (line.empty()) continue;
        if (line[0] == '~') {
            gNow += uint32_t(std::min(std::strtoul(line.c_str() + 1, nullptr, 10), kMaxStepMinutes) * 60000u);
        } else if (line[0] == '?') {
            collector->OnGetState(line.c_str() + 1, "");
        } else if (line[0] == '!') {
            ZB50::SetSetting("specs", line.c_str() + 1);
        } else {
            const std::size_t tab = line.find('\t');
            const std::string key = line.substr(0, tab);
            const std::string value = tab == std::string::npos ? std::string() : line.substr(tab + 1);
            collector->OnSetState(key.c_str(), value.c_str());
        }
        collector->QueryMuteGame();
    }
    ZB50::TGameState::DestroyInstance();
    ZB50::ResetFileLayer();
    return 0;
}
