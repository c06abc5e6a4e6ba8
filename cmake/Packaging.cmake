# Debian packages from the install components (cpack -G DEB): lx730 (programs
# and desktop integration), liblx730-0 (the shared library) and liblx730-dev.
# Library dependencies are computed by dpkg-shlibdeps, not listed here.
set(LX730_PACKAGE_MAINTAINER "LX730 console developers <maintainers@lx730.example>"
    CACHE STRING "Maintainer field of the Debian packages")

set(CPACK_PACKAGE_NAME lx730)
set(CPACK_PACKAGE_VENDOR "LX730 console developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${LX730_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Console for LX730 USB hardware keys")
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL console library development)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LX730_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_CONSOLE_PACKAGE_NAME lx730)
set(CPACK_DEBIAN_CONSOLE_PACKAGE_SECTION utils)
# Loaded at run time, so invisible to dpkg-shlibdeps: the X11/Wayland platform
# plugins and a font for the console's Chinese texts.
set(CPACK_DEBIAN_CONSOLE_PACKAGE_RECOMMENDS "qt6-qpa-plugins, fonts-arphic-uming | fonts-noto-cjk")
set(CPACK_COMPONENT_CONSOLE_DESCRIPTION "console and tools for LX730 USB hardware keys
The desktop console finds an LX730 key, logs in with its management password,
changes its passwords and identification code, edits its storage zones in hex,
writes its 3DES key, and prepares whole batches of keys alike from a production
profile. The lx730 command offers the same operations to scripts, and
lx730-keysim serves emulated keys so that everything can be tried without
hardware. A udev rule gives the logged-in user access to real keys.")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME liblx730-0)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# Only the library package holds a shared object, so only it gets a shlibs file.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
configure_file(${PROJECT_SOURCE_DIR}/dist/debian/liblx730-0.triggers
  ${PROJECT_BINARY_DIR}/debian/library/triggers COPYONLY)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/library/triggers)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "access library for LX730 USB hardware keys
A C library with one function per operation of the LX730 key: find keys,
log in, set passwords and the identification code, read and write the
storage zones, write the 3DES key and encrypt or decrypt with it. It reaches
real keys through hidraw and emulated keys on the virtual key bus.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME liblx730-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "access library for LX730 USB hardware keys - development files
The header lx730/lx730.h, the pkg-config file lx730.pc and the CMake package
lx730 (find_package(lx730) gives the target lx730::lx730) for building
programs against liblx730.")

# Every Debian package carries its copyright notice and a changelog.
if(NOT WIN32)
  set(changelog ${PROJECT_BINARY_DIR}/debian/changelog)
  string(TIMESTAMP release_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${PROJECT_SOURCE_DIR}/dist/debian/changelog.in ${changelog} @ONLY)
  execute_process(COMMAND ${LX730_GZIP} -9nkf ${changelog} COMMAND_ERROR_IS_FATAL ANY)
  foreach(component console library development)
    string(TOUPPER ${component} upper)
    set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright ${changelog}.gz
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endforeach()
endif()

include(CPack)
