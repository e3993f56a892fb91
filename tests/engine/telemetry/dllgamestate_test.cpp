#include "engine/platform/enginemain.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/telemetry/gamestate.h"
#include "tests/support/platformtestutil.h"
#include "tests/engine/telemetry/recordinghandler.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace ZB50;
using ZB50::test::CurrentDirGuard;
using ZB50::test::LogCapture;
using ZB50::test::TempDir;
using ZB50::test::TRecordingHandler;

namespace fs = std::filesystem;

namespace {

const fs::path kBuilt = ZB_PLUGIN_DIR;

// An installation of its own in a temporary folder: the test copies the
// built modules into "assets", then starts the platform there. The modules
// journal every call they get (and their loading and unloading) to a file.
class DllModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root.Path() / "assets");
        fs::current_path(root.Path());
        setenv("ZB_MODULE_JOURNAL", JournalPath().c_str(), 1);
    }
    void TearDown() override {
        TGameState::DestroyInstance();
        if (TPlatform::GetInstance() != nullptr) ReleasePlatform();
        unsetenv("ZB_MODULE_JOURNAL");
    }

    // Copies a built module to a path below the installation, writable by
    // its owner only unless told otherwise.
    void Install(const char* built, const fs::path& to, fs::perms perms = fs::perms(0755)) {
        const fs::path target = root.Path() / to;
        fs::create_directories(target.parent_path());
        fs::copy_file(kBuilt / built, target);
        fs::permissions(target, perms);
    }
    void StartPlatform() {
        ClearSettings();
        new TPlatform(new TPlatformData(nullptr, "", 0, true));
    }
    std::string JournalPath() const { return (root.Path() / "journal.txt").string(); }
    // The journal's lines since the last call.
    std::vector<std::string> TakeJournal() {
        std::istringstream in(test::ReadWholeFile(JournalPath()));
        fs::remove(JournalPath());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    TempDir root;
    CurrentDirGuard cwd;
    // What the engine's own handlers saw; they are deleted at teardown.
    std::vector<std::string> calls;
};

using Lines = std::vector<std::string>;

