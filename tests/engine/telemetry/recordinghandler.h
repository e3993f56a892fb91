#pragma once

// A game-state handler for tests: it writes every call it gets into a shared
// journal ("name set key=value", "name asked mute", "name disabled", "name
// deleted") and answers as it is told.

#include "engine/telemetry/gamestate.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ZB50::test {

class TRecordingHandler : public TGameStateHandler {
public:
    TRecordingHandler(std::string name, std::vector<std::string>& journal)
        : mName(std::move(name)), mJournal(journal) {}
    ~TRecordingHandler() override { mJournal.push_back(mName + " deleted"); }

    bool OnSetState(const char* key, const char* value) override {
        mJournal.push_back(mName + " set " + key + "=" + value);
        return consume;
    }
    const char* OnGetState(const char* key, const char* value) override {
        if (!rewrite) return value;
        mAnswer = rewrite(key, value);
        return mAnswer.c_str();
    }
    bool QueryRestartMode() override { return Ask("restart", restart); }
    bool QueryJumpToMenu() override { return Ask("menu", jumpToMenu); }
    bool QueryMuteGame() override { return Ask("mute", mute); }
    void Disable() override { mJournal.push_back(mName + " disabled"); }

    bool consume = false;
    bool restart = false;
    bool jumpToMenu = false;
    bool mute = false;
    std::function<std::string(const char*, const char*)> rewrite;

private:
    bool Ask(const char* what, bool answer) {
        mJournal.push_back(mName + " asked " + what);
        return answer;
    }
    std::string mName;
    std::vector<std::string>& mJournal;
    std::string mAnswer;
};

} // namespace ZB50::test
