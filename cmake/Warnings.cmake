# Warnings for every target of ours; -Werror when asked (CI asks).
function(lx730_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(LX730_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
