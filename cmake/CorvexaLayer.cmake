# One static library per source folder. Sources are picked up from the folder,
# so adding a file needs no edit here. A folder without sources makes no target.
set(CORVEXA_WARNINGS -Wall -Wextra)

function(corvexa_layer target)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${target} PRIVATE ${CORVEXA_WARNINGS})
  foreach(dep IN LISTS L_DEPS)
    if(TARGET ${dep} OR dep MATCHES "::")
      target_link_libraries(${target} PUBLIC ${dep})
    endif()
  endforeach()
endfunction()
