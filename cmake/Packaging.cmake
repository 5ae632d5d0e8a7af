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
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vantoria marks photographs: a visible text, a logo, a text hidden
in the pixels' lowest bits and the EXIF copyright fields, with a live preview and a
series mode for many files at once. vantoria-cli runs the same rules without a window.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.example.com/vantoria")
# The libraries the binaries link are found by dpkg-shlibdeps; Qt's platform plugins are loaded
# at run time, so the X11 one is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n")
include(CPack)
