# vexil.com: the program's own sources with the DOS platform, linked as one
# .COM segment. Included by the top-level CMakeLists.txt under cmake/dos.cmake.
enable_language(ASM)

# The version lives in project(), as for the Linux build.
add_compile_definitions(VEXIL_HOST_DOS VEXIL_VERSION="${PROJECT_VERSION}")
add_compile_options(-m16
    $<$<COMPILE_LANGUAGE:CXX>:-march=i386>
    $<$<COMPILE_LANGUAGE:CXX>:-ffreestanding>
    $<$<COMPILE_LANGUAGE:CXX>:-nostdinc++>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-pic>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-threadsafe-statics>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-asynchronous-unwind-tables>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-stack-protector>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-delete-null-pointer-checks>
    $<$<COMPILE_LANGUAGE:CXX>:-Os>)
include_directories(${CMAKE_SOURCE_DIR})

set(dos_script ${CMAKE_SOURCE_DIR}/platform/dos/com.ld)
set(CMAKE_CXX_LINK_EXECUTABLE
    "${VEXIL_LD} -m elf_i386 -T ${dos_script} -Map <TARGET>.map <OBJECTS> -o <TARGET>")

# Start-up and what the compiler may call: every .COM program needs them.
add_library(dos_runtime OBJECT platform/dos/start.S platform/dos/runtime.cpp)
# The memory routines must not be turned back into calls of themselves.
set_source_files_properties(platform/dos/runtime.cpp PROPERTIES COMPILE_OPTIONS -fno-builtin)

file(GLOB core_sources CONFIGURE_DEPENDS app/*.cpp search/*.cpp)
file(GLOB dos_platform_sources CONFIGURE_DEPENDS
    platform/common/*.cpp platform/dos/cmdline.cpp platform/dos/console.cpp
    platform/dos/dirsearch.cpp platform/dos/failure.cpp platform/dos/keyboard.cpp platform/dos/break.S)
# On DOS the usage stays on the screen (platform/dos/cmdline.cpp), and what
# only the hosts with long names and a C library share stays out.
list(REMOVE_ITEM dos_platform_sources ${CMAKE_SOURCE_DIR}/platform/common/help.cpp
     ${CMAKE_SOURCE_DIR}/platform/common/match83.cpp ${CMAKE_SOURCE_DIR}/platform/common/stamp.cpp
     ${CMAKE_SOURCE_DIR}/platform/common/screentext.cpp)

function(add_com_program target)
    add_executable(${target} ${ARGN} $<TARGET_OBJECTS:dos_runtime>)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${target} SUFFIX ""
                          LINK_DEPENDS ${dos_script})
endfunction()

add_com_program(vexil.com ${core_sources} ${dos_platform_sources})

if(BUILD_TESTING)
    # The same program, saying at its end how much of its stack it used.
    add_com_program(vexil-stack.com ${core_sources} ${dos_platform_sources})
    target_compile_definitions(vexil-stack.com PRIVATE VEXIL_STACK_REPORT)
    add_subdirectory(tests/dos/tools)
endif()
