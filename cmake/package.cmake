# The Debian package (scripts/package.sh runs cpack on a build of its own):
# everything the install rules put under /usr, the shared-library
# dependencies worked out by dpkg-shlibdeps, and the programs and plugins
# VESK loads at run time, which no linker sees.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VESK developers")
set(CPACK_PACKAGE_CONTACT "${VESK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue and player for your own video collection")
set(CPACK_PACKAGE_DESCRIPTION
  "VESK keeps a catalogue of the videos in your own folders: a refresh reads\n"
  "the .nfo files and pictures beside each video into an SQLite catalogue,\n"
  "and the titles show as a wall of covers to sort, search and filter. A\n"
  "detail page edits the .nfo files, a built-in player (libmpv) plays the\n"
  "videos and answers the media keys over MPRIS, and veskctl does the same\n"
  "work from the command line.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VESK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ffmpeg takes the preview frames; Qt's Wayland plugin lets the window run
# natively on a Wayland desktop (the X11 one comes with libqt6gui6).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
