#pragma once
// What the machine report says about the computer, in
// place of the system tool's report: kernel, processor and memory.

#include <cstdint>
#include <string>

namespace port::os {

struct SystemInfo {
    std::string machineName;     // host name
    std::string operatingSystem; // kernel name, release and version
    std::string processor;       // the first "model name" of /proc/cpuinfo, else the machine type
    int processorCount = 0;
    std::uint64_t memoryBytes = 0; // MemTotal of /proc/meminfo
};

SystemInfo CollectSystemInfo();

} // namespace port::os
