#pragma once

// What the window script's Lua functions reach beyond the window system:
// the platform's clipboard, sounds, the movie host, and the widget classes
// (text, button, image) whose windows bring their own code. The platform
// installs the real services; the defaults play sounds through the sound
// assets, know the engine's text windows, buttons and images, and otherwise
// answer as if nothing were there: no clipboard, no movie starts.

#include "engine/platform/tstring.h"

namespace ZB50 {

class TLuaFunction;
class TWindow;

// A running movie (the Flash host): started once, asked about, stopped.
class TScriptMovieHost {
public:
    virtual ~TScriptMovieHost() = default;
    virtual bool Start(const TString& movie, bool translate, bool allowInput) = 0;
    virtual bool IsPlaying() = 0;
    virtual bool IsReady() = 0;
    virtual void Stop() = 0;
    virtual TString GetVariable(const TString& name, const TString& defaultValue) = 0;
    virtual bool SetVariable(const TString& name, const TString& value) = 0;
};

class TScriptServices {
public:
    virtual ~TScriptServices() = default;

    // TPlatform::StringToClipboard.
    virtual bool StringToClipboard(const TString&) { return false; }
    // TSound::Get and TSound::Play; nothing when the sound is missing.
    virtual void PlaySound(const TString& name);
    // A new movie host for one movie, or null when movies cannot play.
    virtual TScriptMovieHost* CreateMovieHost() { return nullptr; }

    // The label of a text window or a button; false for any other window.
    // The defaults know text windows.
    virtual bool GetLabel(TWindow* window, TString* label);
    // Sets it on a text window or a button; other windows are left alone.
    virtual void SetLabel(TWindow* window, const TString& label);

    // Image windows: the texture of an image name, shown at a scale (the
    // window takes the texture's size times the scale), and whether a
    // texture is there. The defaults know TImage.
    virtual bool IsImage(TWindow* window);
    virtual void SetImage(TWindow* window, const TString& image, float scale);
    virtual bool HasTexture(TWindow* window);

    // Buttons. SetCommand gives the button a Lua action holding the command
    // and takes it; false (the caller keeps it) when the window is no button.
    // The defaults serve the engine's own buttons.
    virtual bool IsButton(TWindow* window);
    virtual bool SetCommand(TWindow* window, TLuaFunction* command);
    virtual bool GetToggleState(TWindow* window);
    virtual void SetToggleState(TWindow* window, bool on);
};

} // namespace ZB50
