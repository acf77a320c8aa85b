# One static library per layer. Sources are picked up from the layer's folders
# (DIRS, relative to the current folder; the folder itself by default), so
# adding a file needs no edit here. A layer without sources makes no target.
set(CORVEXA_WARNINGS -Wall -Wextra)

# The headers nearly every source reads; they make up most of its compile time.
set(CORVEXA_PCH_HEADERS <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdlib> <cstring>
    <filesystem> <functional> <map> <memory> <optional> <span> <string> <string_view>
    <utility> <vector> <fmt/format.h>)

# Compiles a target against a shared precompiled header: the first target to ask
# for one (BASE names it) builds it from HEADERS, the others reuse that one, so it
# is built once per kind of target. Targets must share their compile flags.
function(corvexa_pch target base)
  if(NOT CORVEXA_PCH)
    return()
  endif()
  if(target STREQUAL base)
    cmake_parse_arguments(P "" "" "HEADERS" ${ARGN})
    target_precompile_headers(${target} PRIVATE ${P_HEADERS})
  else()
    target_precompile_headers(${target} REUSE_FROM ${base})
  endif()
endfunction()

function(corvexa_layer target)
  cmake_parse_arguments(L "" "" "DIRS;DEPS" ${ARGN})
  if(NOT L_DIRS)
    set(L_DIRS .)
  endif()
  set(patterns)
  foreach(dir IN LISTS L_DIRS)
    list(APPEND patterns "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(NOT sources)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${target} PRIVATE ${CORVEXA_WARNINGS})
  if(target STREQUAL "cx_utl")
    corvexa_pch(${target} cx_utl HEADERS ${CORVEXA_PCH_HEADERS})
  else()
    corvexa_pch(${target} cx_utl)
  endif()
  foreach(dep IN LISTS L_DEPS)
    if(TARGET ${dep} OR dep MATCHES "::")
      target_link_libraries(${target} PUBLIC ${dep})
    endif()
  endforeach()
endfunction()
