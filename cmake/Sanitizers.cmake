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
