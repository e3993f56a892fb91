#pragma once

#include <ctime>
#include <string>

namespace port {

// The local time as ctime prints it ("Wed Jun 30 21:49:08 1993"), without
// the newline; safe to call from any thread.
std::string CTimeText(std::time_t t);
std::string CTimeNow();
// The local date of t as the number yyyymmdd (year * 10000 + month * 100 +
// day); 0 when it cannot be told.
int LocalDateNumber(std::time_t t);

} // namespace port
