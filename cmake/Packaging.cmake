# Installers for systems without debian/ (cpack): archives of the install
# components. Debian packages are built from debian/ by dpkg-buildpackage.
set(CPACK_PACKAGE_NAME lx730)
set(CPACK_PACKAGE_VENDOR "LX730 console developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Console, tools and library for LX730 USB hardware keys")
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
