// Every framework header compiles on its own and reaches only the engine.

#include "helix/hxcmessageqf.h"
#include "helix/hxcomponentwrapper.h"
#include "helix/hxcscriptqf.h"
#include "helix/hxcwindowmanagerqf.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxcwindowspiderqf.h"
#include "helix/hxcwindowstyleqf.h"
#include "helix/hxgetters.h"
#include "helix/hxi3dsprite.h"
#include "helix/hxianimatedsprite.h"
#include "helix/hxianimatedtexture.h"
#include "helix/hxianimtask.h"
#include "helix/hxibutton.h"
#include "helix/hxiclock.h"
#include "helix/hxidrawspec.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifile.h"
#include "helix/hxifxsprite.h"
#include "helix/hxiimage.h"
#include "helix/hximat4.h"
#include "helix/hximessage.h"
#include "helix/hximodalwindow.h"
#include "helix/hxiplatform.h"
#include "helix/hxiprefsdb.h"
#include "helix/hxirenderer.h"
#include "helix/hxiscript.h"
#include "helix/hxisprite.h"
#include "helix/hxistringtable.h"
#include "helix/hxitext.h"
#include "helix/hxitexture.h"
#include "helix/hxitheoramoviewindow.h"
#include "helix/hxiwindow.h"
#include "helix/hxiwindowbase.h"
#include "helix/hxiwindowmanager.h"
#include "helix/hxiwindowspider.h"
#include "helix/hxiwindowstyle.h"
#include "helix/hxstr.h"
#include "helix/hxvalues.h"
#include "helix/keyframetable.h"

#include <gtest/gtest.h>
#include <type_traits>

// A class is abstract while one pure virtual method, its own or inherited, has no override, so
// these checks turn false when an interface gets bodies for all of its methods. The trait needs a
// complete type: with only a forward declaration reachable, the test would not build.
TEST(HelixHeadersTest, InterfacesAreAbstract) {
    EXPECT_TRUE(std::is_abstract_v<hxIWindow>);
    EXPECT_TRUE(std::is_abstract_v<hxIEngineFactory>);
    EXPECT_TRUE(std::is_abstract_v<hxIScreen>);
    EXPECT_TRUE(std::is_abstract_v<hxISprite>);
    // The window class has to stay creatable, because other tests construct it directly over an
    // engine window and GameWindow derives from it. A pure virtual method that it inherits and
    // does not override would break both.
    EXPECT_FALSE(std::is_abstract_v<hxCWindowQF>);
}
