#pragma once

// The metrics collector's test bed: a throw-away user data folder behind the
// file layer, an engine clock and a local calendar time that the test steps
// by hand, and a collector fed as the hub would feed it.

#include "engine/platform/clock.h"
#include "engine/platform/settings.h"
#include "engine/telemetry/glimmerhandler.h"
#include "tests/support/vfstestutil.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace ZB50::test {

class MetricsTest : public vfstest::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        UseDataFolders();
        ClearSettings();
        SetEngineTimerSource([this] { return now; });
        date.tm_mday = 14;
        date.tm_mon = 11;
        date.tm_year = 2026 - 1900;
        date.tm_hour = 20;
        date.tm_min = 5;
        date.tm_sec = 9;
        SetLocalTimeSource([this] { return date; });
    }
    void TearDown() override {
        collector.reset();
        SetLocalTimeSource({});
        SetEngineTimerSource({});
        ClearSettings();
        FileLayerTest::TearDown();
    }

    // A collector made now that knows the user data folder, as after the
    // runner's start-up keys.
    TGlimmerHandler& Start() {
        collector = std::make_unique<TGlimmerHandler>();
        collector->OnSetState("userdatadir", user.c_str());
        return *collector;
    }
    bool Send(const char* key, const char* value) { return collector->OnSetState(key, value); }
    std::string ElapsedTime(const char* key) { return collector->OnGetState(key, ""); }
    void AdvanceSeconds(uint32_t seconds) { now += seconds * 1000u; }
    void AdvanceMinutes(uint32_t minutes) { now += minutes * 60000u; }

    std::string Metrics() const { return vfstest::ReadBytes(user / "metrics.txt"); }
    // The header of a record written at the fixed date with that total play time.
    static std::string Header(int totalSeconds) {
        return "14.12.2026,20:05:09," + std::to_string(totalSeconds);
    }
    void StorePlayTime(uint32_t milliseconds) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[std::size_t(i)] = char(milliseconds >> (8 * i));
        vfstest::WriteBytes(user / "time.dat", bytes);
    }

    uint32_t now = 0;
    std::tm date{};
    std::unique_ptr<TGlimmerHandler> collector;
};

} // namespace ZB50::test
