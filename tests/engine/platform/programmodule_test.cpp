// Program modules: looked for beside the program, then in the folder a test
// program names; a module that does not load says why, in the loader's words.

#include "engine/platform/programmodule.h"
#include "tests/support/platformtestutil.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace ZB50 {
namespace {

using ::testing::HasSubstr;

TEST(ProgramModuleTest, AModuleThatDoesNotLoadSaysWhy) {
    const std::string collate = ZB_COLLATE_DIR;
    test::TempDir broken;
    std::ofstream(broken.Path() / "qflocale.so") << std::string(256, 'x');
    struct Case {
        std::string folder;
        const char* reason; // null: the export is found
    } const cases[] = {
        {collate + "/with/assets", nullptr},
        {collate + "/without", "undefined symbol: qfCollate"},
        {broken.Str(), "invalid ELF header"},
        {broken.Str() + "/none", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        SetProgramModuleFolder(c.folder.c_str());
        TString error;
        void* found = ProgramModuleExport("qflocale.so", "qfCollate", error);
        if (c.reason == nullptr) {
            EXPECT_NE(found, nullptr) << error.c_str();
            continue;
        }
        EXPECT_EQ(found, nullptr);
        EXPECT_THAT(error.c_str(), HasSubstr(c.reason));
        EXPECT_THAT(error.c_str(), HasSubstr(c.folder + "/qflocale.so"));
    }
    SetProgramModuleFolder(ZB_PROGRAM_MODULE_DIR); // as every test program starts
}

} // namespace
} // namespace ZB50
