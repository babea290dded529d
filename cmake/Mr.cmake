# Small helpers shared by the folders' build files.

# mr_module_library(NAME DIR [LIBS...]): a static library of every .cpp in DIR.
# New source files are picked up at the next build without editing this file.
function(mr_module_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${name} STATIC ${srcs} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# mr_test_suite(NAME DIR [LIBS...]): one GoogleTest program of every .cpp in
# DIR, each test registered with CTest. Tests always run headless, with the
# preference store in a temporary folder of their own.
function(mr_test_suite name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${MR_GAME_DIR}")
  target_compile_definitions(${name} PRIVATE MR_GAME_DIR="${MR_GAME_DIR}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "MR_PLATFORM=headless;MR_HOME=${CMAKE_CURRENT_BINARY_DIR}/home-${name}"
    DISCOVERY_TIMEOUT 60)
endfunction()
