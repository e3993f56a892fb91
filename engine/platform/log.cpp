#include "engine/platform/log.h"

#include "engine/platform/format.h"
#include "port/audio/audioresult.h"
#include "port/gfx/result.h"
#include "port/os/files.h"
#include "port/os/localtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ZB50 {

namespace {

constexpr char kLogFileName[] = "logfile.txt";
// The longest path the system opens (PATH_MAX), its terminating zero included.
constexpr size_t kMostPathBytes = 4096;
constexpr uint32_t kWrapAt = 102400;
constexpr uint32_t kWrapTo = 51200;
const char kWrapBanner[] = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";

// Lines come from the main, loader and sound threads; one lock keeps them
// whole and the write offset consistent.
std::mutex gLogMutex;
TString gLogPath;
uint32_t gWriteOffset = 0;
int gMemoryLimit = 0;
std::vector<std::pair<int, TLogObserver>> gObservers;
int gNextObserver = 1;

constexpr const char* kUnknownGfxName = "Unknown";

} // namespace

TString CutForLog(const char* text, size_t bytes, size_t most) {
    if (bytes <= most) return TString(text, static_cast<int32_t>(bytes));
    // The head says where, the tail often why (a nested error ends in its cause).
    size_t head = most - most / 4;
    size_t tail = bytes - most / 4;
    const auto continues = [text](size_t at) {
        return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    for (int back = 0; back < 3 && head > 0 && continues(head); ++back)
        --head;
    for (int on = 0; on < 3 && tail < bytes && continues(tail); ++on)
        ++tail;
    return TString(text, static_cast<int32_t>(head)) +
           FormatTyped("... [cut: %llu bytes] ...", static_cast<unsigned long long>(tail - head)) +
           TString(text + tail, static_cast<int32_t>(bytes - tail));
}

void SetLogDirectory(const char* folder) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    if (folder && std::string(folder).rfind("__MEMORYMAX__", 0) == 0) {
        gMemoryLimit = std::strlen(folder) > 14 ? std::atoi(folder + 14) : 0;
        return;
    }
    gLogPath = TString();
    gWriteOffset = 0;
    if (!folder) return;
    // An empty folder would put the log at the file system's root, and a path
    // past the system's limit names nothing: no log file then, said where the
    // player sees it.
    const std::string path = std::string(folder) + "/" + kLogFileName;
    if (folder[0] == '\0' || path.size() >= kMostPathBytes) {
        if (folder[0] == '\0')
            std::fprintf(stderr, "No log file: the data folder has no usable path\n");
        else
            std::fprintf(stderr, "No log file: the data folder's path is %zu bytes, too long for one\n",
                         std::strlen(folder));
        return;
    }
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);
    gLogPath = TString(path.c_str(), static_cast<int32_t>(path.size()));
    // The name only: a link in its place goes, what it pointed to stays.
    std::filesystem::remove(path, ec);
}

TString GetLogFilePath() {
    std::lock_guard<std::mutex> lock(gLogMutex);
    return gLogPath;
}

int GetRecordedMemoryLimit() {
    std::lock_guard<std::mutex> lock(gLogMutex);
    return gMemoryLimit;
}

int AddLogObserver(TLogObserver observer) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    const int handle = gNextObserver++;
    gObservers.emplace_back(handle, std::move(observer));
    return handle;
}

void RemoveLogObserver(int handle) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    std::erase_if(gObservers, [handle](const auto& entry) { return entry.first == handle; });
}

namespace {

TString Bounded(const TString& message) {
    const size_t bytes = static_cast<size_t>(std::max(message.ByteLength(), 0));
    return bytes > kMostLogMessageBytes ? CutForLog(message.c_str(), bytes) : message;
}

} // namespace

bool LogLine(const TString& whole) {
    const TString message = Bounded(whole);
    std::lock_guard<std::mutex> lock(gLogMutex);
    for (const auto& [handle, observer] : gObservers)
        if (observer) observer(message);
    if (gLogPath.IsEmpty()) return false;
    // Never through a link and never into a file that has another name: the
    // log writes over its own bytes, which would cut or garble that file.
    // A missing log is made new; anything else at its name is left alone.
    port::OpenRefusal why = port::OpenRefusal::kNone;
    FILE* f = port::OpenRegularStream(gLogPath.c_str(), "rb+", true, &why);
    if (!f && why == port::OpenRefusal::kMissing) f = port::OpenRegularStream(gLogPath.c_str(), "wbx", true);
    if (!f) return false;
    TString line = TString(port::CTimeNow().c_str()) + ": " + message + "\n";
    if (gWriteOffset <= kWrapAt) {
        std::fseek(f, static_cast<long>(gWriteOffset), SEEK_SET);
    } else {
        std::fseek(f, kWrapTo, SEEK_SET);
        gWriteOffset = kWrapTo;
        std::fwrite(kWrapBanner, 1, sizeof kWrapBanner - 1, f);
    }
    const size_t lineBytes = static_cast<size_t>(line.ByteLength());
    // A full disk shows only when the buffer goes out; a line not written
    // leaves the offset where it was, so no gap opens once there is room.
    const bool written = std::fwrite(line.c_str(), 1, lineBytes, f) == lineBytes && std::fflush(f) == 0;
    long pos = std::ftell(f);
    if (written && pos > 0) gWriteOffset = static_cast<uint32_t>(pos);
    return std::fclose(f) == 0 && written;
}

void LogLineOrStderr(const TString& message) {
    if (!LogLine(message)) std::fprintf(stderr, "%s\n", Bounded(message).c_str());
}

const char* GetDxErrorText(TDxResult code) {
    thread_local std::string text;
    // Device codes first: the few generic codes both stand-ins share read
    // under their device names.
    const char* gfxName = port::gfx::ResultName(code);
    if (gfxName && std::strcmp(gfxName, kUnknownGfxName) != 0) {
        const char* description = port::gfx::ResultDescription(code);
        text = std::string(gfxName) + ": " + (description ? description : "");
        return text.c_str();
    }
    auto audio = static_cast<port::AudioResult>(code);
    if (const char* name = port::AudioResultName(audio)) {
        const char* description = port::AudioResultDescription(audio);
        text = std::string(name) + ": " + (description ? description : "");
        return text.c_str();
    }
    // The number keeps texts of different unknown codes apart in the log.
    text = TString::Format("Unknown: Unrecognised result code 0x%08x", code).c_str();
    return text.c_str();
}

TString FormatDxError(const char* text, TDxResult code, const char* file, int line) {
    return FormatTyped("DX Error: %s (0x%x), File %s, Line %d", text ? text : "", code, file ? file : "",
                       line);
}

} // namespace ZB50
