#include "port/os/localtime.h"

#include <time.h>

namespace port {

std::string CTimeText(std::time_t t) {
    struct tm parts;
    char buf[64];
    if (!localtime_r(&t, &parts) || !asctime_r(&parts, buf)) return "??? ??? ?? ??:??:?? ????";
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

std::string CTimeNow() { return CTimeText(std::time(nullptr)); }

int LocalDateNumber(std::time_t t) {
    struct tm parts;
    if (!localtime_r(&t, &parts)) return 0;
    return (parts.tm_year + 1900) * 10000 + (parts.tm_mon + 1) * 100 + parts.tm_mday;
}

} // namespace port
