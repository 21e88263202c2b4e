// The sanitizer settings of every program of the sanitizer build, so that a test program run by
// hand reports as under ./test. The environment (ASAN_OPTIONS, ...) can still add to them.

extern "C" {

const char* __asan_default_options() {
    return "detect_leaks=1:check_initialization_order=1:strict_init_order=1:"
           "detect_stack_use_after_return=1";
}

const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

// Leaks that system libraries make on purpose or that are theirs alone; see the file.
const char* __lsan_default_options() {
    return "suppressions=" QUORVANE_SANITIZER_DIR "/leaks.supp:print_suppressions=0";
}

}  // extern "C"
