# Reads sources.txt, the one list of which directories make which C++
# library, so that this build compiles exactly what build.rs compiles.

get_filename_component(QUILLMARK_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUILLMARK_ROOT}/sources.txt)

# Sets OUT to every *.cpp directly in the directories that sources.txt
# lists for LIBRARY (`core` or `tool`), or, for `optimised`, to the files it
# names.
function(quillmark_sources library out)
  file(STRINGS ${QUILLMARK_ROOT}/sources.txt lines)
  set(found)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX MATCH "^([^ \t]+)[ \t]+([^ \t]+)$" matched "${line}")
    if(NOT matched)
      message(FATAL_ERROR "sources.txt: cannot read the line `${line}`")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL library)
      continue()
    elseif(library STREQUAL "optimised")
      list(APPEND found ${QUILLMARK_ROOT}/${CMAKE_MATCH_2})
    else()
      file(GLOB sources CONFIGURE_DEPENDS ${QUILLMARK_ROOT}/${CMAKE_MATCH_2}/*.cpp)
      list(APPEND found ${sources})
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "sources.txt lists no sources for `${library}`")
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Turns the containers' checks (src/syntax/checks.hpp) on for TARGET and
# everything that links it, when QUILLMARK_CHECKS is on. build.rs never
# defines QM_CHECKS: what users compile carries no checks.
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
  target_include_directories(quillmark_core PUBLIC ${QUILLMARK_ROOT}/src)
  quillmark_checks(quillmark_core)
  quillmark_sources(tool tool_sources)
  add_library(quillmark_tool STATIC ${tool_sources})
  target_include_directories(quillmark_tool PUBLIC ${QUILLMARK_ROOT}/tools/quillmark-expand)
  target_link_libraries(quillmark_tool PUBLIC quillmark_core)
endfunction()
