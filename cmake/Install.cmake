# What `cmake --install` puts on a machine, in three components that become the
# Debian packages: the programs with their desktop integration, the shared
# library, and what building against the library needs.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(LX730_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING "udev rules folder, under the prefix")
set(dist ${PROJECT_SOURCE_DIR}/dist)
set(app_id org.lx730.Console)

# Programs
set(programs lx730_tool)
if(NOT WIN32)
  list(APPEND programs lx730-keysim)
endif()
if(LX730_BUILD_GUI)
  list(APPEND programs lx730-console)
endif()
install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT console)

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

# Access to real keys, desktop integration, manuals
install(FILES ${PROJECT_SOURCE_DIR}/udev/69-lx730.rules
  DESTINATION ${LX730_UDEV_RULES_DIR} COMPONENT console)
install(FILES ${dist}/bash-completion/lx730
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT console)

find_program(LX730_GZIP gzip REQUIRED)
foreach(page lx730 lx730-keysim lx730-console)
  set(manual ${PROJECT_BINARY_DIR}/man/${page}.1)
  configure_file(${dist}/man/${page}.1 ${manual} @ONLY)
  execute_process(COMMAND ${LX730_GZIP} -9nkf ${manual} COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT console)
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
