#pragma once

// Helpers for the particle tests: a reporter that keeps what the expression
// nodes report, and a fixture with an asset tree for particle scripts.

#include "engine/graphics/particles/failure.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/platform/settings.h"
#include "tests/engine/ui/scripttestkit.h"

#include <lua.hpp>
#include <string>
#include <vector>

namespace particletest {

class RecordingFailure : public ZB50::TFailure {
public:
    RecordingFailure() { ZB50::SetFailureReporter(this); }
    ~RecordingFailure() override { ZB50::SetFailureReporter(nullptr); }
    void Report(const ZB50::TString& message, std::int32_t line, const char* file) override {
        (void)line;
        located.push_back(std::string(message.c_str()) + " @" + file);
    }
    void Report(const ZB50::TString& message) override { plain.push_back(message.c_str()); }

    std::vector<std::string> located;
    std::vector<std::string> plain;
};

class ParticleTest : public scripttest::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ZB50::ClearSettings();
        ZB50::TLuaParticleSystem::GetRandom().Seed(5489u);
    }
    void TearDown() override {
        ZB50::ClearSettings();
        ScriptTest::TearDown();
    }

    // Runs Lua in the system's state and answers its one result as text.
    static std::string Eval(ZB50::TLuaParticleSystem& system, const std::string& source) {
        return scripttest::Eval(*system.GetScript(), source);
    }
    static std::vector<std::string> ClassNames(const ZB50::TParticleStream& stream) {
        std::vector<std::string> names;
        for (const ZB50::StreamOp& op : stream)
            names.push_back(op.node != nullptr ? op.node->GetClassName() : "null");
        return names;
    }
    // The record floats of the live particles, newest first.
    static std::vector<std::vector<float>> Live(const ZB50::TLuaParticleSystem& system) {
        std::vector<std::vector<float>> out;
        const ZB50::TParticleCollection& c = system.GetCollection();
        for (std::int32_t i = c.FirstLive(); i != ZB50::TParticleCollection::kNone; i = c.NextLive(i)) {
            const float* r = c.GetRecord(i);
            out.emplace_back(r, r + c.GetFloatsPerRecord());
        }
        return out;
    }
};

} // namespace particletest
