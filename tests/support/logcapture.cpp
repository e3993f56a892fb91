/*
 * Registers a log observer that appends each message to a list until the object is destroyed; one
 * mutex guards that list for the observer and every reader.
 */
#include "tests/support/logcapture.h"

#include "engine/platform/log.h"

namespace ZB50::test {

LogCapture::LogCapture() {
    mHandle = AddLogObserver([this](const TString& message) {
        std::lock_guard<std::mutex> lock(mMutex);
        // Passing the length keeps the copy from stopping at a zero byte inside the message.
        mLines.emplace_back(message.c_str(), static_cast<size_t>(message.ByteLength()));
    });
}

LogCapture::~LogCapture() {
    // The observer holds this object's address, so it goes before the members do.
    RemoveLogObserver(mHandle);
}

std::string LogCapture::Text() const {
    std::lock_guard<std::mutex> lock(mMutex);
    std::string text;
    for (const std::string& line : mLines)
        text += line + "\n";
    return text;
}

std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLines;
}

int LogCapture::Count(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mMutex);
    int count = 0;
    for (const std::string& line : mLines)
        if (line.find(part) != std::string::npos) ++count;
    return count;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mLines.clear();
}

} // namespace ZB50::test
