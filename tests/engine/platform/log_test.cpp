#include "engine/platform/log.h"
#include "port/audio/audioresult.h"
#include "port/gfx/result.h"
#include "tests/support/platformtestutil.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ZB50;
using ZB50::test::ReadWholeFile;
using ZB50::test::TempDir;
using ZB50::test::WriteWholeFile;

namespace {

constexpr size_t kWrapAt = 102400;
constexpr size_t kWrapTo = 51200;
const std::string kBanner = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";
constexpr size_t kTimeLength = 24; // ctime without its newline

// "Wed Jun 30 21:49:08 1993": each character of the pattern stands for a
// class: A upper, a lower, 9 digit, _ blank or digit; the rest literally.
bool IsTimeText(const std::string& s) {
    const std::string pattern = "Aaa Aaa _9 99:99:99 9999";
    if (s.size() != pattern.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        bool ok = false;
        switch (pattern[i]) {
        case 'A':
            ok = c >= 'A' && c <= 'Z';
            break;
        case 'a':
            ok = c >= 'a' && c <= 'z';
            break;
        case '9':
            ok = c >= '0' && c <= '9';
            break;
        case '_':
            ok = c == ' ' || (c >= '0' && c <= '9');
            break;
        default:
            ok = c == pattern[i];
        }
        if (!ok) return false;
    }
    return true;
}

class LogTest : public ::testing::Test {
protected:
    ~LogTest() override { SetLogDirectory(nullptr); }
    std::filesystem::path LogFile() const { return mDir.Path() / "logs" / "logfile.txt"; }
    void Start() { SetLogDirectory((mDir.Path() / "logs").string().c_str()); }
    TempDir mDir;
};

// A message that makes the whole line exactly `lineLength` bytes.
std::string MessageForLine(const std::string& head, size_t lineLength) {
    size_t fixed = kTimeLength + 2 + 1;
    return head + std::string(lineLength - fixed - head.size(), '.');
}

} // namespace

TEST_F(LogTest, StartDeletesTheOldLogAndLinesAreWrittenAsGiven) {
    std::filesystem::create_directories(LogFile().parent_path());
    WriteWholeFile(LogFile(), "old text from the last run\n");
    Start();
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
    EXPECT_EQ(GetLogFilePath(), TString((LogFile()).string().c_str()));

    LogLine("value %d and %s stay");
    LogLine("second");
    std::string text = ReadWholeFile(LogFile());
    ASSERT_GT(text.size(), kTimeLength);
    EXPECT_TRUE(IsTimeText(text.substr(0, kTimeLength))) << text;
    EXPECT_EQ(text.substr(kTimeLength),
              ": value %d and %s stay\n" + text.substr(0, kTimeLength) + ": second\n");
}

TEST_F(LogTest, FolderIsCreatedOneLevelDeepOnly) {
    SetLogDirectory((mDir.Path() / "a" / "b").string().c_str());
    LogLine("dropped");
    EXPECT_FALSE(std::filesystem::exists(mDir.Path() / "a"));

    Start();
    LogLine("kept");
    EXPECT_NE(ReadWholeFile(LogFile()).find(": kept\n"), std::string::npos);
}

TEST_F(LogTest, NoFolderMeansNothingIsWritten) {
    Start();
    SetLogDirectory(nullptr);
    EXPECT_TRUE(GetLogFilePath().IsEmpty());
    LogLine("nowhere");
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

// A failure the player must hear of reaches standard error when no log file
// takes the line.
TEST_F(LogTest, ALineNoLogFileTakesGoesToStandardErrorWhenAskedTo) {
    Start();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(LogLine("kept"));
    LogLineOrStderr("kept too");
    std::filesystem::remove_all(LogFile().parent_path());
    EXPECT_FALSE(LogLine("lost"));
    LogLineOrStderr("said");
    SetLogDirectory(nullptr);
    EXPECT_FALSE(LogLine("nowhere"));
    LogLineOrStderr("said again");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "said\nsaid again\n");
}

