// The media framework and GLib are built without frame pointers, so the fast unwinder stops a leak's
// allocation stack at g_malloc. This program's allocations are recorded with the full unwinder, so that a
// leak report shows which library made it and the sanitizer suppressions can name that library.
#if defined(__SANITIZE_ADDRESS__)
#define KESU_FULL_LEAK_STACKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESU_FULL_LEAK_STACKS 1
#endif
#endif

#ifdef KESU_FULL_LEAK_STACKS
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif
