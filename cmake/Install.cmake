# Installation of the program and its manual page, and the Debian package
# that `cpack -G DEB` builds from the build folder.
include(GNUInstallDirs)

install(TARGETS vexil RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page and the package's changelog take the version from
# project(): configured into the build folder, then compressed as Debian
# ships them (-n leaves the name and time out of the gzip header, so the same
# text always gives the same bytes).
configure_file(docs/vexil.1 ${CMAKE_CURRENT_BINARY_DIR}/vexil.1 @ONLY)
configure_file(cmake/debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(doc vexil.1 changelog)
    add_custom_command(
        OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${doc}.gz
        COMMAND ${GZIP_PROGRAM} -9 -n -f -k ${CMAKE_CURRENT_BINARY_DIR}/${doc}
        DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${doc}
        COMMENT "Compressing ${doc}"
        VERBATIM)
endforeach()
add_custom_target(vexil_docs ALL DEPENDS
    ${CMAKE_CURRENT_BINARY_DIR}/vexil.1.gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vexil.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence in the machine-readable form Debian reads, and the changelog.
install(FILES cmake/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The folder is the program's own: listed last in the install manifest, so
# that `xargs rm -d < install_manifest.txt` takes it away once it is empty.
install(CODE "list(APPEND CMAKE_INSTALL_MANIFEST_FILES
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")")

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
# Stripped by cmake/debian/strip.cmake, as Debian's own tools strip.
set(CPACK_VEXIL_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/strip.cmake)

find_program(DPKG_PROGRAM dpkg)
if(DPKG_PROGRAM)
    execute_process(COMMAND ${DPKG_PROGRAM} --print-architecture
                    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

include(CPack)
