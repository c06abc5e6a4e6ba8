# Warnings for every target of ours; -Werror when asked (CI asks).
function(lx730_warnings target)
  if(MSVC)
    # /utf-8: the sources, with their Chinese test texts, are UTF-8.
    target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8)
    set(werror /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion)
    # GCC 12 at -O3 warns falsely that std::string concatenation copies
    # overlapping memory (GCC bug 105329); the package build uses -O3.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
    set(werror -Werror)
  endif()
  if(LX730_WERROR)
    target_compile_options(${target} PRIVATE ${werror})
  endif()
endfunction()
