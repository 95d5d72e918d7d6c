// Thread sanitizer defaults of the recorder controller's tests. Qt is not
// instrumented: the stream driver's network threads and posted events are
// synchronised by locks the sanitizer cannot see, so calls from
// uninstrumented modules are not checked. Our own code still is.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}
#endif
