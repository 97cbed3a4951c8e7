# What `cmake --install` puts on a Linux system, and the Debian package CPack makes of it
# (`make package`). Only the launcher is installed: the development server, `vantor`,
# `tovrel-invoke`, the tests and the benches have no install rules and stay out.
include(GNUInstallDirs)

set(TOVREL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/launcher/packaging)
set(TOVREL_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
set(TOVREL_PACKAGE_CONTACT "Pendrix <tovrel@pendrix.example>")

# Directories made by the install get 0755 whatever the umask, as a Debian package needs.
set(TOVREL_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${TOVREL_DIRECTORY_PERMISSIONS})

install(TARGETS tovrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The desktop finds the launcher through its entry, named after the application identifier, and
# the entry's icon through the hicolor theme.
install(FILES ${TOVREL_PACKAGING_DIR}/${TOVREL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(icon IN ITEMS "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${PROJECT_SOURCE_DIR}/launcher/icons/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${TOVREL_APP_ID}.png)
endforeach()

configure_file(${TOVREL_PACKAGING_DIR}/${TOVREL_APP_ID}.metainfo.xml.in
               ${TOVREL_PACKAGING_OUT}/${TOVREL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${TOVREL_PACKAGING_OUT}/${TOVREL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The copyright file carries the embedded font's licence as it travels with the font: its first
# line is the font's notice, the rest the licence text, here set in the file format's indented
# form (a blank line becomes " .").
set(font_licence_file ${PROJECT_SOURCE_DIR}/src/fonts/OFL-Silkscreen.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${font_licence_file})
file(READ ${font_licence_file} font_licence)
string(REGEX MATCH "^Copyright ([^\n]*)\n(.*)$" matched "${font_licence}")
if(NOT matched)
  message(FATAL_ERROR "${font_licence_file} does not start with its copyright line")
endif()
set(TOVREL_FONT_COPYRIGHT "${CMAKE_MATCH_1}")
set(font_licence "${CMAKE_MATCH_2}")
string(REGEX REPLACE "[ \t]+\n" "\n" font_licence "${font_licence}")
string(STRIP "${font_licence}" font_licence)
string(REGEX REPLACE "\n\n+" "\n\n" font_licence "${font_licence}")
string(REPLACE "\n\n" "\n.\n" font_licence "${font_licence}")
string(REPLACE "\n" "\n " font_licence "${font_licence}")
set(TOVREL_FONT_LICENSE " ${font_licence}")
configure_file(${TOVREL_PACKAGING_DIR}/copyright.in ${TOVREL_PACKAGING_OUT}/copyright @ONLY)

# Debian wants its changelog compressed to the maximum and without a time stamp (gzip -9n).
find_program(TOVREL_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${TOVREL_PACKAGING_OUT}/changelog.gz
  COMMAND ${TOVREL_GZIP} -9nc ${TOVREL_PACKAGING_DIR}/changelog > ${TOVREL_PACKAGING_OUT}/changelog.gz
  DEPENDS ${TOVREL_PACKAGING_DIR}/changelog
  VERBATIM)
add_custom_target(tovrel_package_changelog ALL DEPENDS ${TOVREL_PACKAGING_OUT}/changelog.gz)

install(FILES ${TOVREL_PACKAGING_OUT}/copyright ${TOVREL_PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tovrel)
install(FILES ${TOVREL_PACKAGING_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tovrel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovrel)
set(CPACK_PACKAGE_VENDOR Pendrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TOVREL_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop game launcher and store client")
# Debian shows the description as it is written: lines kept under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Tovrel signs you in to a game server, shows its catalog and your library,"
       "downloads and installs the games you own and starts them. It shows which"
       "of your friends are online and lets you join the game they play;"
       "developers upload builds, set prices and manage accounts from the same"
       "window.")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${TOVREL_DIRECTORY_PERMISSIONS})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": Debian keeps that section for games themselves, installed in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The desktop's proxy configuration script is run by libproxy's script runner, which nothing the
# binary links pulls in; without it a script's every answer is a direct connection.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libproxy1-plugin-webkit")
include(CPack)
