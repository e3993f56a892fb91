#pragma once

// A window script on a window manager with fake platform and renderer, a
// 1024x768 root screen and a temporary asset tree: the script is in the
// platform's task list, so Frame() steps the fake clock and runs the update
// pass (the user-interface coroutine's timer among the tasks).

#include "engine/ui/luaobjectwrapper.h"
#include "engine/ui/message.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "tests/engine/ui/scripttestkit.h"
#include "tests/support/uitestkit.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace scripttest {

// Widgets by name: windows whose names are listed act as buttons, texts or
// images.
class FakeServices : public ZB50::TScriptServices {
public:
    std::set<std::string> buttons, texts, images;
    std::map<std::string, std::string> labels;
    std::map<std::string, bool> toggles;
    std::map<std::string, std::unique_ptr<ZB50::TLuaFunction>> commands;
    std::vector<std::string> sounds, clipboard, setImages;
    std::set<std::string> withTexture;

    static std::string Name(ZB50::TWindow* w) { return w->GetName().c_str(); }

    bool StringToClipboard(const ZB50::TString& text) override {
        clipboard.push_back(text.c_str());
        return true;
    }
    void PlaySound(const ZB50::TString& name) override { sounds.push_back(name.c_str()); }
    bool GetLabel(ZB50::TWindow* w, ZB50::TString* label) override {
        if (!texts.count(Name(w)) && !buttons.count(Name(w))) return false;
        *label = labels[Name(w)].c_str();
        return true;
    }
    void SetLabel(ZB50::TWindow* w, const ZB50::TString& label) override {
        if (texts.count(Name(w)) || buttons.count(Name(w))) labels[Name(w)] = label.c_str();
    }
    bool IsImage(ZB50::TWindow* w) override { return images.count(Name(w)) != 0; }
    void SetImage(ZB50::TWindow* w, const ZB50::TString& image, float scale) override {
        setImages.push_back(Name(w) + "=" + image.c_str() + "*" + std::to_string(scale));
    }
    bool HasTexture(ZB50::TWindow* w) override { return withTexture.count(Name(w)) != 0; }
    bool IsButton(ZB50::TWindow* w) override { return buttons.count(Name(w)) != 0; }
    bool SetCommand(ZB50::TWindow* w, ZB50::TLuaFunction* command) override {
        commands[Name(w)].reset(command);
        return true;
    }
    bool GetToggleState(ZB50::TWindow* w) override { return toggles[Name(w)]; }
    void SetToggleState(ZB50::TWindow* w, bool on) override { toggles[Name(w)] = on; }
};

class WindowScriptTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        manager = std::make_unique<ZB50::TWindowManager>();
        manager->SetPlatform(&platform);
        manager->SetRenderer(&renderer);
        root = new ZB50::TScreen();
        manager->SetRootWindow(root);
        script = new ZB50::TWindowScript();
        script->SetServices(&services);
        // The manager puts the script on the platform's task list.
        manager->SetWindowScript(script);
    }

    void TearDown() override {
        platform.tasks.Remove(script);
        manager->DispatchQueuedMessages();
        // Handles on Lua values go before the state they live in.
        services.commands.clear();
        manager.reset();
        delete script;
        ScriptTest::TearDown();
    }

    // One frame after the clock moved on.
    void Frame(int32_t elapsedMs = 0) {
        platform.now += elapsedMs;
        manager->Update(0.0f);
    }

    std::string Run(const std::string& source) { return Eval(*script, source); }
    std::string G(const char* name) { return Global(*script, name); }

    // Starts the user-interface coroutine from a main script.
    void StartMain(const std::string& source) {
        AddScript("scripts/main.lua", source);
        ASSERT_TRUE(script->RunFile("scripts/main.lua"));
    }

    // Delivers a message to the scripts as the window manager does.
    void Deliver(int32_t type, const char* name, ZB50::TLuaFunction* command = nullptr) {
        manager->OnScriptMessage(new ZB50::TMessage(type, name), command);
    }

    // A handle on a global function.
    std::unique_ptr<ZB50::TLuaFunction> Function(const char* name) {
        lua_State* L = script->GetOwnState();
        lua_getglobal(L, name);
        return std::make_unique<ZB50::TLuaFunction>(L);
    }

    ZB50::uitest::Journal journal;
    ZB50::uitest::FakePlatform platform;
    ZB50::uitest::FakeRenderer renderer{&journal};
    FakeServices services;
    std::unique_ptr<ZB50::TWindowManager> manager;
    ZB50::TScreen* root = nullptr;
    ZB50::TWindowScript* script = nullptr;
};

} // namespace scripttest