// Modules come from the top of the asset tree in listing order (lower-case
// names), after the handlers already installed; each failed one is unloaded
// before the next is tried, and the hub's teardown gives every handler back
// through "DestroyHandler" and unloads its module.
TEST_F(DllModuleTest, LoadOrderSkippedFilesAndUnloadingAtTeardown) {
    Install("plugin.qfmod", "assets/b.qfmod");
    Install("plugin.qfmod", "assets/a.qfmod");
    Install("plugin.qfmod", "assets/Upper.QFMOD");              // listed as "upper.qfmod"
    Install("nodestroy.qfmod", "assets/c.qfmod");               // no "DestroyHandler": never created
    Install("nullhandler.qfmod", "assets/d.qfmod");             // "CreateHandler" answers null
    Install("oldversion.qfmod", "assets/e.qfmod");              // a handler of another layout
    Install("plugin.qfmod", "assets/glimmer.qfmod");            // never loaded
    Install("plugin.qfmod", "assets/f.qfmod.bak");              // does not end in ".qfmod"
    Install("plugin.qfmod", "assets/g.qfmod", fs::perms(0775)); // group-writable
    Install("plugin.qfmod", "assets/h.qfmod", fs::perms(0757)); // world-writable
    Install("plugin.qfmod", "assets/sub/i.qfmod");              // not at the top
    Install("plugin.qfmod", "outside/x.qfmod");
    fs::create_symlink(root.Path() / "outside" / "x.qfmod", root.Path() / "assets" / "link.qfmod");
    test::WriteWholeFile(root.Path() / "assets" / "readme.txt", "not a module");
    test::WriteWholeFile(root.Path() / "assets" / "broken.qfmod", "not a library either");
    fs::permissions(root.Path() / "assets" / "broken.qfmod", fs::perms(0644));
    Install("plugin.qfmod", "user/dropped.qfmod");

    StartPlatform();
    LogCapture log;
    ScanFolder((root.Path() / "user").c_str(), "user:");
    ASSERT_TRUE(FileExists("user:dropped.qfmod"));
    auto* portal = new TRecordingHandler("portal", calls);
    TGameState::AddHandler(portal);
    LoadPluginModules();

    EXPECT_EQ(TakeJournal(),
              (Lines{"a.qfmod loaded", "a.qfmod created", "b.qfmod loaded", "b.qfmod created",
                     "c.qfmod loaded", "c.qfmod unloaded", "d.qfmod loaded", "d.qfmod created",
                     "d.qfmod unloaded", "e.qfmod loaded", "e.qfmod created", "e.qfmod destroyed",
                     "e.qfmod unloaded", "Upper.QFMOD loaded", "Upper.QFMOD created"}));
    TGameState* hub = TGameState::Instance();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(TGameState::GetHandlerCount(), 4u);

    // The refused files and the libraries that do not load say why, once,
    // the loader's reason included; modules whose own handler refuses are quiet.
    const std::string brokenPath = (root.Path() / "assets" / "broken.qfmod").string();
    for (const std::string& line :
         {std::string("'f.qfmod.bak' skipped: its name must end in .qfmod"),
          std::string("'g.qfmod' skipped: its group or everyone may write it"),
          std::string("'h.qfmod' skipped: its group or everyone may write it"),
          std::string("'link.qfmod' skipped: it does not lie in the asset tree"),
          std::string("'user:dropped.qfmod' skipped: it does not lie in the asset tree"),
          "'broken.qfmod' skipped: it did not load: " + brokenPath + ": ",
          std::string("'c.qfmod' skipped: it has no DestroyHandler: "),
          std::string("c.qfmod: undefined symbol: DestroyHandler")})
        EXPECT_EQ(log.Count(line), 1) << line << "\n" << log.Text();
    for (const char* name : {"glimmer", "readme", "'d.qfmod'", "'e.qfmod'", "i.qfmod"})
        EXPECT_FALSE(log.Contains(name)) << name << "\n" << log.Text();

    // The handler before them consumes what they never see.
    portal->consume = true;
    hub->SetState("portal", "1");
    portal->consume = false;
    hub->SetState("k", "v");
    EXPECT_EQ(TakeJournal(), (Lines{"a.qfmod set k=v", "b.qfmod set k=v", "Upper.QFMOD set k=v"}));

    TGameState::DestroyInstance();
    EXPECT_EQ(TakeJournal(), (Lines{"a.qfmod destroyed", "a.qfmod unloaded", "b.qfmod destroyed",
                                    "b.qfmod unloaded", "Upper.QFMOD destroyed", "Upper.QFMOD unloaded"}));
    EXPECT_EQ(calls, (Lines{"portal set portal=1", "portal set k=v", "portal disabled", "portal deleted"}));
}

