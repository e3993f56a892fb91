#pragma once

// Collects every log line written while it lives, through the log's observer,
// so a test reads what was logged without a log file or a folder of its own.
// Lines from any thread are kept in order.

#include <mutex>
#include <string>
#include <vector>

namespace ZB50::test {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages as logged, one a line, each ending in "\n".
    std::string Text() const;
    std::vector<std::string> Lines() const;
    bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }
    // Lines that hold the part.
    int Count(const std::string& part) const;
    void Clear();

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
    int mHandle = 0;
};

} // namespace ZB50::test
