# Runs lupdate over SOURCES into a copy of TS_FILE and fails when the copy has
# a text without translation (new in the sources, or unfinished) or a text the
# sources no longer have; with CONTEXT, also when a text is filed under
# another context than that one.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
get_filename_component(name "${TS_FILE}" NAME)
set(copy "${WORK_DIR}/${name}")
file(COPY_FILE "${TS_FILE}" "${copy}")
execute_process(COMMAND "${LUPDATE}" ${OPTIONS} ${SOURCES} -ts "${copy}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${result}): ${output}")
endif()
file(READ "${copy}" ts)
string(REGEX MATCHALL "<source>[^<]*(<byte[^>]*>[^<]*)*</source>[ \n]*<translation type=\"(unfinished|vanished|obsolete)\""
       untranslated "${ts}")
list(LENGTH untranslated count)
if(count GREATER 0)
  string(REPLACE ";" "\n" untranslated "${untranslated}")
  message(FATAL_ERROR "${count} texts of ${name} are new, unfinished or gone from the sources "
                      "(cmake --build <build> --target update_translations, then translate):\n"
                      "${untranslated}")
endif()
if(DEFINED CONTEXT)
  string(REGEX MATCHALL "<name>[^<]*</name>" contexts "${ts}")
  list(REMOVE_DUPLICATES contexts)
  list(REMOVE_ITEM contexts "<name>${CONTEXT}</name>")
  if(contexts)
    message(FATAL_ERROR "${name} has texts outside the context ${CONTEXT}, where the program "
                        "looks them up: ${contexts}")
  endif()
endif()
message(STATUS "${name}: every text translated")
