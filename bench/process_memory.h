#pragma once
// The calling process's resident memory, from /proc/self.

// A "Vm..." line of /proc/self/status ("VmRSS", "VmHWM") in kilobytes, or
// -1 when the line cannot be read.
long statusKilobytes(const char* field);

// Lowers the peak resident size (VmHWM) to the present resident size, so a
// later VmHWM reading is the peak of what runs in between. False when the
// kernel refuses; VmHWM then still holds the process's earlier peak.
bool resetPeakResident();
