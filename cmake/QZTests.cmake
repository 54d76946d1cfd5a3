include(GoogleTest)
# qz_add_tests(<dir> LIBS <libs...>): every test_*.cpp in <dir> becomes one
# GoogleTest executable registered with CTest.
function(qz_add_tests dir)
  if(NOT QZ_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${dir}/test_*.cpp)
  file(GLOB _support CONFIGURE_DEPENDS ${dir}/support/*.cpp)
  foreach(_src ${_tests})
    get_filename_component(_name ${_src} NAME_WE)
    get_filename_component(_parent ${dir} NAME)
    get_filename_component(_grand ${dir} DIRECTORY)
    get_filename_component(_grand ${_grand} NAME)
    set(_target ${_grand}_${_name})
    add_executable(${_target} ${_src} ${_support})
    set_target_properties(${_target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_include_directories(${_target} PRIVATE ${QZ_INCLUDE_DIR} ${dir} ${dir}/support)
    target_link_libraries(${_target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${_target} PRIVATE
      QZ_TESTDATA_DIR="${QZ_TESTDATA_DIR}"
      QZ_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
      QZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${_target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()

# A library whose sources are not written yet still needs one translation unit.
function(qz_nonempty_sources var)
  if(NOT ${var})
    set(_stub ${CMAKE_CURRENT_BINARY_DIR}/empty_unit.cpp)
    file(WRITE ${_stub} "// empty translation unit\n")
    set(${var} ${_stub} PARENT_SCOPE)
  endif()
endfunction()
