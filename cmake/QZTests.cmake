include(GoogleTest)

# Headers nearly every test file includes. They are precompiled once (in
# qz_test_pch) and every test executable reuses that header, so GoogleTest is
# parsed once per build instead of once per test file.
set(QZ_TEST_PCH_HEADERS
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
  <fstream> <functional> <map> <memory> <sstream> <string> <vector>)

# Definitions every test executable gets; the PCH owner gets the same ones so
# the precompiled header is valid for all of them.
set(QZ_TEST_DEFINITIONS
  QZ_TESTDATA_DIR="${QZ_TESTDATA_DIR}"
  QZ_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
  QZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# ccache caches compiles that use a precompiled header only with these
# sloppiness settings; without them it would simply run the compiler.
if(CCACHE_PROGRAM)
  set(QZ_TEST_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${CCACHE_PROGRAM})
endif()

# Test code is compiled without optimisation: under the sanitizers -O2 makes
# a test file take about three times as long to compile, and the code under
# test (the libraries and programs) keeps the build type's optimisation.
set(QZ_TEST_COMPILE_OPTIONS -O0 CACHE STRING "Extra compile options of the test executables")
# The undefined-behaviour checks cost test files more than half their compile
# time; they stay on in the libraries and programs under test, which is where
# the reports matter. Likewise the address checks on the test code's own loads
# and stores (at -O0 every local is one): a seventh of the tests' compile time.
# Test code keeps its stack redzones, so a library call that runs past a
# test's buffer is still reported.
set(QZ_TEST_SANITIZE_OPTIONS "")
if(QZ_SANITIZE AND NOT QZ_FUZZ)
  set(QZ_TEST_SANITIZE_OPTIONS -fno-sanitize=undefined,float-cast-overflow
      --param=asan-instrument-reads=0 --param=asan-instrument-writes=0)
endif()

# Test files are compiled in batches (unity builds): a test file's own code
# is small next to the headers and GoogleTest templates it instantiates, so
# a batch costs little more than one file. Each test file keeps its code in a
# namespace named after the file so batches cannot mix file-local names.
# A folder is one batch: the GoogleTest and matcher templates a batch
# instantiates are most of its cost, and a second batch pays for them again.
option(QZ_UNITY_TESTS "Compile the test files of a folder in batches" ON)
set(QZ_UNITY_TEST_BATCH 0 CACHE STRING "Test files per batch (0: a folder's files in one batch)")

# A test's class derives from a fixture of the file's anonymous namespace;
# gcc warns of that in every file a batch includes, though each file is as
# self-contained as when compiled alone.
set(QZ_TEST_WARNING_OPTIONS "")
if(QZ_UNITY_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(QZ_TEST_WARNING_OPTIONS -Wno-subobject-linkage)
endif()

# CTest's time-outs. A shard of window or program tests on a busy two-core
# machine (CI may share one) takes several times what it takes alone; the
# time-out is only there to end a hung run.
set(QZ_TEST_TIMEOUT 900 CACHE STRING "CTest time-out of a test executable, seconds")
set(QZ_SHARD_TIMEOUT 2400 CACHE STRING "CTest time-out of one shard of a slow test folder, seconds")

function(qz_test_target_common target)
  # Test executables and the PCH owner must agree on position-independence
  # flags (an executable gets -fPIE, a library -fPIC) for the PCH to be used.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE ${QZ_TEST_DEFINITIONS})
  target_compile_options(${target} PRIVATE ${QZ_TEST_COMPILE_OPTIONS} ${QZ_TEST_SANITIZE_OPTIONS}
    ${QZ_TEST_WARNING_OPTIONS})
  if(QZ_TEST_LAUNCHER)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${QZ_TEST_LAUNCHER}")
  endif()
endfunction()

if(QZ_BUILD_TESTS AND NOT TARGET qz_test_pch)
  set(_pch_unit ${CMAKE_BINARY_DIR}/qz_test_pch.cpp)
  file(WRITE ${_pch_unit} "// owner of the tests' precompiled header\n")
  add_library(qz_test_pch OBJECT ${_pch_unit})
  qz_test_target_common(qz_test_pch)
  target_precompile_headers(qz_test_pch PRIVATE ${QZ_TEST_PCH_HEADERS})
endif()

# Test files that include one of these headers replace a library function
# with a scripted one, or the allocator with one that fails on demand (the
# executable's definition takes the place of the shared library's), so each
# of them gets an executable of its own.
set(QZ_TEST_OWN_EXECUTABLE_HEADERS open_test_driver.hpp failing_alloc.hpp)

# qz_add_tests(<dir> LIBS <libs...> [DEPENDS <targets...>] [SHARDS n]
#              [MORE_DIRS <dirs...> NAME <name>]): every test_*.cpp
# in <dir> becomes part of one GoogleTest executable per folder, named after
# the folder's parent (sonarcore_tests, simrad3_tests, ...); the support/*.cpp
# files of <dir> are compiled once for it. MORE_DIRS adds the tests of other
# folders to the same executable, which is then named <name>_tests. CTest still lists every test by
# its own name, so a failure names its test, and tests run in parallel as
# separate processes. DEPENDS: targets that must be built before the tests
# run (programs the tests start).
function(qz_add_tests dir)
  if(NOT QZ_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SHARDS;NAME" "LIBS;DEPENDS;MORE_DIRS" ${ARGN})
  set(_dirs ${dir} ${ARG_MORE_DIRS})
  set(_tests)
  set(_support)
  foreach(_d ${_dirs})
    file(GLOB _found CONFIGURE_DEPENDS ${_d}/test_*.cpp)
    list(APPEND _tests ${_found})
    file(GLOB _found CONFIGURE_DEPENDS ${_d}/support/*.cpp)
    list(APPEND _support ${_found})
  endforeach()
  if(NOT _tests)
    return()
  endif()
  if(ARG_NAME)
    set(_grand ${ARG_NAME})
  else()
    get_filename_component(_grand ${dir} DIRECTORY)
    get_filename_component(_grand ${_grand} NAME)
  endif()

  set(_shared)
  set(_own)
  foreach(_src ${_tests})
    set(_alone FALSE)
    foreach(_header ${QZ_TEST_OWN_EXECUTABLE_HEADERS})
      file(STRINGS ${_src} _hit REGEX "#include [\"<]([^\">]*/)?${_header}[\">]")
      if(_hit)
        set(_alone TRUE)
      endif()
    endforeach()
    if(_alone)
      list(APPEND _own ${_src})
    else()
      list(APPEND _shared ${_src})
    endif()
  endforeach()

  set(_support_objects)
  if(_support)
    add_library(${_grand}_test_support OBJECT ${_support})
    qz_test_target_setup(${_grand}_test_support "${_dirs}" "${ARG_LIBS}")
    set(_support_objects $<TARGET_OBJECTS:${_grand}_test_support>)
  endif()

  set(_targets)
  if(_shared)
    add_executable(${_grand}_tests ${_shared} ${_support_objects})
    list(APPEND _targets ${_grand}_tests)
  endif()
  foreach(_src ${_own})
    get_filename_component(_name ${_src} NAME_WE)
    add_executable(${_grand}_${_name} ${_src} ${_support_objects})
    list(APPEND _targets ${_grand}_${_name})
  endforeach()
  foreach(_target ${_targets})
    qz_test_target_setup(${_target} "${_dirs}" "${ARG_LIBS}")
    set_target_properties(${_target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${_target} PRIVATE GTest::gtest_main)
    if(ARG_DEPENDS)
      qz_test_uses_programs(${_target} ${ARG_DEPENDS})
    endif()
    # One CTest test per executable: a process per test case spent more time
    # starting sanitized processes than running the cases.
    if(ARG_SHARDS AND _target STREQUAL "${_grand}_tests")
      # A folder of slow cases (windows under Xvfb, programs started per
      # case) is split into GoogleTest shards, so CTest runs them side by
      # side, started first, instead of one long process holding up the end
      # of the run.
      math(EXPR _last "${ARG_SHARDS} - 1")
      foreach(_i RANGE ${_last})
        add_test(NAME ${_target}_${_i} COMMAND ${_target})
        set_tests_properties(${_target}_${_i} PROPERTIES TIMEOUT ${QZ_SHARD_TIMEOUT}
          ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${_i}" COST 1000)
      endforeach()
    else()
      add_test(NAME ${_target} COMMAND ${_target})
      set_tests_properties(${_target} PROPERTIES TIMEOUT ${QZ_TEST_TIMEOUT})
    endif()
  endforeach()
endfunction()

# The test executable target starts the programs given, so they are built
# before it is linked. A link-step dependency, not add_dependencies: that
# would hold back compiling the test files until every program is linked,
# leaving a core idle at the end of a two-core build.
function(qz_test_uses_programs target)
  foreach(_program ${ARGN})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${_program}>)
  endforeach()
endfunction()

# Compile settings shared by a folder's test executables and its support objects
# (dirs: the test folders the executable is built from).
function(qz_test_target_setup target dirs libs)
  target_include_directories(${target} PRIVATE ${QZ_INCLUDE_DIR})
  foreach(_d ${dirs})
    target_include_directories(${target} PRIVATE ${_d} ${_d}/support)
  endforeach()
  target_link_libraries(${target} PRIVATE ${libs})
  qz_test_target_common(${target})
  target_precompile_headers(${target} REUSE_FROM qz_test_pch)
  if(QZ_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QZ_UNITY_TEST_BATCH})
  endif()
endfunction()

# A library whose sources are not written yet still needs one translation unit.
function(qz_nonempty_sources var)
  if(NOT ${var})
    set(_stub ${CMAKE_CURRENT_BINARY_DIR}/empty_unit.cpp)
    file(WRITE ${_stub} "// empty translation unit\n")
    set(${var} ${_stub} PARENT_SCOPE)
  endif()
endfunction()
