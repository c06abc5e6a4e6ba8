# What `cmake --install` puts on a machine, in components named after the Debian
# packages that debian/*.install fill from them: the shared library, what building
# against it needs, the udev rule, the tool, the console and the key emulator.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# udev reads rules from its own folder only (/lib/udev/rules.d on Debian 12), which
# its pkg-config file names; other prefixes keep the rule under the prefix.
set(udev_rules_default lib/udev/rules.d)
if(NOT WIN32 AND CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_get_variable(udev_dir udev udevdir)
    if(udev_dir)
      set(udev_rules_default "${udev_dir}/rules.d")
    endif()
  endif()
endif()
set(LX730_UDEV_RULES_DIR "${udev_rules_default}" CACHE STRING
    "udev rules folder: absolute, or relative to the prefix")
# The manual pages name the rule's installed path.
cmake_path(ABSOLUTE_PATH LX730_UDEV_RULES_DIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
           OUTPUT_VARIABLE LX730_UDEV_RULES_PATH)
set(dist ${PROJECT_SOURCE_DIR}/dist)
set(LX730_HOMEPAGE "https://lx730.example/" CACHE STRING "Project home page (ends with /)")
set(LX730_BUG_URL "https://lx730.example/issues" CACHE STRING "Where bugs are reported")
set(app_id org.lx730.Console)

# Programs
install(TARGETS lx730_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
if(NOT WIN32)
  install(TARGETS lx730-keysim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT keysim)
endif()
if(LX730_BUILD_GUI)
  install(TARGETS lx730-console RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT console)
endif()

# Shared library, its header and how to find it
install(TARGETS lx730 EXPORT lx730Targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/lx730/lx730.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/lx730 COMPONENT development)

configure_file(${PROJECT_SOURCE_DIR}/cmake/lx730.pc.in ${PROJECT_BINARY_DIR}/lx730.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lx730.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/lx730)
install(EXPORT lx730Targets NAMESPACE lx730:: DESTINATION ${config_dir} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/lx730Config.cmake.in
  ${PROJECT_BINARY_DIR}/lx730Config.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/lx730ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/lx730Config.cmake ${PROJECT_BINARY_DIR}/lx730ConfigVersion.cmake
  DESTINATION ${config_dir} COMPONENT development)

if(WIN32)
  return()
endif()

# Access to real keys, desktop integration, manuals (compressed by the packaging)
install(FILES ${PROJECT_SOURCE_DIR}/udev/69-lx730.rules
  DESTINATION ${LX730_UDEV_RULES_DIR} COMPONENT common)
configure_file(${dist}/org.lx730.KeyAccess.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/org.lx730.KeyAccess.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/org.lx730.KeyAccess.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT common)
install(FILES ${dist}/bash-completion/lx730
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tool)

set(manual_pages lx730 lx730-keysim lx730-console)
set(manual_components tool keysim console)
foreach(page component IN ZIP_LISTS manual_pages manual_components)
  if(page STREQUAL "lx730-console" AND NOT LX730_BUILD_GUI)
    continue()
  endif()
  set(manual ${PROJECT_BINARY_DIR}/man/${page}.1)
  configure_file(${dist}/man/${page}.1 ${manual} @ONLY)
  install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()

if(LX730_BUILD_GUI)
  install(FILES ${dist}/${app_id}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT console)
  configure_file(${dist}/${app_id}.metainfo.xml.in ${PROJECT_BINARY_DIR}/${app_id}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${app_id}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT console)
  install(FILES ${dist}/${app_id}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT console)
  # The PNG sizes are drawn from the SVG by scripts/render-icons.sh.
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${dist}/icons/${app_id}-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME ${app_id}.png COMPONENT console)
  endforeach()
endif()
