# The Debian package of the installed program (cpack -G DEB in the build folder). Its library
# dependencies are read from the binaries by dpkg-shlibdeps; what the program loads at run time
# without linking it is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamsu-studio)
set(CPACK_PACKAGE_VENDOR Tamsu)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Make fashion-catalogue pictures with Tamsu's AI image service")
set(CPACK_PACKAGE_DESCRIPTION "The desktop application of Tamsu's AI image service: the studio in \
an embedded browser, a library of saved pictures, notifications and sending files to and from a phone.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(TAMSU_PACKAGE_MAINTAINER "Tamsu <support@tamsu.ai>" CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAMSU_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TAMSU_WEBSITE_ORIGIN}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libApp.so is the package's own private library; dpkg-shlibdeps finds it there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${TAMSU_INSTALL_LIBDIR}")
# Loaded at run time: the display's platform plugin, the cookie store's SQLite driver and the
# Secret Service client of the sign-in token's store.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite, libsecret-1-0")
# A Secret Service keeps the sign-in token, more image formats show in the library, the sound
# theme has the download sound, and the colour emoji font draws the number field's flag.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gnome-keyring, qt6-image-formats-plugins, sound-theme-freedesktop, fonts-noto-color-emoji")
include(CPack)
