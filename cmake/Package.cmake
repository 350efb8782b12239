# The Debian package "zelmosms" (CPack, scripts/package.sh): the console as a Linux program.
#   /usr/lib/zelmosms/        the program directory: zelmo-console, the support and plug-in
#                             libraries of this build, the GPRS connect helper, the program icon
#                             and the manual
#   /usr/bin/zelmo-console    a link to the console
#   /usr/share/...            the man page, the desktop entry, the icon, the AppStream metadata,
#                             the polkit actions of the re-run with rights, copyright, changelog
#   /etc/zelmosms/root        names the installed data root /var/lib/zelmosms (a conffile)
# The gateway's own services (smsgwnt, the MMSC service) and the simulators are not shipped.
# postinst creates the group "zelmosms" and the data root (2775, group zelmosms).
set(ZELMO_INSTALL_DIR lib/zelmosms)
set(ZELMO_CONSOLE_PATH /usr/${ZELMO_INSTALL_DIR}/zelmo-console)  # exec.path of the polkit actions
set(ZELMO_APP_ID com.zelmo.console)
set(pkg_src ${CMAKE_SOURCE_DIR}/packaging)
set(pkg_out ${CMAKE_BINARY_DIR}/package)

# Every shared library the product builds (tests, benchmarks and the simulators' folders left
# out), so that a library added later (the MMSC library) ships without a change here.
function(zelmo_product_libraries dir out)
    set(found)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${sub})
        if(NOT rel MATCHES "^(tests|bench|tools|fuzz)(/|$)")
            zelmo_product_libraries(${sub} sub_found)
            list(APPEND found ${sub_found})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
zelmo_product_libraries(${CMAKE_SOURCE_DIR} ZELMO_PRODUCT_LIBRARIES)

install(TARGETS zelmo-console RUNTIME DESTINATION ${ZELMO_INSTALL_DIR})
# The connect helper pppd runs for the GPRS test of a modem, found beside the console.
install(TARGETS zelmo-gprs-connect RUNTIME DESTINATION ${ZELMO_INSTALL_DIR})
install(TARGETS ${ZELMO_PRODUCT_LIBRARIES} LIBRARY DESTINATION ${ZELMO_INSTALL_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/app/zelmosms.svg DESTINATION ${ZELMO_INSTALL_DIR})
if(TARGET manual)
    install(FILES ${ZELMO_MANUAL_PDF} DESTINATION ${ZELMO_INSTALL_DIR})
    add_custom_command(OUTPUT ${pkg_out}/zelmo-console.1.gz
                       COMMAND gzip -9nc ${ZELMO_MAN_PAGE} > ${pkg_out}/zelmo-console.1.gz
                       DEPENDS ${ZELMO_MAN_PAGE})
    add_custom_target(package_man_page ALL DEPENDS ${pkg_out}/zelmo-console.1.gz)
    install(FILES ${pkg_out}/zelmo-console.1.gz DESTINATION share/man/man1)
endif()

file(MAKE_DIRECTORY ${pkg_out})
file(CREATE_LINK ../${ZELMO_INSTALL_DIR}/zelmo-console ${pkg_out}/zelmo-console SYMBOLIC)
install(FILES ${pkg_out}/zelmo-console DESTINATION bin)

configure_file(${pkg_src}/${ZELMO_APP_ID}.policy.in ${pkg_out}/${ZELMO_APP_ID}.policy @ONLY)
file(WRITE ${pkg_out}/root "/var/lib/zelmosms\n")
file(WRITE ${pkg_out}/changelog
     "zelmosms (${PROJECT_VERSION}) stable; urgency=medium\n\n"
     "  * The Configuration console of the Zelmo SMS/MMS Gateway, ${PROJECT_VERSION}.\n\n"
     " -- Zelmo SMS/MMS Gateway <console@zelmo.example>  Tue, 02 Jul 2013 00:00:00 +0000\n")
add_custom_command(OUTPUT ${pkg_out}/changelog.gz
                   COMMAND gzip -9nc ${pkg_out}/changelog > ${pkg_out}/changelog.gz
                   DEPENDS ${pkg_out}/changelog)
add_custom_target(package_changelog ALL DEPENDS ${pkg_out}/changelog.gz)

install(FILES ${pkg_src}/${ZELMO_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/app/zelmosms.svg DESTINATION share/icons/hicolor/scalable/apps
        RENAME ${ZELMO_APP_ID}.svg)
install(FILES ${pkg_src}/${ZELMO_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${pkg_out}/${ZELMO_APP_ID}.policy DESTINATION share/polkit-1/actions)
install(FILES ${pkg_src}/copyright ${pkg_out}/changelog.gz DESTINATION share/doc/zelmosms)
install(FILES ${pkg_src}/lintian-overrides DESTINATION share/lintian/overrides RENAME zelmosms)
install(FILES ${pkg_out}/root DESTINATION /etc/zelmosms)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelmosms)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zelmo SMS/MMS Gateway <console@zelmo.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configuration console of the Zelmo SMS/MMS Gateway")
# The long description, lines of at most 80 (CPack puts the summary above it).
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The desktop program with which an operator sets up, tests and watches the\n"
    "Zelmo SMS/MMS Gateway: SMSC connections over SMPP, UCP/EMI, CIMD2 and HTTP\n"
    "and GSM modems, the web interface and SMPP server, user accounts,\n"
    "received-message commands, the gateway's services, live status, message\n"
    "viewers and e-mail alerts.\n"
    ".\n"
    "The gateway's services themselves come in their own packages.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${ZELMO_PROGRAM_DIR})
# Loaded or started at run time, so dpkg-shlibdeps cannot see them: Qt's platform plug-ins, the
# desktop's opener (Help, the viewers), pkexec (the re-run with rights), adduser (postinst).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, xdg-utils, pkexec, adduser")
# The GPRS test of the MMS settings: pppd dials a modem, NetworkManager's nmcli brings up the
# host's mobile broadband connections; without them the test reports a dial-up error.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ppp, network-manager")
# The operator database behind "Lookup Operator Settings"; without it the button is hidden.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mobile-broadband-provider-info")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${pkg_src}/postinst ${pkg_src}/postrm ${pkg_src}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
