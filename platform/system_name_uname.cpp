// Operating-system name and version from uname(2).
#include "platform/system_name.h"

#include <sys/utsname.h>

#include <cstdio>

SystemName systemNameFrom(const char* kernelName, const char* release) {
    SystemName result{};
    std::snprintf(result.name, sizeof result.name, "%s", kernelName);
    // "6.1.0-18-amd64": the numbers that are there, 0 for those that are not.
    std::sscanf(release, "%d.%d.%d", &result.major, &result.minor, &result.build);
    return result;
}

bool querySystemName(SystemName& out) {
    utsname info{};
    if (uname(&info) != 0) return false;
    out = systemNameFrom(info.sysname, info.release);
    return true;
}
