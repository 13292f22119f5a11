// Linked into every program of a sanitizer build, nowhere else.
//
// LeakSanitizer reports at exit, after Mesa has unloaded its driver, so the
// driver's own caches show up as leaks in "<unknown module>" that no
// suppression can name. Holding a reference to the driver keeps it mapped:
// its allocations are then attributed to swrast_dri and suppressed by
// tests/lsan.supp, while leaks of our own code are still reported.
#include <dlfcn.h>

namespace {

__attribute__((constructor)) void keepGlDriverMapped() {
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
}

}  // namespace
