// Linked into the test programs that make allocations fail on purpose (a
// limited address space, absurd sizes): under a sanitizer a failed
// allocation ends the program unless its allocator may return null, and the
// code under test relies on being told.
#if defined(__SANITIZE_ADDRESS__)
#define ORBISK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORBISK_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ORBISK_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORBISK_TEST_TSAN 1
#endif
#endif

#ifdef ORBISK_TEST_ASAN
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
#ifdef ORBISK_TEST_TSAN
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
#endif
