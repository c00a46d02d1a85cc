# VEXIL_SANITIZE builds every target (the program, its libraries and the
# tests) with AddressSanitizer and UndefinedBehaviorSanitizer. Undefined
# behaviour aborts instead of printing and going on, so a test sees it.
option(VEXIL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VEXIL_SANITIZE)
    set(vexil_sanitize_flags -fsanitize=address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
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
