# lx730_translations_test(NAME TS_FILE [CONTEXT context] OPTIONS lupdate-options...
#                         SOURCES files...):
# a test failing while TS_FILE lacks a translation of a text in SOURCES, keeps
# one of a text they no longer have, or (CONTEXT) files a text under another
# context (cmake/CheckTranslations.cmake).
function(lx730_translations_test name ts_file)
  if(NOT LX730_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "CONTEXT" "OPTIONS;SOURCES" ${ARGN})
  set(context_definition)
  if(ARG_CONTEXT)
    set(context_definition -DCONTEXT=${ARG_CONTEXT})
  endif()
  # lupdate resolves includes as the compiler does: each library's own folder.
  file(GLOB include_folders LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/src/*/include)
  set(include_options)
  foreach(folder ${PROJECT_SOURCE_DIR}/include ${include_folders})
    list(APPEND include_options -I ${folder})
  endforeach()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DLUPDATE=$<TARGET_FILE:Qt6::lupdate> -DTS_FILE=${ts_file}
            "-DOPTIONS=${ARG_OPTIONS};${include_options}"
            "-DSOURCES=${ARG_SOURCES}"
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name} ${context_definition}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckTranslations.cmake)
endfunction()
