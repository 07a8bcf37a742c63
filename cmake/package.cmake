# SPDX-License-Identifier: MIT
# The Debian package: "cpack -G DEB" in the build tree makes hexmoor_<version>_<arch>.deb of what
# "cmake --install" installs (the command line, the window, the TAB module, the manual, the man
# page and the bash completion) below /usr. Its Depends come from the libraries the programs and
# the module link, as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hexmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "hexmoor developers <hexmoor@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert OS road networks (Highways Network, NGD Transport) into a routable layer")
set(CPACK_PACKAGE_DESCRIPTION
    "hexmoor converts the OS MasterMap Highways Network product (gzip-compressed GML) or OS NGD
Transport (GeoPackage or CSV tables) into one routable polyline layer, highways, with the turn
restrictions in turns.txt (MIF, SHP, TAB, GML2 or GeoPackage), or loads the network into
PostgreSQL for pgRouting. It runs from the command line (hexmoor) or from a desktop window
(hexmoor-gui).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # hexmoor_1.13_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
