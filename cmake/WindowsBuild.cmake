# vexil.exe: the program's own sources with the Windows platform, linked
# statically into one program for the Windows console, and the zip that
# `cpack -G ZIP` makes of it. Included by the top-level CMakeLists.txt under
# cmake/windows.cmake.
add_compile_definitions(VEXIL_HOST_WINDOWS VEXIL_VERSION="${PROJECT_VERSION}" WIN32_LEAN_AND_MEAN)
include_directories(${CMAKE_SOURCE_DIR})

file(GLOB core_sources CONFIGURE_DEPENDS app/*.cpp search/*.cpp)
file(GLOB windows_platform_sources CONFIGURE_DEPENDS platform/common/*.cpp platform/windows/*.cpp)

add_executable(vexil ${core_sources} ${windows_platform_sources})
# Functions in sections of their own, for the link to drop those never
# called. (Not the data: MinGW-w64's linker would put zeroed buffers of
# their own sections in .data, in the file, instead of .bss.)
target_compile_options(vexil PRIVATE -fno-exceptions -fno-rtti -ffunction-sections
                       ${vexil_product_warnings})
# main is declared by the language alone.
set_source_files_properties(app/main.cpp PROPERTIES COMPILE_OPTIONS -Wno-missing-declarations)
# The code the hosts share takes memrchr and localtime_r from the C library.
set_source_files_properties(platform/common/match83.cpp PROPERTIES COMPILE_OPTIONS
                            "-include;${CMAKE_SOURCE_DIR}/platform/windows/libc.h")
set_source_files_properties(platform/common/stamp.cpp PROPERTIES COMPILE_DEFINITIONS
                            _POSIX_THREAD_SAFE_FUNCTIONS)
# One file to copy: no runtime DLLs, no symbols. The main thread's stack is
# the walk's: reserved for the deepest directory text (committed as used).
target_link_options(vexil PRIVATE -static -s LINKER:--gc-sections LINKER:--stack,67108864)

if(BUILD_TESTING AND EXISTS ${CMAKE_SOURCE_DIR}/tests/windows/tools/CMakeLists.txt)
    add_subdirectory(tests/windows/tools)
endif()

# The zip for Windows users: the program, the licence and a short text.
install(TARGETS vexil RUNTIME DESTINATION .)
install(FILES LICENSE cmake/windows/README.txt DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vexil)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vexil-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
