# Warning flags for every target of the project.
add_library(recovery_warnings INTERFACE)
target_compile_options(recovery_warnings INTERFACE -Wall -Wextra)
if(RECOVERY_WERROR)
  target_compile_options(recovery_warnings INTERFACE -Werror)
endif()

# recovery_target_defaults(target): the settings every library and program shares.
function(recovery_target_defaults target)
  target_link_libraries(${target} PRIVATE recovery_warnings)
endfunction()
