# Run by CPack on the files staged for the package: strips the program as
# Debian's own tools do, without the compiler's notes (.comment, .note).
file(GLOB_RECURSE staged_programs "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
foreach(program ${staged_programs})
    execute_process(COMMAND ${CPACK_VEXIL_STRIP} --remove-section=.comment --remove-section=.note
                            ${program}
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "strip ${program}: ${result}")
    endif()
endforeach()
message(STATUS "stripped: ${staged_programs}")
