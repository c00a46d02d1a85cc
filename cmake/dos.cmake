# Toolchain for vexil.com, the program built for real-mode MS-DOS on a 386
# or later: clang compiles freestanding C++ to 16-bit code, GNU ld links it
# into a .COM file. Use: cmake -S . -B build-dos --toolchain cmake/dos.cmake
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
find_program(VEXIL_CLANGXX NAMES clang++-14 clang++ REQUIRED)
find_program(VEXIL_CLANG NAMES clang-14 clang REQUIRED)
find_program(VEXIL_LD NAMES ld.bfd ld REQUIRED)
set(CMAKE_CXX_COMPILER ${VEXIL_CLANGXX})
set(CMAKE_ASM_COMPILER ${VEXIL_CLANG})
# Nothing can be linked before the program's own start-up exists.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(VEXIL_HOST dos CACHE STRING "The host the program is built for" FORCE)