// A line a full disk refuses is said to be lost, and once there is room the
// next one follows the last one written, with no gap. A limit on the size of
// the files a child process writes stands in for the full disk.
TEST_F(LogTest, ALineAFullDiskRefusesIsLostAndLeavesNoGap) {
    Start();
    ASSERT_TRUE(LogLine("first"));
    const auto written = static_cast<rlim_t>(std::filesystem::file_size(LogFile()));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{written, RLIM_INFINITY};
        const bool refused = setrlimit(RLIMIT_FSIZE, &limit) == 0 && !LogLine("lost");
        limit.rlim_cur = RLIM_INFINITY;
        _exit(refused && setrlimit(RLIMIT_FSIZE, &limit) == 0 && LogLine("after") ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string text = ReadWholeFile(LogFile());
    ASSERT_EQ(text.size(), 2 * kTimeLength + std::strlen(": first\n: after\n")) << text;
    EXPECT_EQ(text.substr(kTimeLength, 8), ": first\n");
    EXPECT_EQ(text.substr(2 * kTimeLength + 8), ": after\n");
}

TEST_F(LogTest, MemoryMaxIsRecordedAndLeavesThePathAlone) {
    Start();
    SetLogDirectory("__MEMORYMAX__=536870912");
    EXPECT_EQ(GetRecordedMemoryLimit(), 536870912);
    EXPECT_EQ(GetLogFilePath(), TString(LogFile().string().c_str()));
    SetLogDirectory("__MEMORYMAX__=");
    EXPECT_EQ(GetRecordedMemoryLimit(), 0);
    SetLogDirectory("__MEMORYMAX__");
    EXPECT_EQ(GetRecordedMemoryLimit(), 0);
}

TEST_F(LogTest, WrapsAfterTheLineThatCrossesTheLimit) {
    Start();
    // 100-byte lines: 1024 of them end exactly at the limit, which does not
    // wrap yet; the 1025th crosses it and is written whole; the next wraps.
    constexpr size_t kLine = 100;
    char head[16];
    for (int i = 0; i < 1025; ++i) {
        std::snprintf(head, sizeof head, "L%d", i);
        LogLine(MessageForLine(head, kLine).c_str());
    }
    std::string before = ReadWholeFile(LogFile());
    ASSERT_EQ(before.size(), 1025 * kLine);
    EXPECT_EQ(before.substr(1024 * kLine + kTimeLength, 8), ": L1024.");
    EXPECT_EQ(before.back(), '\n');

    LogLine("after the wrap");
    std::string after = ReadWholeFile(LogFile());
    EXPECT_EQ(after.size(), before.size()); // never shrinks
    EXPECT_EQ(after.substr(0, kWrapTo), before.substr(0, kWrapTo));
    EXPECT_EQ(after.substr(kWrapTo, kBanner.size()), kBanner);
    size_t line = kWrapTo + kBanner.size();
    EXPECT_TRUE(IsTimeText(after.substr(line, kTimeLength)));
    EXPECT_EQ(after.substr(line + kTimeLength, 17), ": after the wrap\n");
    // Behind the newest line: the older text that was there.
    size_t rest = line + kTimeLength + 17;
    EXPECT_EQ(after.substr(rest), before.substr(rest));
}

// A message of any length (a script's error can carry any text) makes a line
// of at most 8 KB and a mark: its first 6 KB and last 2 KB, where a nested
// error's cause is; the cut never splits a character.
TEST_F(LogTest, LongMessagesAreCutInTheMiddleWithAMark) {
    constexpr size_t kHead = 6144;
    constexpr size_t kTail = 2048;
    const std::string euro = "\xE2\x82\xAC";
    const auto cut = [](size_t bytes) { return "... [cut: " + std::to_string(bytes) + " bytes] ..."; };
    struct Case {
        const char* what;
        std::string message;
        std::string expected;
    } cases[] = {
        {"at the bound", std::string(kHead + kTail, 'a'), std::string(kHead + kTail, 'a')},
        {"one byte over", std::string(kHead, 'b') + "!" + std::string(kTail, 'z'),
         std::string(kHead, 'b') + cut(1) + std::string(kTail, 'z')},
        {"characters across both cuts",
         std::string(kHead - 1, 'c') + euro + euro + std::string(kTail - 2, 'z'),
         std::string(kHead - 1, 'c') + cut(6) + std::string(kTail - 2, 'z')},
        {"16 MB", std::string(size_t{16} << 20, 'f'),
         std::string(kHead, 'f') + cut((size_t{16} << 20) - kHead - kTail) + std::string(kTail, 'f')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        std::vector<std::string> seen;
        const int observer =
            AddLogObserver([&seen](const TString& text) { seen.emplace_back(text.c_str()); });
        LogLine(TString(c.message.data(), static_cast<int32_t>(c.message.size())));
        RemoveLogObserver(observer);
        const std::string text = ReadWholeFile(LogFile());
        ASSERT_GT(text.size(), kTimeLength + 2);
        EXPECT_EQ(text.substr(kTimeLength), ": " + c.expected + "\n");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], c.expected) << "observers see the line as written";
    }
}

