# The Debian package of the viewer (tools/package runs cpack -G DEB): the
# program, its desktop entry, icon, manual and the files Debian asks of
# every package. The module's library and headers stay out of it; they are
# for developers, through cmake --install.
install(FILES desktop/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/bivhist-viewer COMPONENT viewer)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/desktop/changelog
    > ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DEPENDS desktop/changelog
  COMMENT "gzip: changelog")
add_custom_target(changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/bivhist-viewer COMPONENT viewer)

set(CPACK_PACKAGE_NAME bivhist-viewer)
set(CPACK_PACKAGE_VENDOR "the bivhist developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "bivhist maintainers <maintainers@users.noreply.c-seed-b373c055.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "scatter plot of two image channels, painted to mark pixels")
set(CPACK_PACKAGE_DESCRIPTION
  "bivhist-viewer plots two channels of an image against each other, one point\n\
per pixel, and marks in the image the pixels of the points painted over with\n\
a brush. It opens TIFF (8 to 64-bit, integer and floating, multi-page\n\
stacks and GeoTIFF band stacks), PNG, JPEG, BMP, GIF and PNM images, saves\n\
the marks as a TIFF mask and exports per-class statistics and the plot.\n\
It is meant for multi-channel images: fluorescence microscopy stacks,\n\
satellite and aerial band stacks, slide photographs.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SET_DESTDIR OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL viewer)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME bivhist-viewer)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
