/*
 * Builds the machine report's data from uname and two files under /proc. Each source fills its own
 * fields and is optional: one that can't be read leaves the defaults, or the earlier value, in
 * place. The uname step has to come first, because the processor's model name then replaces the
 * machine type it stored.
 */
#include "port/os/systeminfo.h"

#include <fstream>
#include <sys/utsname.h>

namespace port::os {
namespace {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The value after the colon of the first line that starts with the key.
bool FindField(std::istream& in, const std::string& key, std::string& value) {
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        const auto colon = line.find(':');
        // A matching line without a colon is passed over and the search goes on.
        if (colon == std::string::npos) continue;
        value = Trimmed(line.substr(colon + 1));
        return true;
    }
    return false;
}

} // namespace

SystemInfo CollectSystemInfo() {
    SystemInfo info;
    utsname names{};
    if (uname(&names) == 0) {
        info.machineName = names.nodename;
        info.operatingSystem = std::string(names.sysname) + " " + names.release + " " + names.version;
        info.processor = names.machine;
    }
    {
        std::ifstream cpu("/proc/cpuinfo");
        std::string line, model;
        while (std::getline(cpu, line)) {
            // Counts the lines that start with "processor", one for each logical processor on x86.
            if (line.compare(0, 9, "processor") == 0) ++info.processorCount;
            if (model.empty() && line.compare(0, 10, "model name") == 0) {
                const auto colon = line.find(':');
                if (colon != std::string::npos) model = Trimmed(line.substr(colon + 1));
            }
        }
        if (!model.empty()) info.processor = model;
    }
    {
        std::ifstream memory("/proc/meminfo");
        std::string value;
        // The leading "0" keeps stoull from throwing on an empty value, and parsing stops at the
        // unit: "16384 kB" gives 16384 * 1024 = 16777216 bytes.
        if (FindField(memory, "MemTotal", value)) info.memoryBytes = std::stoull("0" + value) * 1024u;
    }
    return info;
}

} // namespace port::os
