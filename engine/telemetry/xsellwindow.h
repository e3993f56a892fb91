#pragma once

// The cross-sell window ("XSellWindow" in layout scripts): a panel that
// advertises other games. Its layout builds the children (description texts
// "descrip1".."descrip8", buttons "xsellbutton1".."xsellbutton8", the site
// button "gamesite", logos and two centre texts); the script then calls
// "SetupXSell", which fills them from an XML file of game entries, hides the
// spare slots and places the buttons and logos. A button's script calls
// "LaunchGameLink" with its entry's number to open that game's web page.
//
// Both Lua globals belong to the newest cross-sell window; they are removed
// when that window dies, and a reference a script kept from then on does
// nothing.

#include "engine/platform/tstring.h"
#include "engine/ui/window.h"

#include <array>
#include <cstdint>
#include <memory>

namespace ZB50 {

class TScript;
class TWindowStyle;

// Entries the file may fill; slots beyond kXSellGameLinks exist in layouts
// but never get an entry.
constexpr int kXSellGameLinks = 7;
constexpr int kXSellSlots = 8;
// LaunchGameLink's number for the site link.
constexpr int kXSellSiteLink = 0;
constexpr char kXSellDefaultConfig[] = "xsell/xsell.xml";
// The link colour when an entry gives none (or no six hexadecimal digits).
constexpr char kXSellDefaultColor[] = "003cff";
constexpr int kXSellColorDigits = 6;
// No registry reference held (Lua's LUA_NOREF).
constexpr int kNoLuaRef = -2;

class TXSellWindow : public TWindow {
public:
    // Binds "SetupXSell" and "LaunchGameLink" to the new window.
    TXSellWindow();
    ~TXSellWindow() override;

    // The "XSellWindow" window class's creator; its address is the class id.
    static TWindow* Create();
    static TClassId GetClassId();

    const char* GetClassName() const override { return "TXSellWindow"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TWindow::IsKindOf(id); }
    bool InheritsFrom(TClassId id) const override { return IsKindOf(id); }
    // Style keys "config" (the entries' file) and "autoexpand".
    void Init(TWindowStyle* style) override;

    // Fills, hides and places the children. The placement happens once per
    // window: it moves each button and logo so that its old position becomes
    // its centre, which a second run would repeat.
    void SetupXSell();
    // 0 opens the site link, 1 to 7 that game's link; only web links open.
    void LaunchGameLink(int32_t number);

    // Entry 1 to 7; empty for any other number.
    const TString& GetGameLink(int number) const;
    const TString& GetSiteLink() const { return mSiteLink; }
    const TString& GetConfigName() const { return mConfigName; }
    bool IsAutoExpand() const { return mAutoExpand; }

private:
    // Fills the texts and links; answers how many entries there were.
    int FillEntries();
    void PlaceChildren();
    void HideChild(const TString& name);
    TWindow* Child(const TString& name) const { return FindChild(name, kAnyDepth); }

    std::array<TString, kXSellGameLinks> mGameLinks;
    TString mSiteLink;
    TString mConfigName{kXSellDefaultConfig};
    bool mAutoExpand = false;
    bool mPlaced = false;
    // The script whose state holds the two bindings, and registry
    // references that keep them reachable until this window dies.
    TScript* mScript = nullptr;
    std::shared_ptr<const bool> mScriptAlive;
    int mSetupRef = kNoLuaRef;
    int mLaunchRef = kNoLuaRef;
};

// The markup of one entry: its description, then, when it has a link text,
// the underlined link in its colour whose anchor names the entry's button.
TString XSellEntryMarkup(const TString& description, const TString& linkText, const TString& color,
                         int number);
// The colour itself when it is six hexadecimal digits, else the default.
TString XSellLinkColor(const TString& color);

} // namespace ZB50
