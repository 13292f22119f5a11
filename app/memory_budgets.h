#pragma once
// The panorama's memory budgets as the program runs with them: decided once
// the window's context exists, from the options, the driver and the memory
// the system had available at that moment; reported by the system report and
// the 't' trace.
#include "stream/memory_budget.h"
#include "stream/memory_report.h"

struct MemoryBudgets {
    MemoryBudget texture;  // the bytes of textures the panorama may hold
    MemoryBudget store;    // the bytes of tiles the store may keep in memory
};

// The budgets decided by decideMemoryBudgets; before it, the fixed amounts
// of an unknown machine.
extern MemoryBudgets memoryBudgets;

// Decides both budgets: the options -texmem and -cache where given, else the
// driver's video memory (queried here) and /proc/meminfo. Main thread, with
// the window's context current; called once at start.
void decideMemoryBudgets();

// The budgets, the bytes of textures held now and the tile store, as the
// report and the trace give them.
MemoryFigures currentMemoryFigures();

// Writes the memory figures to the 't' trace (a panorama has finished
// loading).
void traceMemoryFigures();
