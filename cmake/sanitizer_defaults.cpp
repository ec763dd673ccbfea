// Sanitizer settings built into every program of a sanitizer build, so that the tests, the tool
// and the fuzz targets behave the same however they are started (ctest, by hand, a script).
// Settings given in ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS or TSAN_OPTIONS still override these.

extern "C" {

// No allocation of more than 256 MiB: nothing the tests read needs that much, so a length or
// count from a file that reaches an allocation unchecked ends the test with a report instead of
// passing by luck on a machine with memory to spare. Leaks are reported at exit and fail it.
const char* __asan_default_options() {
  return "max_allocation_size_mb=256:detect_leaks=1:check_initialization_order=1:"
         "strict_init_order=1";
}

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

// The ThreadSanitizer build: the first data race ends the test that meets it.
const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1"; }

// The tool's error stream must hold nothing but its own messages, even when a suppression below
// was used.
const char* __lsan_default_options() { return "print_suppressions=0"; }

// Leaks inside system libraries that the tool only calls, never ours: D-Bus keeps a connection
// buffer of Qt's platform integration until exit.
const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
}
