#pragma once
// Name and version of the operating system.

struct SystemName {
    char name[65];  // kernel name, e.g. "Linux"
    int major;      // first number of the kernel release, e.g. 6 of "6.1.0-18-amd64"
    int minor;      // second number, e.g. 1
    int build;      // third number, e.g. 0; 0 where the release has none
};

// Fills `out` from uname(2). Returns false (leaving `out` untouched) if the
// system cannot be asked.
bool querySystemName(SystemName& out);
