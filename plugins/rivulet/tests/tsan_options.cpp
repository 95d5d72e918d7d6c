// Thread sanitizer defaults of the driver tests. Qt is not instrumented: its
// allocations and copies handed between its own threads (the network access
// manager's HTTP thread, posted events) are synchronised by locks the
// sanitizer cannot see, so calls from uninstrumented modules are not checked.
// Our own code still is.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}
#endif
