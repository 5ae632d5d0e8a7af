# SPDX-FileCopyrightText: 2026 The Vantoria developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# What a Linux desktop expects of an installed program beyond its binaries: the desktop entry,
# the icons in the hicolor theme, the AppStream metainfo, and a Debian package of it all.
include(GNUInstallDirs)

set(VANTORIA_APP_ID com.example.Vantoria)
set(resources ${PROJECT_SOURCE_DIR}/resources)

install(FILES ${resources}/${VANTORIA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${resources}/${VANTORIA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${resources}/${VANTORIA_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The bitmap sizes are drawn from the SVG at build time, so the two never disagree.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(iconPngs)
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/${VANTORIA_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${resources}/${VANTORIA_APP_ID}.svg
    DEPENDS ${resources}/${VANTORIA_APP_ID}.svg)
  list(APPEND iconPngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(vantoria_icons ALL DEPENDS ${iconPngs})

# What Debian asks of every package's documentation: the manual pages and the changelog
# compressed with gzip -9n (no name or time inside, so the bytes are the same on every build),
# and the copyright in the machine-readable format. Both programs' pages are written by hand in
# resources/man; the completion script is bash's.
find_program(GZIP gzip REQUIRED)
set(docFiles)
foreach(page vantoria.1 vantoria-cli.1)
  set(gz ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${GZIP} -9n -c ${resources}/man/${page} > ${gz}
    DEPENDS ${resources}/man/${page})
  list(APPEND docFiles ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
set(changelogGz ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelogGz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
  COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/CHANGELOG > ${changelogGz}
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG)
list(APPEND docFiles ${changelogGz})
add_custom_target(vantoria_docs ALL DEPENDS ${docFiles})
install(FILES ${changelogGz} ${resources}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantoria)
install(FILES ${resources}/vantoria-cli.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME vantoria-cli)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantoria)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vantoria developers")
set(CPACK_PACKAGE_CONTACT "Vantoria developers <vantoria@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mark photographs with text, a logo, hidden text and copyright")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vantoria marks photographs: a visible text, a logo, a text hidden in
the pixels' lowest bits, a robust code that survives sharing, and the EXIF
copyright and rights, with a live preview and a series mode for many files at
once. vantoria-cli runs the same rules without a window.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.example.com/vantoria")
# The libraries the binaries link are found by dpkg-shlibdeps; Qt's platform plugins are loaded
# at run time, so the X11 one is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The codecs' libraries are opened on first use, so dpkg-shlibdeps does not see them: each is
# named as its package's shlibs file names it.
foreach(soname IN LISTS VANTORIA_LAZY_SONAMES)
  execute_process(COMMAND dpkg-query -S "${${soname}_FILE}" OUTPUT_VARIABLE owner
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT owner MATCHES "^([^:]+(:[a-z0-9]+)?):")
    message(FATAL_ERROR "no package holds ${${soname}_FILE}")
  endif()
  set(package "${CMAKE_MATCH_1}")
  string(REGEX REPLACE ":.*" "" dependency "${package}")
  execute_process(COMMAND dpkg-query --control-show "${package}" shlibs OUTPUT_VARIABLE shlibs
                  ERROR_QUIET)
  string(REGEX MATCH "^(.+)\\.so\\.(.+)$" _ "${${soname}}")
  if(shlibs MATCHES "(^|\n)${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ([^\n]+)")
    set(dependency "${CMAKE_MATCH_2}")
  endif()
  string(FIND "${CPACK_DEBIAN_PACKAGE_DEPENDS}" "${dependency}" named)
  if(named EQUAL -1)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${dependency}")
  endif()
endforeach()
message(STATUS "Package dependencies besides the linked libraries: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n")
include(CPack)
