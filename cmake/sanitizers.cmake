# Builds with AddressSanitizer and UndefinedBehaviorSanitizer, with ThreadSanitizer, and the
# libFuzzer targets.
#
# MOTION_EXPORT_SANITIZERS: everything (libraries, tool, tests) is built with ASan and UBSan. Any
# report ends the process with a non-zero status, so a test that meets one fails. Tests that
# cannot work under ASan see the definition MOTION_EXPORT_SANITIZERS and say why they skip.
#
# MOTION_EXPORT_THREAD_SANITIZER: everything is built with TSan instead, for the tests of the
# text file, whose rows worker threads format (CMake preset "tsan" builds only those). A data race
# ends the test with a report and a non-zero status.
#
# MOTION_EXPORT_BUILD_FUZZERS: the fuzz/ targets, with the sanitizers and libFuzzer's coverage
# instrumentation on all of our code. Needs clang (Debian: clang, libclang-rt-14-dev).
#
# System libraries (DCMTK, Qt, the C++ runtime) are not instrumented: ASan still catches our
# code's faults on memory they hand us, but not their own out-of-bounds reads.

option(MOTION_EXPORT_SANITIZERS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(MOTION_EXPORT_BUILD_FUZZERS "Build the libFuzzer targets (clang; implies the sanitizers)"
       OFF)
option(MOTION_EXPORT_THREAD_SANITIZER "Build with ThreadSanitizer" OFF)

if(MOTION_EXPORT_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MOTION_EXPORT_BUILD_FUZZERS needs clang (libFuzzer), not "
                        "${CMAKE_CXX_COMPILER_ID}: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(MOTION_EXPORT_SANITIZERS ON CACHE BOOL "" FORCE)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(MOTION_EXPORT_SANITIZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "MOTION_EXPORT_SANITIZERS needs GCC or clang")
  endif()
  # No recovery: the first UBSan report aborts like an ASan one instead of printing and going on.
  set(sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_compile_options(${sanitizer_flags})
  add_link_options(${sanitizer_flags})
  add_compile_definitions(MOTION_EXPORT_SANITIZERS)
  # The sanitizers' settings, linked into every target defined after this point.
  add_library(sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp)
  link_libraries(sanitizer_defaults)
endif()

if(MOTION_EXPORT_THREAD_SANITIZER)
  if(MOTION_EXPORT_SANITIZERS)
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer: build them in "
                        "separate folders (CMake presets asan and tsan)")
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "MOTION_EXPORT_THREAD_SANITIZER needs GCC or clang")
  endif()
  set(thread_sanitizer_flags -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${thread_sanitizer_flags})
  add_link_options(${thread_sanitizer_flags})
  add_compile_definitions(MOTION_EXPORT_THREAD_SANITIZER)
  add_library(sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp)
  link_libraries(sanitizer_defaults)
endif()