TEST_F(LogTest, TwoThreadsLeaveOnlyWholeLinesInOrder) {
    Start();
    constexpr int kPerThread = 10000;
    constexpr size_t kLine = 100;
    auto writer = [](int thread) {
        char head[32];
        for (int i = 0; i < kPerThread; ++i) {
            std::snprintf(head, sizeof head, "T%d %05d ", thread, i);
            LogLine(MessageForLine(head, kLine).c_str());
        }
    };
    std::thread a(writer, 0);
    std::thread b(writer, 1);
    a.join();
    b.join();

    // Equal lines make the layout a function of the line count alone: 1025
    // lines up to the first wrap, then cycles of 512 lines from the banner.
    constexpr int kFirst = 1025;
    const size_t cycleStart = kWrapTo + kBanner.size();
    const int cycle = static_cast<int>((kWrapAt - cycleStart) / kLine + 1);
    ASSERT_EQ(cycle, 512);
    std::string text = ReadWholeFile(LogFile());
    ASSERT_GE(text.size(), cycleStart + cycle * kLine);
    ASSERT_EQ(text.substr(kWrapTo, kBanner.size()), kBanner);

    // "<time>: T<thread> <index, 5 digits> ....\n"
    auto parse = [&](size_t at, int& who, int& index) {
        std::string line = text.substr(at, kLine);
        bool whole = IsTimeText(line.substr(0, kTimeLength)) && line.compare(kTimeLength, 3, ": T") == 0 &&
                     (line[kTimeLength + 3] == '0' || line[kTimeLength + 3] == '1') &&
                     line[kTimeLength + 4] == ' ' && line[kTimeLength + 10] == ' ' && line.back() == '\n' &&
                     line.find_first_not_of('.', kTimeLength + 11) == kLine - 1;
        for (size_t k = kTimeLength + 5; k < kTimeLength + 10; ++k)
            whole = whole && line[k] >= '0' && line[k] <= '9';
        ASSERT_TRUE(whole) << "torn line at " << at << ": " << line;
        who = line[kTimeLength + 3] - '0';
        index = std::stoi(line.substr(kTimeLength + 5, 5));
    };

    // The first lines of the run stay: each thread's from 0, none missing.
    std::array<int, 2> next{0, 0};
    for (size_t at = 0; at + kLine <= kWrapTo; at += kLine) {
        int who = 0, index = 0;
        parse(at, who, index);
        EXPECT_EQ(index, next[who]++) << "at " << at;
    }

    // The wrap region holds the last 512 lines, rotated: the newest sits
    // where 20000 lines put it (a lost or extra line would shift it). Read
    // from the oldest, each thread's lines run on without a gap and end with
    // its last.
    int newestSlot = (2 * kPerThread - kFirst - 1) % cycle;
    std::array<int, 2> last{-1, -1};
    for (int k = 1; k <= cycle; ++k) {
        int slot = (newestSlot + k) % cycle;
        int who = 0, index = 0;
        parse(cycleStart + static_cast<size_t>(slot) * kLine, who, index);
        if (last[who] >= 0) {
            EXPECT_EQ(index, last[who] + 1) << "slot " << slot;
        }
        last[who] = index;
    }
    // A thread that finished early may have no line left here.
    EXPECT_TRUE(last[0] >= 0 || last[1] >= 0);
    for (int t : {0, 1}) {
        if (last[t] >= 0) {
            EXPECT_EQ(last[t], kPerThread - 1) << "thread " << t;
        }
    }
}

TEST_F(LogTest, ObserversSeeEveryMessageWithOrWithoutAFileUntilRemoved) {
    std::vector<std::string> first, second;
    const int a = AddLogObserver([&](const TString& m) { first.push_back(m.c_str()); });
    LogLine("before any file");
    Start();
    const int b = AddLogObserver([&](const TString& m) { second.push_back(m.c_str()); });
    LogLine("with a file");
    RemoveLogObserver(a);
    LogLine("after the first left");
    RemoveLogObserver(b);
    RemoveLogObserver(b); // a second removal is harmless
    LogLine("unseen");

    EXPECT_EQ(first, (std::vector<std::string>{"before any file", "with a file"}));
    EXPECT_EQ(second, (std::vector<std::string>{"with a file", "after the first left"}));
    const std::string file = ReadWholeFile(LogFile());
    EXPECT_EQ(file.find("before any file"), std::string::npos);
    EXPECT_NE(file.find("unseen"), std::string::npos);
}

