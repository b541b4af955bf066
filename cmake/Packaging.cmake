# What `cmake --install` lays out beside the programs, and the Debian package built from it with
# `cpack -G DEB`. The programs' own install() rules live with their targets; the demo kit program's
# is here, since only the package ships it.
set(_pkg ${PROJECT_SOURCE_DIR}/packaging)
set(_gen ${CMAKE_BINARY_DIR}/packaging)
set(_doc ${CMAKE_INSTALL_DATADIR}/doc/corvane-upgrade)

# Debian wants manual pages and the changelog gzip-compressed, without a timestamp in the gzip
# header (so that the package is reproducible). They are made when CMake configures, and made
# again whenever a source changes.
find_program(CORVANE_GZIP gzip REQUIRED)
function(corvane_gzip_configured source output)
  configure_file(${source} ${_gen}/${output} @ONLY)
  execute_process(COMMAND ${CORVANE_GZIP} -9nf ${_gen}/${output} COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

set(_manuals corvane-upgrade corvane-upgrade-cli corvane-pager-sim corvane-demo-kit)
set(_manual_files)
foreach(_page IN LISTS _manuals)
  corvane_gzip_configured(${_pkg}/man/${_page}.1 man/${_page}.1)
  list(APPEND _manual_files ${_gen}/man/${_page}.1.gz)
endforeach()
install(FILES ${_manual_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

corvane_gzip_configured(${_pkg}/debian/changelog.in changelog)
install(FILES ${_gen}/changelog.gz ${_pkg}/debian/copyright DESTINATION ${_doc})
# Nothing is installed into a kit folder: the kit's files are the technician's, and a folder the
# package owned would be left behind, with a warning, when the package goes. The note on where
# the kit goes is documentation.
install(FILES ${_pkg}/Samples-README.txt DESTINATION ${_doc} RENAME README.kit)

install(FILES ${_pkg}/corvane-upgrade.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg}/corvane-upgrade.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# udev reads lib/udev/rules.d below the package's /usr prefix; other prefixes copy it to
# /etc/udev/rules.d by hand (see the manual).
install(FILES ${_pkg}/70-corvane-upgrade.rules DESTINATION lib/udev/rules.d)
# "Trying it without a pager" needs a kit that is not a pager's.
install(TARGETS corvane-demo-kit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# udev reads the rule again, and applies it to cradles already plugged in, when the package comes
# and when it goes.
set(MAINTSCRIPT postinst)
set(MAINTSCRIPT_ACTIONS configure)
configure_file(${_pkg}/debian/reload-udev-rules.in ${_gen}/debian/postinst @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                WORLD_EXECUTE)
set(MAINTSCRIPT postrm)
set(MAINTSCRIPT_ACTIONS "remove|purge")
configure_file(${_pkg}/debian/reload-udev-rules.in ${_gen}/debian/postrm @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                WORLD_EXECUTE)

set(CPACK_PACKAGE_NAME corvane-upgrade)
set(CPACK_PACKAGE_VENDOR Brennix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Corvane pager upgrade tool: window program, command-line runner, simulator")
# Debian's extended description: lines of at most 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Upgrades the firmware and codeplug of a Corvane voice pager in its CP210x\n"
    "programming cradle. Includes the window program, a command-line runner for\n"
    "benches and scripts, a pager simulator with a demo kit for trying it without\n"
    "a pager, and a udev rule that gives the logged-in user the cradle and keeps\n"
    "ModemManager away from it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvane upgrade tool maintainers <corvane-upgrade@brennix.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_gen}/debian/postinst ${_gen}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
