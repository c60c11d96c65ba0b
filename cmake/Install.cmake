# Installing Perfora Mobile as a real program. `cmake --install` lays out
#   bin/                                      perfora, perfora-cli, perfora-machine, perfora-dnc
#   lib/systemd/system/, lib/sysusers.d/      the DNC server's service and its user
#   /etc/perfora/                             the DNC server's lines and formats
#   share/perfora/demo/, share/perfora/scripts/   the demo data folder and sample scripts
#   share/perfora/PerforaMobile.htm           the operator's guide, which Help shows
#   share/perfora/control-presets.ini         the machine-control presets (data, with sources)
#   share/applications/, share/mime/packages/ the desktop entry and the NC program type
#   share/icons/hicolor/                      the icon: the SVG and PNGs rendered from it
#   share/man/man1/                           man pages made from the programs' own --help
#   share/bash-completion/completions/        completion for perfora-cli
#   share/doc/perfora/                        the operator's README, the copyright file and the
#                                             changelog, compressed as policy asks; examples/:
#                                             a mosquitto configuration and an MTConnect
#                                             agent's Devices.xml
# and CPack makes the Debian package from the same layout (./dev/package).
include(GNUInstallDirs)

option(PERFORA_PACKAGE
       "Building a package: the man pages and the rendered icons must be made, under /usr" OFF)

set(PERFORA_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/perfora)
set(PERFORA_INSTALL_FULL_DATADIR ${CMAKE_INSTALL_FULL_DATADIR}/perfora)
set(packaging_source ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_binary ${CMAKE_BINARY_DIR}/packaging)

if(PERFORA_PACKAGE AND NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "A package installs under /usr: configure with -DCMAKE_INSTALL_PREFIX=/usr "
                        "(the man pages name the installed folders).")
endif()

# --- the programs and their data --------------------------------------------------------------
install(TARGETS perfora perfora-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET perfora-machine)
    install(TARGETS perfora-machine RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The demo's dnc.ini keeps its @DEMO_DIR@ marks: they stand for wherever an operator copies it
# (the README shows how). The data folder itself is never here: see product_info.h.
install(FILES ${PROJECT_SOURCE_DIR}/demo/dnc.ini DESTINATION ${PERFORA_INSTALL_DATADIR}/demo)
# The operator's guide, which the program puts into a data folder that has none, where Help
# looks for it; a program built here finds it in the build folder's share/perfora/.
install(FILES ${PROJECT_SOURCE_DIR}/docs/PerforaMobile.htm DESTINATION ${PERFORA_INSTALL_DATADIR})
configure_file(${PROJECT_SOURCE_DIR}/docs/PerforaMobile.htm
               ${CMAKE_BINARY_DIR}/share/perfora/PerforaMobile.htm COPYONLY)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/programs DESTINATION ${PERFORA_INSTALL_DATADIR}/demo)
# The presets, and the demo the first start copies for the built-in emulator: a program built
# here finds both in the build folder's share/perfora/, as the installed one beside /usr/bin.
install(FILES ${PROJECT_SOURCE_DIR}/presets/control-presets.ini
        DESTINATION ${PERFORA_INSTALL_DATADIR})
configure_file(${PROJECT_SOURCE_DIR}/presets/control-presets.ini
               ${CMAKE_BINARY_DIR}/share/perfora/control-presets.ini COPYONLY)
