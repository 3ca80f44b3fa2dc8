# `cpack -G DEB` in a build folder: a Debian package of what `cmake --install` installs, under /usr,
# with its binaries stripped (the debugging symbols are dropped). Its dependencies are the packages
# of the shared libraries the binaries link (dpkg-shlibdeps); libvindra.so and libwmvcore.so are
# our own and travel in the package, in /usr/lib/velmo.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmo)
set(CPACK_PACKAGE_VENDOR "Corvina")
set(CPACK_PACKAGE_CONTACT "${VELMO_SUPPORT_MAIL}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvina <${VELMO_SUPPORT_MAIL}>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${VELMO_MAKER_SITE}")
set(CPACK_PACKAGE_VERSION "${VELMO_PACKAGE_VERSION}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${VELMO_PACKAGE_VERSION}")
# The revision of the changelog's entry (data/debian/changelog.in).
string(REGEX REPLACE "^.*-" "" CPACK_DEBIAN_PACKAGE_RELEASE "${VELMO_DEBIAN_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# The control file's Description: the summary, then the long text, which CPack indents (an empty
# line becomes Debian's " ." paragraph break).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch MP3 encoder for WAV, AIFF, FLAC, WMA and other audio files")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Velmo collects audio files in a job list and encodes them into MP3 files
with LAME. The encoder settings (constant or variable bit rate, bit rates,
channel mode, quality, destination folder) are chosen for the selected jobs;
a run encodes the jobs on several threads while the window shows the
progress of each job and of the whole run.

Sources are WAV, AIFF, FLAC and every other format libsndfile reads, and
Windows Media Audio, decoded over FFmpeg. Each MP3 carries its source's
tags. Files and folders come from the file dialog, the folder tree, a drop
on the window or the command line, which can also run a whole batch
unattended.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps looks for libwmvcore.so, which libvindra.so links, among the staged files.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/bin")
# The window's icon is an SVG file, which Qt reads through the plugins of libqt6svg6; no binary
# links them, so dpkg-shlibdeps cannot name them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, hicolor-icon-theme")
include(CPack)
