# VEXIL_SANITIZE builds every target (the program, its libraries and the
# tests) with sanitizers: ON (or "address") for AddressSanitizer with
# UndefinedBehaviorSanitizer, "thread" for ThreadSanitizer. Undefined
# behaviour aborts instead of printing and going on, so a test sees it.
set(VEXIL_SANITIZE OFF CACHE STRING "Sanitizers: OFF, ON (address and undefined) or thread")
if(VEXIL_SANITIZE STREQUAL "thread")
    set(vexil_sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(VEXIL_SANITIZE STREQUAL "address" OR VEXIL_SANITIZE)
    set(vexil_sanitize_flags -fsanitize=address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
endif()
if(vexil_sanitize_flags)
    add_compile_options(${vexil_sanitize_flags})
    add_link_options(${vexil_sanitize_flags})
endif()

# VEXIL_FUZZ builds the libFuzzer harnesses of tests/fuzz. Every target is
# then compiled with the fuzzer's coverage and the two sanitizers, so the
# program's own code that the harnesses reach is instrumented too.
option(VEXIL_FUZZ "Build the libFuzzer harnesses (clang only)" OFF)
if(VEXIL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VEXIL_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++-14)")
    endif()
    set(vexil_fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    add_compile_options(${vexil_fuzz_flags})
    add_link_options(-fsanitize=address,undefined)
endif()

# Whether the program runs under a sanitizer, which the code needs to know
# where the sanitizers' frames or stacks differ (VEXIL_SANITIZED, 0 or 1).
if(vexil_sanitize_flags OR VEXIL_FUZZ)
    set(vexil_sanitized ON)
    add_compile_definitions(VEXIL_SANITIZED=1)
else()
    set(vexil_sanitized OFF)
    add_compile_definitions(VEXIL_SANITIZED=0)
endif()
