#pragma once

#include <ctime>
#include <string>

namespace port {

// The local time as ctime prints it ("Wed Jun 30 21:49:08 1993"), without
// the newline; safe to call from any thread.
std::string CTimeText(std::time_t t);
std::string CTimeNow();
// The calendar fields of a time in the local zone; false (parts untouched)
// when the time cannot be converted.
bool LocalTimeParts(std::time_t t, std::tm& parts);

} // namespace port
