#pragma once

// A conversation's continuation that notes each run and its own end in a
// log; with a hook it runs that inside its call.

#include "game/conversationwindow.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace gametest {

class RecordingContinue : public CConversationWindow::FncContinue {
public:
    explicit RecordingContinue(std::vector<std::string>& log, std::string name = "end")
        : mLog(log), mName(std::move(name)) {}
    ~RecordingContinue() override { mLog.push_back("~" + mName); }
    void operator()() override {
        mLog.push_back(mName);
        if (hook) hook();
    }
    std::function<void()> hook;

private:
    std::vector<std::string>& mLog;
    std::string mName;
};

} // namespace gametest
