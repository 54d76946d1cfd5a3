# The sanitizer build (the test build) compiles a library's sources a folder
# at a time: the files of a folder share most of their headers, and parsing
# and instrumenting those again for every file was a third of the library's
# compile time. Other builds compile file by file.
if(QZ_SANITIZE AND NOT QZ_FUZZ)
  set(_qz_unity_default ON)
else()
  set(_qz_unity_default OFF)
endif()
option(QZ_UNITY_LIBS "Compile the libraries' sources one batch per folder" ${_qz_unity_default})

# qz_unity_by_folder(<target> SOURCES <files...> [ALONE <files...>]): one
# batch per source folder. ALONE: files (relative to the current source
# folder) whose file-local names are also a neighbour's, compiled by
# themselves. Files with compile options of their own are compiled alone too.
function(qz_unity_by_folder target)
  if(NOT QZ_UNITY_LIBS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;ALONE" ${ARGN})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  foreach(_src ${ARG_SOURCES})
    get_filename_component(_src ${_src} ABSOLUTE)
    get_filename_component(_dir ${_src} DIRECTORY)
    file(RELATIVE_PATH _group ${CMAKE_CURRENT_SOURCE_DIR} ${_dir})
    string(MAKE_C_IDENTIFIER "${target}_${_group}" _group)
    set_source_files_properties(${_src} PROPERTIES UNITY_GROUP ${_group})
  endforeach()
  foreach(_src ${ARG_ALONE})
    get_filename_component(_src ${_src} ABSOLUTE)
    if(NOT EXISTS ${_src})
      message(WARNING "qz_unity_by_folder(${target}): no file ${_src}")
    endif()
    set_source_files_properties(${_src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# qz_library_pch(<target> [REUSE_FROM <other>]): in the batched build, the
# standard headers most sources include are parsed once for the target (or
# taken from <other>, whose compile options must be the same) instead of once
# per batch and per file compiled alone: parsing is most of an unoptimised
# compile. Other builds leave it out, so a missing include still shows there.
set(QZ_LIBRARY_PCH_HEADERS
  <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <memory> <string> <vector>)
function(qz_library_pch target)
  if(NOT QZ_UNITY_LIBS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "REUSE_FROM" "" ${ARGN})
  if(ARG_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE_FROM})
  else()
    target_precompile_headers(${target} PRIVATE ${QZ_LIBRARY_PCH_HEADERS})
  endif()
endfunction()
