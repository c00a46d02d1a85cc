# Installation of the program and its manual page, and the Debian package
# that `cpack -G DEB` builds from the build folder.
include(GNUInstallDirs)

install(TARGETS vexil RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian ships manual pages compressed; -n leaves the name and time out of
# the gzip header, so the same page always gives the same bytes.
set(VEXIL_MAN_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/docs/vexil.1)
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
    set(vexil_man_gz ${CMAKE_CURRENT_BINARY_DIR}/vexil.1.gz)
    add_custom_command(
        OUTPUT ${vexil_man_gz}
        COMMAND ${GZIP_PROGRAM} -9 -n -c ${VEXIL_MAN_PAGE} > ${vexil_man_gz}
        DEPENDS ${VEXIL_MAN_PAGE}
        COMMENT "Compressing the manual page"
        VERBATIM)
    add_custom_target(vexil_man ALL DEPENDS ${vexil_man_gz})
    install(FILES ${vexil_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    install(FILES ${VEXIL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The Debian package. Its dependencies are found by dpkg-shlibdeps from the
# libraries the binary links against.
set(CPACK_GENERATOR DEB)
# Values reach CPackConfig.cmake as written (the description holds backslashes).
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME vexil)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vexil maintainers")
set(CPACK_PACKAGE_CONTACT "vexil maintainers <maintainers@users.noreply.c-seed-33410bff.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "find files by a DOS pattern, with a live status line")
# The summary is the first line of the package's description; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "vexil takes one DOS-style pattern such as C:\\DOCS\\*.TXT, walks that
directory and every directory below it, and lists every entry whose name
matches in fixed columns: name, size and flags or a directory mark, date,
time and directory. The directory being searched is shown on a one-line
status display, any key stops the search, and the number of entries listed
is shown at the end. Long Linux names are matched as 8.3 names.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "vexil maintainers <maintainers@users.noreply.c-seed-33410bff.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

find_program(DPKG_PROGRAM dpkg)
if(DPKG_PROGRAM)
    execute_process(COMMAND ${DPKG_PROGRAM} --print-architecture
                    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

include(CPack)
