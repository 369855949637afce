# The Debian packages (scripts/package), one per component, sharing the project's version:
#   vortand  the service: vortand, its systemd template unit, an example settings file and the README;
#   vortan   the window: its executable with ERP.INI beside it as a link to /etc/vortan/ERP.INI, a command on
#            the PATH, a desktop entry, its icons, AppStream metainfo and the README.
set(VORTAN_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VORTAN_WINDOW_PACKAGING_DIR ${VORTAN_PACKAGING_DIR}/window)
set(VORTAN_WINDOW_ID invalid.vortan.Vortan)

install(TARGETS vortand RUNTIME DESTINATION bin COMPONENT vortand)
# Where Debian 12 keeps the units of its packages.
install(FILES ${VORTAN_PACKAGING_DIR}/vortand@.service DESTINATION /lib/systemd/system COMPONENT vortand)
# It holds no password; the README installs each copy with mode 0600.
install(FILES ${VORTAN_PACKAGING_DIR}/example.ini DESTINATION /etc/vortan COMPONENT vortand)

# Debian wants the changelogs and the manual pages compressed to the maximum and without a time stamp, so that
# two builds give the same package.
find_program(VORTAN_GZIP gzip REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/window)
foreach(file changelog vortand.8 window/changelog window/vortan.1)
    execute_process(COMMAND ${VORTAN_GZIP} -9 -n -c ${VORTAN_PACKAGING_DIR}/${file}
        OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/${file}.gz COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VORTAN_PACKAGING_DIR}/${file})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${VORTAN_PACKAGING_DIR}/copyright
    ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/vortand COMPONENT vortand)
install(FILES ${CMAKE_BINARY_DIR}/packaging/vortand.8.gz DESTINATION share/man/man8 COMPONENT vortand)

# The window reads the ERP.INI beside its executable (its folder as /proc/self/exe names it, whichever link
# started it), so the executable goes where Debian wants a program's private files, with the ERP.INI there a link
# to the file an administrator keeps in /etc; the command on the PATH leads to it.
install(TARGETS vortan RUNTIME DESTINATION lib/vortan COMPONENT vortan)
# Debian wants a link within a top-level folder relative, and one across them absolute.
file(CREATE_LINK ../lib/vortan/vortan ${CMAKE_BINARY_DIR}/packaging/window/vortan SYMBOLIC)
file(CREATE_LINK /etc/vortan/ERP.INI ${CMAKE_BINARY_DIR}/packaging/window/ERP.INI SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/window/vortan DESTINATION bin COMPONENT vortan)
install(FILES ${CMAKE_BINARY_DIR}/packaging/window/ERP.INI DESTINATION lib/vortan COMPONENT vortan)
install(FILES ${VORTAN_WINDOW_PACKAGING_DIR}/${VORTAN_WINDOW_ID}.desktop DESTINATION share/applications
    COMPONENT vortan)
install(FILES ${VORTAN_WINDOW_PACKAGING_DIR}/${VORTAN_WINDOW_ID}.metainfo.xml DESTINATION share/metainfo
    COMPONENT vortan)
# The sizes the window carries for its title bar.
foreach(size 16 32 48)
    install(FILES ${PROJECT_SOURCE_DIR}/src/shell/resources/vortan-${size}.png
        DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME vortan.png COMPONENT vortan)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${VORTAN_PACKAGING_DIR}/copyright
    ${CMAKE_BINARY_DIR}/packaging/window/changelog.gz DESTINATION share/doc/vortan COMPONENT vortan)
install(FILES ${CMAKE_BINARY_DIR}/packaging/window/vortan.1.gz DESTINATION share/man/man1 COMPONENT vortan)

# cpack installs into its staging folder what is built already; scripts/package builds vortand and vortan alone.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL vortand vortan)
set(CPACK_PACKAGE_NAME vortan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vortan developers <dev@vortan.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Each description below starts with its package's own summary line; CPack would put a shared one before both.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
# The libraries each program links, as dpkg-shlibdeps finds them in the binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

set(CPACK_DEBIAN_VORTAND_PACKAGE_NAME vortand)
set(CPACK_DEBIAN_VORTAND_DESCRIPTION "restaurant table monitor for an ERP's MySQL database
vortand keeps the tables of a restaurant in step with its orders: every
few seconds it reads every table of the ERP's MySQL or MariaDB database with
the counts of its order items on the ERP's working date, works out the status
letter each table must carry and writes the changes back.

It runs as a systemd service, one instance per restaurant database:
vortand@NAME reads /etc/vortan/NAME.ini.")
set(CPACK_DEBIAN_VORTAND_PACKAGE_CONTROL_EXTRA
    ${VORTAN_PACKAGING_DIR}/conffiles ${VORTAN_PACKAGING_DIR}/postinst ${VORTAN_PACKAGING_DIR}/prerm
    ${VORTAN_PACKAGING_DIR}/postrm)

set(CPACK_DEBIAN_VORTAN_PACKAGE_NAME vortan)
set(CPACK_DEBIAN_VORTAN_DESCRIPTION "restaurant table monitor for an ERP's MySQL database, in a window
Vortan keeps the tables of a restaurant in step with its orders: every few
seconds it reads every table of the ERP's MySQL or MariaDB database with the
counts of its order items on the ERP's working date, works out the status
letter each table must carry, writes the changes back and shows all tables in
a grid.

The desktop's menu starts it. Its settings, with the ERP's password, are in
/etc/vortan/ERP.INI, which only root and the members of the group vortan may
read and write.")
# The postinst makes the group with addgroup. Qt's own words (a field's right-click menu, the standard buttons) read
# in the user's language from Qt's translations, of the Qt the window is built with.
set(CPACK_DEBIAN_VORTAN_PACKAGE_DEPENDS "adduser, qt6-translations-l10n (>= ${Qt6_VERSION})")
# The fixed layout's captions fit in Liberation Sans where the classic Windows font is missing.
set(CPACK_DEBIAN_VORTAN_PACKAGE_RECOMMENDS fonts-liberation2)
set(CPACK_DEBIAN_VORTAN_PACKAGE_CONTROL_EXTRA ${VORTAN_WINDOW_PACKAGING_DIR}/postinst
    ${VORTAN_WINDOW_PACKAGING_DIR}/postrm)
include(CPack)
