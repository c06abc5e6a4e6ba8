# Warnings for every target of ours; -Werror when asked (CI asks).
function(lx730_warnings target)
  if(MSVC)
    # /utf-8: the sources, with their Chinese test texts, are UTF-8.
    target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8)
    set(werror /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion)
    set(werror -Werror)
  endif()
  if(LX730_WERROR)
    target_compile_options(${target} PRIVATE ${werror})
  endif()
endfunction()
