# `cpack -G DEB` in a build folder: a Debian package of what `cmake --install` installs, under /usr.
# Its dependencies are the packages of the shared libraries the binaries link (dpkg-shlibdeps);
# libvindra.so and libwmvcore.so are our own and travel in the package.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmo)
set(CPACK_PACKAGE_VENDOR "Corvina")
set(CPACK_PACKAGE_CONTACT "${VELMO_SUPPORT_MAIL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Batch MP3 encoder for WAV, AIFF, FLAC and other audio files")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_TWEAK}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps looks for libwmvcore.so, which libvindra.so links, among the staged files.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/bin")
# The window's icon is an SVG file, which Qt reads through the plugins of libqt6svg6; no binary
# links them, so dpkg-shlibdeps cannot name them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, hicolor-icon-theme")
include(CPack)
