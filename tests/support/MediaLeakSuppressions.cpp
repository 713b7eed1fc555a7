// Leak suppressions of the programs that drive the media framework only (kesu_test ... MEDIA), added to
// scripts/sanitizers/lsan.supp by the leak checker.
// GLib and the media framework are built without frame pointers, so the stack of memory they allocate ends at
// g_malloc, and the only name a suppression can match is GLib's. Two such leaks are theirs: GLib drops the
// first block of its quark table on purpose when the media framework's registrations grow it, and GObject
// keeps the notification queue of an object the playback bins bring back to life during their teardown.
// Recording whole stacks instead deadlocks inside the GL drivers' loading.
#if defined(__SANITIZE_ADDRESS__)
#define KESU_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESU_LEAK_CHECKED 1
#endif
#endif

#ifdef KESU_LEAK_CHECKED
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }
#endif
