# Reads each package's sources.txt, the lists of which directories make
# which C++ library, so that this build compiles exactly what the core's
# build.rs compiles: core/sources.txt for the core, and
# tools/cargo-quillmark/sources.txt for the tools. Each list's paths are
# relative to its package.

get_filename_component(QUILLMARK_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(QUILLMARK_CORE_DIR ${QUILLMARK_ROOT}/core)
set(QUILLMARK_TOOLS_DIR ${QUILLMARK_ROOT}/tools/cargo-quillmark)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUILLMARK_CORE_DIR}/sources.txt
                                                               ${QUILLMARK_TOOLS_DIR}/sources.txt)

# Sets OUT to every *.cpp directly in the directories that the lists name
# for LIBRARY (`core` or `tool`), or, for `optimised`, to the files that the
# core's list names.
function(quillmark_sources library out)
  if(library STREQUAL "tool")
    set(package ${QUILLMARK_TOOLS_DIR})
  else()
    set(package ${QUILLMARK_CORE_DIR})
  endif()
  file(STRINGS ${package}/sources.txt lines)
  set(found)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX MATCH "^([^ \t]+)[ \t]+([^ \t]+)$" matched "${line}")
    if(NOT matched)
      message(FATAL_ERROR "${package}/sources.txt: cannot read the line `${line}`")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL library)
      continue()
    elseif(library STREQUAL "optimised")
      list(APPEND found ${package}/${CMAKE_MATCH_2})
    else()
      file(GLOB sources CONFIGURE_DEPENDS ${package}/${CMAKE_MATCH_2}/*.cpp)
      list(APPEND found ${sources})
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "${package}/sources.txt lists no sources for `${library}`")
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Turns the containers' checks (core/src/syntax/checks.hpp) on for TARGET
# and everything that links it, when QUILLMARK_CHECKS is on. The core's
# build.rs never defines QM_CHECKS: what users compile carries no checks.
function(quillmark_checks target)
  if(QUILLMARK_CHECKS)
    target_compile_definitions(${target} PUBLIC QM_CHECKS=1)
  endif()
endfunction()

# Defines the targets quillmark_core (what the proc-macro links) and
# quillmark_tool (the lexer and the previewer, on top of the core), unless
# an enclosing build already has.
function(quillmark_add_libraries)
  if(TARGET quillmark_core)
    return()
  endif()
  quillmark_sources(core core_sources)
  add_library(quillmark_core STATIC ${core_sources})
  target_include_directories(quillmark_core PUBLIC ${QUILLMARK_CORE_DIR}/src)
  quillmark_checks(quillmark_core)
  quillmark_sources(tool tool_sources)
  add_library(quillmark_tool STATIC ${tool_sources})
  # The tools' headers by name, the lexer's as `lex/...`, as the tools'
  # build compiles them.
  target_include_directories(quillmark_tool PUBLIC ${QUILLMARK_TOOLS_DIR}/src
                                                   ${QUILLMARK_TOOLS_DIR})
  target_link_libraries(quillmark_tool PUBLIC quillmark_core)
endfunction()
