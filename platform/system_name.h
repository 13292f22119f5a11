#pragma once
// Name and version of the operating system.

struct SystemName {
    char name[65];  // kernel name, e.g. "Linux"
    int major;      // first number of the kernel release, e.g. 6 of "6.1.0-18-amd64"
    int minor;      // second number, e.g. 1
    int build;      // third number, e.g. 0; 0 where the release has none
};

// The name and numbers of the kernel called `kernelName` at release
// `release` ("6.1.0-18-amd64"): the name cut to 64 characters, the numbers
// that lead the release, 0 for those it does not have.
SystemName systemNameFrom(const char* kernelName, const char* release);

// Fills `out` from uname(2) through systemNameFrom. Returns false (leaving `out` untouched) if the
// system cannot be asked.
bool querySystemName(SystemName& out);