// Every handler operation reaches the module's own with its arguments and
// returns its answer; Disable and the table's destroy slot never do.
TEST_F(DllModuleTest, ForwardsEverySlot) {
    Install("plugin.qfmod", "assets/solo.qfmod");
    StartPlatform();
    auto module = std::make_unique<TDllGameState>();
    ASSERT_TRUE(module->Load("solo.qfmod"));
    EXPECT_FALSE(module->Load("solo.qfmod")); // one module per handler
    TakeJournal();

    EXPECT_TRUE(module->OnSetState("consumed", "1"));
    EXPECT_FALSE(module->OnSetState("other", "2"));
    EXPECT_STREQ(module->OnGetState("renamed", "v"), "v via solo.qfmod");
    const char* value = "same";
    EXPECT_EQ(module->OnGetState("plain", value), value);
    EXPECT_EQ(module->OnGetState("unanswered", value), value); // a null answer leaves the value
    EXPECT_EQ(TakeJournal(),
              (Lines{"solo.qfmod set consumed=1", "solo.qfmod set other=2", "solo.qfmod get renamed=v",
                     "solo.qfmod get plain=same", "solo.qfmod get unanswered=same"}));

    struct Question {
        const char* name;
        bool (TDllGameState::*ask)();
    } const questions[] = {{"restart", &TDllGameState::QueryRestartMode},
                           {"menu", &TDllGameState::QueryJumpToMenu},
                           {"mute", &TDllGameState::QueryMuteGame},
                           {"paused", &TDllGameState::IsPaused}};
    for (const Question& yes : questions) {
        module->OnSetState("yes", yes.name);
        for (const Question& q : questions)
            EXPECT_EQ((module.get()->*q.ask)(), &q == &yes) << q.name << " with yes=" << yes.name;
        Lines expected{std::string("solo.qfmod set yes=") + yes.name};
        for (const Question& q : questions)
            expected.push_back(std::string("solo.qfmod asked ") + q.name);
        EXPECT_EQ(TakeJournal(), expected);
    }

    module->Disable();
    module.reset();
    EXPECT_EQ(TakeJournal(), (Lines{"solo.qfmod destroyed", "solo.qfmod unloaded"}));
}

// Without a module every operation answers as the base handler does.
TEST_F(DllModuleTest, WithoutAModuleItAnswersLikeTheBase) {
    for (const char* name : {"missing.qfmod", "nodestroy.qfmod", "nullhandler.qfmod", "oldversion.qfmod"}) {
        if (std::string(name) != "missing.qfmod") Install(name, fs::path("assets") / name);
    }
    StartPlatform();
    for (const char* name : {"missing.qfmod", "nodestroy.qfmod", "nullhandler.qfmod", "oldversion.qfmod"}) {
        TDllGameState module;
        EXPECT_FALSE(module.Load(name)) << name;
        const char* value = "kept";
        EXPECT_FALSE(module.OnSetState("k", "v"));
        EXPECT_EQ(module.OnGetState("k", value), value);
        EXPECT_FALSE(module.QueryRestartMode());
        EXPECT_FALSE(module.QueryJumpToMenu());
        EXPECT_FALSE(module.QueryMuteGame());
        EXPECT_FALSE(module.IsPaused());
    }
    for (const std::string& line : TakeJournal())
        EXPECT_EQ(line.find(" set "), std::string::npos) << line; // nothing reached a module
}

// Through the hub: one module consumes a key, hiding it from the handlers
// after it, and changes what a key reads as for every handler after it.
TEST_F(DllModuleTest, AModuleConsumesAKeyAndChangesWhatOthersRead) {
    Install("plugin.qfmod", "assets/a.qfmod");
    Install("plugin.qfmod", "assets/b.qfmod");
    StartPlatform();
    LoadPluginModules();
    auto* after = new TRecordingHandler("after", calls);
    std::string seen;
    after->rewrite = [&seen](const char*, const char* value) { return seen = value; };
    TGameState::AddHandler(after);
    TGameState* hub = TGameState::Instance();
    ASSERT_NE(hub, nullptr);
    TakeJournal();

    hub->SetState("consumed", "1");
    EXPECT_EQ(TakeJournal(), (Lines{"a.qfmod set consumed=1"}));
    EXPECT_TRUE(calls.empty());
    EXPECT_STREQ(hub->GetState("consumed").c_str(), "1"); // stored all the same

    hub->SetState("renamed", "v");
    EXPECT_STREQ(hub->GetState("renamed").c_str(), "v via a.qfmod via b.qfmod");
    EXPECT_EQ(seen, "v via a.qfmod via b.qfmod");

    // The first module that says yes decides.
    hub->SetState("yes", "menu");
    TakeJournal();
    EXPECT_TRUE(hub->QueryJumpToMenu());
    EXPECT_FALSE(hub->QueryRestartMode());
    EXPECT_EQ(TakeJournal(), (Lines{"a.qfmod asked menu", "a.qfmod asked restart", "b.qfmod asked restart"}));
}

} // namespace
