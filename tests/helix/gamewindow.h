/*
 * Stands in for game code behind the window hooks, so that a test can see afterwards which calls
 * arrived. The init, input and message hooks pass through Note, which puts the window's name in
 * front and appends to one journal shared by all instances, so the entries of several windows stay
 * in call order. The timer hook writes nothing and only counts.
 */
#pragma once

// A game window class for the framework tests: it declares its own class
// identity and writes what its hooks see into a journal; each hook answers
// as the test sets it.

#include "helix/hxcmessageqf.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxiwindowstyle.h"

#include <memory>
#include <string>
#include <vector>

namespace helixtest {

class GameWindow : public hxCWindowQF {
public:
    // Not owned: a test points it at its own vector and resets it before that vector dies. Null
    // turns recording off.
    static std::vector<std::string>* journal;

    static ZB50::TWindow* Create() { return new GameWindow(); }
    // The id is made from Create, so a subclass that declares neither of the two shares this
    // identity.
    static ZB50::TClassId GetClassId() { return ZB50::MakeClassId(&GameWindow::Create); }
    const char* GetClassName() const override { return "GameWindow"; }
    bool IsKindOf(ZB50::TClassId id) const override {
        return id == GetClassId() || hxCWindowQF::IsKindOf(id);
    }

    bool takeMouse = false;
    bool takeKeys = false;
    bool takeMessages = false;
    bool keepTimer = true;
    int ticks = 0;
    std::shared_ptr<hxCMessageQF> keptMessage;

    void initHandle(hxIWindowStyle& style) override {
        Note("init " + std::to_string(widthGet()) + "x" + std::to_string(heightGet()) + " level " +
             std::to_string(style.intGet("level")) + " missing " + std::to_string(style.intGet("missing")) +
             " label " + style.stringGet("label").c_str() + " number " +
             std::to_string(style.numberGet("level")));
    }
    void postChildrenInitHandle(hxIWindowStyle&) override { Note("post"); }
    bool mouseDownHandle(const hxPoint& p) override {
        Note("down " + std::to_string(p.x) + "," + std::to_string(p.y));
        return takeMouse;
    }
    bool keyDownHandle(uint32_t key) override {
        Note("key " + std::to_string(key));
        return takeKeys;
    }
    bool keyUpHandle(uint32_t key) override {
        Note("keyup " + std::to_string(key));
        return takeKeys;
    }
    bool messageHandle(std::shared_ptr<hxCMessageQF> message) override {
        Note("message " + std::to_string(message->typeGet()) + " " + message->nameGet().c_str());
        keptMessage = message;
        return takeMessages;
    }
    // The count rises before the answer, so a call that answers false is counted too.
    bool timerHandle() override {
        ++ticks;
        return keepTimer;
    }

private:
    void Note(const std::string& what) {
        // A window named "menu" pressed at 3,4 gives "menu:down 3,4".
        if (journal != nullptr) journal->push_back(std::string(nameGet().c_str()) + ":" + what);
    }
};

} // namespace helixtest
