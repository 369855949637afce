# The service's Debian package (scripts/package): vortand, its systemd template unit, an example settings file
# and the README. The window is not in it: it keeps its portable form, a folder with ERP.INI beside the
# executable.
set(VORTAN_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS vortand RUNTIME DESTINATION bin)
# Where Debian 12 keeps the units of its packages.
install(FILES ${VORTAN_PACKAGING_DIR}/vortand@.service DESTINATION /lib/systemd/system)
# It holds no password; the README installs each copy with mode 0600.
install(FILES ${VORTAN_PACKAGING_DIR}/example.ini DESTINATION /etc/vortan)

# Debian wants the changelog and the manual page compressed to the maximum and without a time stamp, so that
# two builds give the same package.
find_program(VORTAN_GZIP gzip REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
foreach(file changelog vortand.8)
    execute_process(COMMAND ${VORTAN_GZIP} -9 -n -c ${VORTAN_PACKAGING_DIR}/${file}
        OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/${file}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${VORTAN_PACKAGING_DIR}/changelog ${VORTAN_PACKAGING_DIR}/vortand.8)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${VORTAN_PACKAGING_DIR}/copyright
    ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/vortand)
install(FILES ${CMAKE_BINARY_DIR}/packaging/vortand.8.gz DESTINATION share/man/man8)

# cpack installs into its staging folder what is built already; scripts/package builds vortand alone.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vortand)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vortan developers <dev@vortan.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "restaurant table monitor for an ERP's MySQL database")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "vortand keeps the tables of a restaurant in step with its orders: every
few seconds it reads every table of the ERP's MySQL or MariaDB database with
the counts of its order items on the ERP's working date, works out the status
letter each table must carry and writes the changes back.

It runs as a systemd service, one instance per restaurant database:
vortand@NAME reads /etc/vortan/NAME.ini.")
# The libraries it links, as dpkg-shlibdeps finds them in the binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${VORTAN_PACKAGING_DIR}/conffiles ${VORTAN_PACKAGING_DIR}/postinst ${VORTAN_PACKAGING_DIR}/prerm
    ${VORTAN_PACKAGING_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
