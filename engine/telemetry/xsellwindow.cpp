/*
 * Fills a panel of game advertisements from an XML file and opens their links on request from Lua.
 * The constructor binds two member functions as globals, and the destructor disarms them, since
 * the closures hold a plain pointer to the window. SetupXSell reads the entries, stores their
 * links, hides the spare slots and places the buttons once. LaunchGameLink later looks up a stored
 * link by number, so it does nothing until SetupXSell has run.
 */
#include "engine/telemetry/xsellwindow.h"

#include "engine/platform/file.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/platform/xmlfile.h"
#include "engine/ui/luabinding.h"
#include "engine/ui/script.h"
#include "engine/ui/text.h"
#include "engine/ui/uiservices.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

#include <cctype>
#include <cstring>
#include <lua.hpp>
#include <string>
#include <tinyxml.h>
#include <utility>
#include <vector>

namespace ZB50 {

namespace {

constexpr const char* kSetupGlobal = "SetupXSell";
constexpr const char* kLaunchGlobal = "LaunchGameLink";
static_assert(kNoLuaRef == LUA_NOREF);

using TSetupRecord = luabind::MemberRecord<TXSellWindow, void>;
using TLaunchRecord = luabind::MemberRecord<TXSellWindow, void, int32_t>;

// The user interface's script; null while none is attached.
TScript* UiScript() {
    TWindowManager* manager = TWindowManager::GetInstance();
    return manager != nullptr ? dynamic_cast<TScript*>(manager->GetScript()) : nullptr;
}

// Binds the member as the global and keeps the closure in the registry, so
// the window can still reach it once a newer window has taken the name.
template <class R, class... A>
int BindAndKeep(lua_State* L, const char* name, TXSellWindow* window, R (TXSellWindow::*member)(A...)) {
    // BindMember sets the global, which is read back and popped into the registry by luaL_ref. The
    // Lua stack ends as it began.
    BindMember(L, name, window, member);
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Disarms the kept closure (a copy a script still holds then does nothing),
// removes the global when it is still that closure, and lets it go.
template <class Record> void Release(lua_State* L, const char* name, int ref) {
    // Nothing was bound for this reference, so there is nothing to undo.
    if (ref == LUA_NOREF || ref == LUA_REFNIL) return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (lua_getupvalue(L, -1, 1) != nullptr) {
        // The type and size are checked before the cast, so a different upvalue is not written to
        // as if it were a Record. Clearing the object pointer is what disarms the copies scripts
        // still hold.
        if (lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) == sizeof(Record))
            static_cast<Record*>(lua_touserdata(L, -1))->object = nullptr;
        lua_pop(L, 1);
    }
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    // False once a newer window has bound the same name; its global must then stay.
    const bool current = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    if (current) {
        lua_pushnil(L);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

TString Attribute(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value != nullptr ? TString(value) : TString();
}

bool IsWebLink(const TString& url) {
    return url.Find("http://", kFindIgnoreCase | kFindAnchored, 0) == 0 ||
           url.Find("https://", kFindIgnoreCase | kFindAnchored, 0) == 0;
}

// The whole file; false when it cannot be opened.
TString SlotName(const char* base, int number) {
    return TString::Format("%s%d", base, number);
}

} // namespace

// The result goes inside a quoted attribute of the markup, so anything but six hexadecimal digits
// is replaced: "12ab" gives "003cff".
TString XSellLinkColor(const TString& color) {
    const char* text = color.c_str();
    if (std::strlen(text) != static_cast<size_t>(kXSellColorDigits)) return TString(kXSellDefaultColor);
    for (int i = 0; i < kXSellColorDigits; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return TString(kXSellDefaultColor);
    return color;
}

// The anchor id must equal the name of the button child. For number 2 it is "xsellbutton2", the
// same name PlaceChildren and SetupXSell look up.
TString XSellEntryMarkup(const TString& description, const TString& linkText, const TString& color,
                         int number) {
    TString text = description;
    if (linkText.IsEmpty()) return text;
    text += TString(" <u><font color=\"");
    text += XSellLinkColor(color);
    text += TString("\"><a id='");
    text += SlotName("xsellbutton", number);
    text += TString("'>");
    text += linkText;
    text += TString("</a></font></u>");
    return text;
}

TXSellWindow::TXSellWindow() {
    TScript* script = UiScript();
    lua_State* L = script != nullptr ? script->GetLuaState() : nullptr;
    // Without a Lua state the window still works but has no bindings. mScript stays null, and the
    // destructor returns early on it.
    if (L == nullptr) return;
    mScript = script;
    mScriptAlive = script->GetAliveFlag();
    mSetupRef = BindAndKeep(L, kSetupGlobal, this, &TXSellWindow::SetupXSell);
    mLaunchRef = BindAndKeep(L, kLaunchGlobal, this, &TXSellWindow::LaunchGameLink);
}

TXSellWindow::~TXSellWindow() {
    // A script already torn down took the bindings with its state.
    if (mScript == nullptr || mScriptAlive == nullptr || !*mScriptAlive) return;
    lua_State* L = mScript->GetLuaState();
    // Each binding is released with its own record type, because Release compares the upvalue's
    // size with that type.
    Release<TSetupRecord>(L, kSetupGlobal, mSetupRef);
    Release<TLaunchRecord>(L, kLaunchGlobal, mLaunchRef);
}

TWindow* TXSellWindow::Create() {
    return new TXSellWindow();
}

TClassId TXSellWindow::GetClassId() {
    return MakeClassId(&TXSellWindow::Create);
}

void TXSellWindow::Init(TWindowStyle* style) {
    TWindow::Init(style);
    TWindowStyle empty;
    // A null style falls back to an empty one, so both keys take their defaults.
    TWindowStyle& s = style != nullptr ? *style : empty;
    mConfigName = s.GetString("config", TString(kXSellDefaultConfig));
    mAutoExpand = s.GetBool("autoexpand", false);
}

// Returns a reference, so the empty answer has to be a static object. Numbers start at 1 and the
// array at 0: entry 7 is element 6.
const TString& TXSellWindow::GetGameLink(int number) const {
    static const TString kNone;
    return number >= 1 && number <= kXSellGameLinks ? mGameLinks[static_cast<size_t>(number - 1)] : kNone;
}

void TXSellWindow::SetupXSell() {
    const int entries = FillEntries();
    // Three entries hide slots 4 to 8. When the file cannot be read or parsed, FillEntries answers
    // 0 and all eight are hidden.
    for (int number = entries + 1; number <= kXSellSlots; ++number) {
        HideChild(SlotName("descrip", number));
        HideChild(SlotName("xsellbutton", number));
    }
    if (!mPlaced) {
        PlaceChildren();
        mPlaced = true;
    }
}

int TXSellWindow::FillEntries() {
    std::string bytes;
    if (!ReadXmlFile(mConfigName, bytes, kXmlMaxBytes)) {
        LogLine(FormatTyped("TXSellWindow: cannot read %s", mConfigName));
        return 0;
    }
    TiXmlDocument document;
    if (!ParseXmlText(document, std::move(bytes), mConfigName.c_str())) return 0;
    const TiXmlElement* xsell = document.Error() ? nullptr : document.FirstChildElement("xsell");
    if (xsell == nullptr) {
        LogLine(FormatTyped("TXSellWindow: %s has no xsell element", mConfigName));
        return 0;
    }

    int entries = 0;

    // Reading stops after seven entries; further gameinfo elements are ignored, which leaves slot
    // 8 hidden.
    for (const TiXmlElement* info = xsell->FirstChildElement("gameinfo");
         info != nullptr && entries < kXSellGameLinks; info = info->NextSiblingElement("gameinfo")) {
        const int number = ++entries;
        if (TText* text = KindCast<TText>(Child(SlotName("descrip", number)))) {
            text->SetLabel(XSellEntryMarkup(Attribute(info, "description"), Attribute(info, "linktext"),
                                            Attribute(info, "color"), number));
        }
        // Stored even when the layout lacks the text child, so the entry's number still opens its
        // link.
        mGameLinks[static_cast<size_t>(number - 1)] = Attribute(info, "link");
    }

    // A missing element hides the site button. An element without a link attribute leaves the
    // button alone but the link empty, and LaunchGameLink then does nothing.
    if (const TiXmlElement* site = xsell->FirstChildElement("sitelink")) {
        mSiteLink = Attribute(site, "link");
    } else {
        HideChild(TString("gamesite"));
    }

    if (const TiXmlElement* centre = xsell->FirstChildElement("centertext")) {
        if (TText* text = KindCast<TText>(Child(TString("centertext1"))))
            text->SetLabel(Attribute(centre, "text1"));
        if (TText* text = KindCast<TText>(Child(TString("centertext2"))))
            text->SetLabel(Attribute(centre, "text2"));
    }
    return entries;
}

void TXSellWindow::HideChild(const TString& name) {
    // Clears the visible bit alone and keeps the child's other flags; a layout without this child
    // is accepted.
    if (TWindow* child = Child(name)) child->SetFlags(child->GetFlags() & ~kWindowVisible);
}

void TXSellWindow::PlaceChildren() {
    std::vector<TString> names;
    for (int number = 1; number <= kXSellGameLinks; ++number)
        names.push_back(SlotName("xsellbutton", number));
    for (const char* name : {"sitelogo", "quintfoldlogo", "gamesite"})
        names.push_back(TString(name));

    for (const TString& name : names) {
        TWindow* child = Child(name);
        if (child == nullptr) continue;
        TRect rect = child->GetScreenRect();
        // Both corners are converted, not just the position, so the width and height used below
        // are in the parent's coordinates too.
        if (mAutoExpand && child->GetParent() != nullptr) {
            const TPoint topLeft = child->GetParent()->ScreenToClient(TPoint(rect.left, rect.top));
            const TPoint bottomRight = child->GetParent()->ScreenToClient(TPoint(rect.right, rect.bottom));
            rect = TRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
        }
        // Moves the child up and left by half its size. A rectangle from (100, 50) to (180, 70)
        // goes to (60, 40), which puts its centre on (100, 50).
        child->MoveTo(rect.left - (rect.right - rect.left) / 2, rect.top - (rect.bottom - rect.top) / 2);
    }
}

void TXSellWindow::LaunchGameLink(int32_t number) {
    // The number comes from a script and may be anything; outside 0 to 7 GetGameLink answers an
    // empty text and the call ends quietly.
    const TString& link = number == kXSellSiteLink ? mSiteLink : GetGameLink(number);
    if (link.IsEmpty()) return;
    if (!IsWebLink(link)) {
        LogLine(FormatTyped("TXSellWindow: not opening \"%s\": only http and https links open", link));
        return;
    }
    TWindowManager* manager = TWindowManager::GetInstance();
    if (manager != nullptr && manager->GetPlatform() != nullptr) manager->GetPlatform()->OpenUrl(link);
}

} // namespace ZB50