file(GLOB_RECURSE demo_files CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/demo
     ${PROJECT_SOURCE_DIR}/demo/dnc.ini ${PROJECT_SOURCE_DIR}/demo/programs/*)
foreach(demo_file ${demo_files})
    configure_file(${PROJECT_SOURCE_DIR}/demo/${demo_file}
                   ${CMAKE_BINARY_DIR}/share/perfora/demo/${demo_file} COPYONLY)
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/scripts/ DESTINATION ${PERFORA_INSTALL_DATADIR}/scripts
        FILES_MATCHING PATTERN "*.lua")

install(FILES ${packaging_source}/perfora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging_source}/perfora-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME perfora.xml)
install(FILES ${packaging_source}/icons/perfora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${packaging_source}/bash-completion/perfora-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# The developers' README stays in the source: /usr/share/doc holds the operator's.
install(FILES ${packaging_source}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The shop's broker and MTConnect agent, as the README sets them up for perfora-dnc.
install(DIRECTORY ${packaging_source}/mosquitto ${packaging_source}/mtconnect
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# --- the DNC server: the service, its user, its configuration --------------------------------
install(TARGETS perfora-dnc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_source}/server/perfora-dnc.service
        DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
install(FILES ${packaging_source}/server/perfora.sysusers
        DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d RENAME perfora.conf)
install(FILES ${packaging_source}/server/perfora-dnc.ini ${packaging_source}/server/dnc.ini
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/perfora)

# --- made at build time: man pages and icon sizes ----------------------------------------------
# The man pages are help2man's reading of the built programs' --help (plus the sections --help
# has no room for, in packaging/man/), so they cannot say anything the programs do not.
find_program(PERFORA_HELP2MAN help2man)
find_program(PERFORA_RSVG_CONVERT rsvg-convert)
find_program(PERFORA_GZIP gzip)
# The changelog and the operator's README, compressed as Debian's policy wants the files of
# /usr/share/doc (gzip -9n: no name or time inside, so a rebuild gives the same bytes).
if(PERFORA_GZIP)
    configure_file(${packaging_source}/changelog.in ${packaging_binary}/doc/changelog @ONLY)
    configure_file(${packaging_source}/README.operator ${packaging_binary}/doc/README COPYONLY)
    set(doc_files)
    foreach(doc changelog README)
        add_custom_command(OUTPUT ${packaging_binary}/doc/${doc}.gz
            COMMAND ${PERFORA_GZIP} -9nkf ${packaging_binary}/doc/${doc}
            DEPENDS ${packaging_binary}/doc/${doc}
            VERBATIM)
        list(APPEND doc_files ${packaging_binary}/doc/${doc}.gz)
    endforeach()
    add_custom_target(perfora_docs ALL DEPENDS ${doc_files})
    install(FILES ${doc_files} DESTINATION ${CMAKE_INSTALL_DOCDIR})
elseif(PERFORA_PACKAGE)
    message(FATAL_ERROR "Packaging needs gzip.")
endif()
set(missing_tools)
foreach(tool HELP2MAN RSVG_CONVERT GZIP)
    if(NOT PERFORA_${tool})
        string(TOLOWER ${tool} name)
        string(REPLACE "_" "-" name ${name})
        list(APPEND missing_tools ${name})
    endif()
endforeach()
if(missing_tools AND PERFORA_PACKAGE)
    message(FATAL_ERROR "Packaging needs ${missing_tools} (./dev/package installs them).")
elseif(missing_tools)
    message(STATUS "Without ${missing_tools}: the installation leaves out the man pages and the "
                   "PNG icons (the SVG icon is installed).")
else()
    set(extras)
    set(DEMO_DIR_MARK "@DEMO_DIR@")
    foreach(program perfora perfora-cli perfora-machine perfora-dnc)
        if(NOT TARGET ${program})
            continue()
        endif()
        configure_file(${packaging_source}/man/${program}.h2m.in
                       ${packaging_binary}/man/${program}.h2m @ONLY)
        # The server is a daemon: section 8.
        set(section 1)
        if(program STREQUAL "perfora-dnc")
            set(section 8)
        endif()
        set(page ${packaging_binary}/man/${program}.${section})
        # perfora, perfora-cli and perfora-dnc have their own --version; the emulator's is the
        # project's.
        set(version_option)
        if(program STREQUAL "perfora-machine")
            set(version_option --version-string=${PROJECT_VERSION})
        endif()
        # A sanitized build's programs must not fail the page over a leak report at exit.
        add_custom_command(OUTPUT ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                    ${PERFORA_HELP2MAN} --no-info --section=${section} ${version_option}
                    --include=${packaging_binary}/man/${program}.h2m --output=${page}
                    $<TARGET_FILE:${program}>
            COMMAND ${PERFORA_GZIP} -9nf ${page}
            DEPENDS ${program} ${packaging_binary}/man/${program}.h2m
            COMMENT "Writing the man page of ${program} from its --help"
            VERBATIM)
        list(APPEND extras ${page}.gz)
        install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    endforeach()

    foreach(size 16 22 24 32 48 64 128 256)
        set(png ${packaging_binary}/icons/${size}x${size}/perfora.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_binary}/icons/${size}x${size}
            COMMAND ${PERFORA_RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
                    ${packaging_source}/icons/perfora.svg
            DEPENDS ${packaging_source}/icons/perfora.svg
            VERBATIM)
        list(APPEND extras ${png})
        install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(perfora_install_extras ALL DEPENDS ${extras})
endif()

# --- tests of the installed pieces that need nothing but bash -----------------------------------
if(PERFORA_BUILD_TESTS)
    add_test(NAME bash_completion_offers_what_perfora_cli_takes
        COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/completion_test.sh
                ${packaging_source}/bash-completion/perfora-cli $<TARGET_FILE:perfora-cli>)
endif()

# --- the Debian package -------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME perfora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quillmark)
set(CPACK_PACKAGE_CONTACT "Quillmark <support@quillmark.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://www.quillmark.example/perfora)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DNC terminal for CNC machine tools")
set(CPACK_PACKAGE_DESCRIPTION
"Perfora Mobile is the program on the shop-floor tablet or PC at the other end
of a machine tool's RS-232 cable. It drip-feeds NC part programs to the
control line by line under XON/XOFF or CTS handshake, takes in the programs a
control punches out, moves Mazatrol programs with their block protocol, and
runs a Lua filter script per machine. Made for fingers: big buttons, a sliding
settings panel and an on-screen keyboard.

The package holds the window (perfora), the headless front end (perfora-cli),
a machine emulator on a pseudo-terminal (perfora-machine), a demo data folder
and sample scripts.

Serial ports: the devices /dev/ttyS* and /dev/ttyUSB* belong to the group
dialout. Add each operator to it (sudo adduser USER dialout) and log in again,
or Perfora Mobile cannot open the port.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Beside Debian's other serial terminals (minicom, cutecom, picocom).
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps, with the versions this build needs
# (Qt 6 base and SerialPort, QScintilla, Lua 5.4, the C++ runtime). What is loaded without being
# linked is named here: Qt's platform plugins and the editor's font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# adduser makes the server's user where systemd-sysusers is missing (deb-systemd-invoke and
# deb-systemd-helper, which stop and disable its service, are essential).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation, adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The server's user is made at configure; its configuration files are the shop's own.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${packaging_source}/server/deb/postinst;${packaging_source}/server/deb/prerm;${packaging_source}/server/deb/postrm;${packaging_source}/server/deb/conffiles")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
