/*
 * Converts through the reentrant localtime_r into stack buffers, so concurrent callers share no
 * static result.
 */
#include "port/os/localtime.h"

#include <time.h>

namespace port {

std::string CTimeText(std::time_t t) {
    struct tm parts;
    char buf[64];
    // A year too large for tm fails here; the placeholder keeps ctime's 24-character layout.
    if (!localtime_r(&t, &parts) || !asctime_r(&parts, buf)) return "??? ??? ?? ??:??:?? ????";
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

std::string CTimeNow() {
    return CTimeText(std::time(nullptr));
}

bool LocalTimeParts(std::time_t t, std::tm& parts) {
    struct tm converted;
    if (!localtime_r(&t, &converted)) return false;
    parts = converted;
    return true;
}

} // namespace port