TEST(DxErrorText, NamesDeviceAndAudioCodesAndKeepsUnknownCodesApart) {
    struct Case {
        TDxResult code;
        const char* name;
    } cases[] = {
        {port::gfx::result::kDeviceLost, "D3DERR_DEVICELOST: "},
        {port::gfx::result::kOutOfVideoMemory, "D3DERR_OUTOFVIDEOMEMORY: "},
        {port::gfx::result::kOk, "D3D_OK: "},
        {static_cast<TDxResult>(port::DSERR_BUFFERLOST), "DSERR_BUFFERLOST: "},
        {static_cast<TDxResult>(port::DSERR_NODRIVER), "DSERR_NODRIVER: "},
        {0x12345678u, "Unknown: "},
        {0x12345679u, "Unknown: "},
    };
    std::set<std::string> texts;
    for (const Case& c : cases) {
        std::string text = GetDxErrorText(c.code);
        EXPECT_EQ(text.rfind(c.name, 0), 0u) << text;
        EXPECT_GT(text.size(), std::strlen(c.name) + 3) << text; // a description follows
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(cases));
    EXPECT_NE(std::string(GetDxErrorText(0x12345678u)).find("0x12345678"), std::string::npos);
    // The text stays valid while another thread asks for another code.
    const char* mine = GetDxErrorText(port::gfx::result::kDeviceLost);
    std::thread([] { GetDxErrorText(0x1u); }).join();
    EXPECT_EQ(std::string(mine).rfind("D3DERR_DEVICELOST", 0), 0u);
}

TEST(DxErrorText, FormatDxErrorHasItsExactText) {
    EXPECT_STREQ(FormatDxError("D3DERR_DEVICELOST: Lost.", 0x88760868u, "renderer.cpp", 42).c_str(),
                 "DX Error: D3DERR_DEVICELOST: Lost. (0x88760868), File renderer.cpp, Line 42");
    EXPECT_STREQ(FormatDxError("100% %d", 0x5u, "a.cpp", -1).c_str(),
                 "DX Error: 100% %d (0x5), File a.cpp, Line -1");
}

// The log writes over its own bytes: through a link, or into a file that has
// another name, it would cut or garble that file. What stands in its place is
// left alone, and the log resumes once the place is free.
TEST_F(LogTest, NeverWritesThroughALinkOrIntoAnotherName) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        void (*make)(const fs::path& log, const fs::path& victim);
    } const cases[] = {
        {"a symbolic link",
         [](const fs::path& log, const fs::path& victim) { fs::create_symlink(victim, log); }},
        {"a hard link",
         [](const fs::path& log, const fs::path& victim) { fs::create_hard_link(victim, log); }},
        {"a link to nowhere",
         [](const fs::path& log, const fs::path& victim) {
             fs::create_symlink(victim.string() + ".none", log);
         }},
    };
    const fs::path victim = mDir.Path() / "victim.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteWholeFile(victim, std::string(200000, 'v'));
        Start();
        LogLine("before");
        c.make(LogFile().string() + ".new", victim);
        fs::rename(LogFile().string() + ".new", LogFile());
        LogLine(std::string(300, 'x').c_str());
        EXPECT_EQ(ReadWholeFile(victim), std::string(200000, 'v'));
        EXPECT_FALSE(fs::exists(victim.string() + ".none"));
        fs::remove(LogFile());
        LogLine("after");
        EXPECT_NE(ReadWholeFile(LogFile()).find(": after\n"), std::string::npos);
        SetLogDirectory(nullptr);
    }
}

// Without a usable folder the log would be made at the file system's root.
TEST_F(LogTest, NoUsableFolderMeansNoLogFileAndOneLineOnStandardError) {
    const std::string tooLong = (mDir.Path() / std::string(200, 'd')).string() + std::string(4000, 'x');
    for (const std::string& folder : {std::string(), tooLong}) {
        SCOPED_TRACE(folder.size());
        Start();
        testing::internal::CaptureStderr();
        SetLogDirectory(folder.c_str());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(GetLogFilePath().IsEmpty());
        LogLine("nowhere");
        EXPECT_EQ(said, folder.empty() ? std::string("No log file: the data folder has no usable path\n")
                                       : "No log file: the data folder's path is " +
                                             std::to_string(folder.size()) + " bytes, too long for one\n");
    }
}
