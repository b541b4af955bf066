# What `cmake --install` lays out beside the programs, and the Debian package built from it with
# `cpack -G DEB`. The programs' own install() rules live with their targets.
set(_pkg ${PROJECT_SOURCE_DIR}/packaging)

# The Samples folder ships empty but for a note: the kit's files come with the kit.
install(FILES ${_pkg}/Samples-README.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/corvane-upgrade/Samples
        RENAME README.txt)
install(FILES ${_pkg}/corvane-upgrade.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg}/corvane-upgrade.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_pkg}/man/corvane-upgrade.1 ${_pkg}/man/corvane-upgrade-cli.1 ${_pkg}/man/corvane-pager-sim.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# udev reads lib/udev/rules.d below the package's /usr prefix; other prefixes copy it to
# /etc/udev/rules.d by hand (see the manual).
install(FILES ${_pkg}/70-corvane-upgrade.rules DESTINATION lib/udev/rules.d)

set(CPACK_PACKAGE_NAME corvane-upgrade)
set(CPACK_PACKAGE_VENDOR Brennix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Corvane pager upgrade tool: window program, command-line runner, simulator")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Upgrades the firmware and codeplug of a Corvane voice pager in its CP210x programming cradle.\n"
    "Includes the window program, a command-line runner for benches and scripts, a pager simulator,\n"
    "and a udev rule that gives the logged-in user the cradle and keeps ModemManager away from it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvane upgrade tool maintainers <corvane-upgrade@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_pkg}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
