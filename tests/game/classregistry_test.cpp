#include "engine/ui/textedit.h"
#include "game/classregistry.h"
#include "helix/tcustomtextedit.h"
#include "tests/engine/ui/windowscripttestkit.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>

namespace {

using namespace ZB50;

class ClassRegistryTest : public scripttest::WindowScriptTest {};

TEST_F(ClassRegistryTest, EveryNameMakesItsClassFromALayoutScript) {
    game::RegisterGameWindowClasses(*manager);
    std::string layout = "MakeDialog {\n";
    std::set<std::string> names;
    for (const game::TGameWindowClass& row : game::GameWindowClasses()) {
        EXPECT_EQ(script->GetWindowClass(row.luaName), row.create) << row.luaName;
        // A name given twice keeps one creator; one window is enough.
        if (!names.insert(row.luaName).second) continue;
        layout += std::string("  ") + row.luaName + " { name = \"" + row.luaName +
                  "\", x = 0, y = 0, w = 50, h = 20 },\n";
    }
    layout += "}\n";
    AddScript("scripts/registry.lua", layout);
    ASSERT_TRUE(manager->RunScriptFile(root, "scripts/registry.lua"));

    for (const game::TGameWindowClass& row : game::GameWindowClasses()) {
        TWindow* made = root->FindChild(row.luaName, kAnyDepth);
        ASSERT_NE(made, nullptr) << row.luaName;
        std::unique_ptr<TWindow> direct(row.create());
        EXPECT_EQ(typeid(*made), typeid(*direct)) << row.luaName;
    }
}

TEST_F(ClassRegistryTest, TextEditMakesTheGamesFieldAfterTheEnginesOwn) {
    EXPECT_EQ(script->GetWindowClass("TextEdit"), &TTextEdit::Create);
    game::RegisterGameWindowClasses(*manager);
    // Registering again (a second init) changes nothing.
    game::RegisterGameWindowClasses(*manager);
    AddScript("scripts/field.lua",
              R"(MakeDialog { TextEdit { name = "field", x = 0, y = 0, w = 300, h = 30 } })");
    ASSERT_TRUE(manager->RunScriptFile(root, "scripts/field.lua"));
    TWindow* field = root->FindChild("field", kAnyDepth);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->IsKindOf(TCustomTextEdit::GetClassId()));
    EXPECT_STREQ(field->GetClassName(), "TCustomTextEdit");
}

} // namespace
