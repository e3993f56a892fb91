#include "engine/platform/settings.h"
#include "engine/telemetry/metricsfile.h"
#include "tests/engine/telemetry/metricstestutil.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace ZB50;

namespace {

using test::MetricsTest;

std::string LittleEndian(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[std::size_t(i)] = char(value >> (8 * i));
    return bytes;
}

// The header counts the installation's play time over every run, and each
// run leaves the new total in "/time.dat".
TEST_F(MetricsTest, TotalPlayTimeAcrossTwoRuns) {
    Start();
    AdvanceSeconds(90);
    collector.reset();
    EXPECT_EQ(vfstest::ReadBytes(user / "time.dat"), LittleEndian(90000));

    now = 5000; // the second run's clock starts elsewhere
    Start();
    AdvanceSeconds(30);
    Send("begin-status", "B");
    Send("end-B", "");
    EXPECT_EQ(Metrics(), "B," + Header(120) + "\r\n");
    collector.reset();
    EXPECT_EQ(vfstest::ReadBytes(user / "time.dat"), LittleEndian(120000));
}

TEST_F(MetricsTest, AShortPlayTimeFileIsIgnored) {
    vfstest::WriteBytes(user / "time.dat", std::string("\xff\xff", 2));
    Start();
    EXPECT_EQ(collector->GetMetricsFile().GetStoredPlayTime(), 0u);
    // Stored times beyond 2^31 ms are read whole and unsigned.
    collector.reset();
    StorePlayTime(0xfedcba98u);
    Start();
    EXPECT_EQ(collector->GetMetricsFile().GetStoredPlayTime(), 0xfedcba98u);
}

// "outputfile" names a file in the user data folder and nothing else.
TEST_F(MetricsTest, OutputFileNames) {
    struct Case {
        const char* name;
        const char* file; // where records go afterwards
        bool refused;
    } const cases[] = {
        {"stats.txt", "stats.txt", false},       {"/stats.txt", "stats.txt", false},
        {"../stats.txt", "metrics.txt", true},   {"/../stats.txt", "metrics.txt", true},
        {"/sub/stats.txt", "metrics.txt", true}, {"sub\\stats.txt", "metrics.txt", true},
        {"a..b", "metrics.txt", true},           {"", "metrics.txt", true},
    };
    for (const Case& c : cases) {
        Start();
        Send("outputfile", c.name);
        Send("begin-status", "B");
        Send("end-B", "");
        collector.reset();
        EXPECT_EQ(vfstest::ReadBytes(user / c.file), "B," + Header(0) + "\r\n") << c.name;
        EXPECT_EQ(LogText().find(std::string("output file \"") + c.name + "\" refused") != std::string::npos,
                  c.refused)
            << c.name;
        std::filesystem::remove(user / c.file);
    }
    EXPECT_FALSE(std::filesystem::exists(root / "home" / "stats.txt"));
    EXPECT_FALSE(std::filesystem::exists(user / "sub"));
}

// On destruction: what fell due, then the play time, then the machine's
// hardware report from the setting the platform fills: its items are the
// root's attributes, any child elements come after them.
TEST_F(MetricsTest, DestructionWritesDueBlocksThenTheHardwareReport) {
    SetSetting("specs", "<specs MachineName=\"box\" Memory=\"512MB RAM\"><Empty/>"
                        "<CardName>a, \"b\"</CardName></specs>");
    Start();
    Send("begin-elapsed(1)", "Minute");
    Send("end-Minute", "");
    AdvanceMinutes(1);
    collector.reset();
    EXPECT_EQ(Metrics(), "Minute," + Header(60) + "\r\n" + "ComputerSpecFields," + Header(60) +
                             ",\"MachineName\",\"Memory\",\"Empty\",\"CardName\"\r\n" + "ComputerSpecs," +
                             Header(60) + ",\"box\",512MB RAM,\"\",\"a, \"\"b\"\"\"\r\n");
    EXPECT_EQ(vfstest::ReadBytes(user / "time.dat"), LittleEndian(60000));
    EXPECT_STREQ(GetSetting("getspecs").c_str(), user.c_str());
    EXPECT_STREQ(GetSetting("collectspecs").c_str(), user.c_str());
}

TEST_F(MetricsTest, NoHardwareReportNoRecords) {
    std::string attributes = "<specs";
    for (int i = 0; i < 129; ++i)
        attributes += " a" + std::to_string(i) + "='1'";
    attributes += "/>";
    for (const std::string& specs :
         {std::string(), std::string("not xml"), std::string("<specs/>"), attributes}) {
        SetSetting("specs", specs.c_str());
        Start();
        collector.reset();
        const std::string written = Metrics();
        if (std::string(specs) == "<specs/>")
            EXPECT_EQ(written, "ComputerSpecFields," + Header(0) + "\r\nComputerSpecs," + Header(0) + "\r\n");
        else
            EXPECT_EQ(written, "") << specs;
        std::filesystem::remove(user / "metrics.txt");
    }
    EXPECT_NE(
        LogText().find("ERROR: XML file setting specs refused: an element with more than 128 attributes"),
        std::string::npos);
}

// Records go through one open file, each flushed as it is written: a reader
// sees every record at once, lines as they always were, and a run of many
// records costs one open.
TEST_F(MetricsTest, RecordsGoThroughOneOpenFileFlushedAtOnce) {
    Start();
    MetricsFile& file = collector->GetMetricsFile();
    std::string expected;
    for (int i = 0; i < 50; ++i) {
        file.AppendRecord("R", {std::to_string(i).c_str(), "a,b", ""});
        expected += "R," + Header(0) + "," + std::to_string(i) + ",\"a,b\",\"\"\r\n";
        ASSERT_EQ(Metrics(), expected) << i;
    }
    // A new output name opens its file.
    Send("outputfile", "other.txt");
    file.AppendRecord("R", {"1"});
    EXPECT_EQ(vfstest::ReadBytes(user / "other.txt"), "R," + Header(0) + ",1\r\n");
}

// A record whose file cannot be opened is dropped; the next one tries again.
TEST_F(MetricsTest, ARecordThatCannotBeWrittenIsDroppedAndTheNextTriesAgain) {
    Start();
    MetricsFile& file = collector->GetMetricsFile();
    std::filesystem::create_directory(user / "metrics.txt");
    file.AppendRecord("Lost", {});
    std::filesystem::remove(user / "metrics.txt");
    file.AppendRecord("Kept", {});
    EXPECT_EQ(Metrics(), "Kept," + Header(0) + "\r\n");
}

// Records reach the file at its name whatever happens to the file kept open:
// deleted or moved, it is made again there; a symbolic link or a folder in its
// place (before the first record or since) is refused with one line, never
// written through, and records go on once the place is free again.
TEST_F(MetricsTest, RecordsReachTheFileAtItsNameAndNeverThroughALink) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        bool beforeFirst;                    // done before the first record, else after it
        void (*change)(const fs::path& user); // what happens to the file's place
        bool refused;                         // the place now holds what is not written to
    } const cases[] = {
        {"deleted", false, [](const fs::path& u) { fs::remove(u / "metrics.txt"); }, false},
        {"moved", false, [](const fs::path& u) { fs::rename(u / "metrics.txt", u / "moved.txt"); }, false},
        {"replaced by a link", false,
         [](const fs::path& u) {
             fs::remove(u / "metrics.txt");
             fs::create_symlink(u / "victim.txt", u / "metrics.txt");
         },
         true},
        {"a link from the start", true,
         [](const fs::path& u) { fs::create_symlink(u / "victim.txt", u / "metrics.txt"); }, true},
        {"a dangling link from the start", true,
         [](const fs::path& u) { fs::create_symlink(u / "missing.txt", u / "metrics.txt"); }, true},
        // A hard link shares the other file's bytes: appending would write into it.
        {"replaced by a hard link", false,
         [](const fs::path& u) {
             fs::remove(u / "metrics.txt");
             fs::create_hard_link(u / "victim.txt", u / "metrics.txt");
         },
         true},
        {"a hard link from the start", true,
         [](const fs::path& u) { fs::create_hard_link(u / "victim.txt", u / "metrics.txt"); }, true},
        {"given a second name while open", false,
         [](const fs::path& u) { fs::create_hard_link(u / "metrics.txt", u / "second.txt"); }, true},
        {"replaced by a folder", false,
         [](const fs::path& u) {
             fs::rename(u / "metrics.txt", u / "moved.txt");
             fs::create_directory(u / "metrics.txt");
         },
         true},
    };
    const std::string first = "First," + Header(0) + "\r\n";
    const std::string second = "Second," + Header(0) + "\r\n";
    const std::string third = "Third," + Header(0) + "\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(user);
        fs::create_directories(user);
        vfstest::WriteBytes(user / "victim.txt", "victim");
        const std::size_t logStart = LogText().size();
        Start();
        MetricsFile& file = collector->GetMetricsFile();
        if (c.beforeFirst) c.change(user);
        file.AppendRecord("First", {});
        if (!c.beforeFirst) c.change(user);
        file.AppendRecord("Second", {});
        file.AppendRecord("Second", {});
        EXPECT_EQ(vfstest::ReadBytes(user / "victim.txt"), "victim") << "never written through a link";
        EXPECT_FALSE(fs::exists(user / "missing.txt"));
        const std::string log = LogText().substr(logStart);
        const std::size_t line = log.find("Metrics: output file");
        EXPECT_EQ(line != std::string::npos, c.refused) << log;
        if (line != std::string::npos)
            EXPECT_EQ(log.find("Metrics: output file", line + 1), std::string::npos) << "one line, not one a record";
        if (!c.refused) {
            EXPECT_EQ(Metrics(), second + second) << "made again at its name";
            if (fs::exists(user / "moved.txt")) EXPECT_EQ(vfstest::ReadBytes(user / "moved.txt"), first);
            continue;
        }
        // Once the place is free again, records go on there.
        fs::remove(user / "metrics.txt");
        file.AppendRecord("Third", {});
        EXPECT_EQ(Metrics(), third);
        collector.reset();
    }
}

// The play time is written whole each run: never through a link, symbolic
// or hard, which would cut the file it leads to short.
TEST_F(MetricsTest, ThePlayTimeIsNotWrittenThroughALink) {
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        std::filesystem::remove(user / "time.dat");
        vfstest::WriteBytes(user / "victim.txt", "a player's own file");
        if (hard)
            std::filesystem::create_hard_link(user / "victim.txt", user / "time.dat");
        else
            std::filesystem::create_symlink(user / "victim.txt", user / "time.dat");
        Start();
        AdvanceSeconds(5);
        collector.reset();
        EXPECT_EQ(vfstest::ReadBytes(user / "victim.txt"), "a player's own file");
    }
}

TEST_F(MetricsTest, TheHeaderFollowsTheLocalCalendar) {
    Start();
    date = std::tm{};
    date.tm_mday = 1;
    date.tm_mon = 0;
    date.tm_year = 2027 - 1900;
    date.tm_hour = 0;
    date.tm_min = 0;
    date.tm_sec = 7;
    AdvanceSeconds(59);
    collector->GetMetricsFile().AppendRecord("R", {"1"});
    EXPECT_EQ(Metrics(), "R,01.01.2027,00:00:07,59,1\r\n");
}

} // namespace
