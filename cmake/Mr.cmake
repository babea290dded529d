# Small helpers shared by the folders' build files.

# mr_module_library(NAME DIR [LIBS...]): a static library of every .cpp in DIR.
# New source files are picked up at the next build without editing this file.
function(mr_module_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${name} STATIC ${srcs} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# The order of the whole-program runs: a fixed seed, so a failure found in CI
# is repeated with `test_x --gtest_shuffle --gtest_random_seed=<seed>`.
set(MR_WHOLE_SEED 2718 CACHE STRING "gtest random seed of the whole-program test runs")
# Programs that do not pass whole yet (tests that lean on what another left):
# each of their tests still runs in a process of its own. None at present.
set(MR_WHOLE_PENDING)

# mr_test_suite(NAME DIR [LIBS...]): one GoogleTest program of every .cpp in
# DIR, registered with CTest twice: the whole program as one process in a
# shuffled order (test NAME, label "whole": no test may lean on what another
# left behind, as the game restarts its modules at every level), and each
# test in a process of its own (label "each"). Tests always run headless, in
# a temporary folder of their own (tests/TestEnvironment.cpp).
function(mr_test_suite name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/TestEnvironment.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${MR_GAME_DIR}")
  target_compile_definitions(${name} PRIVATE MR_GAME_DIR="${MR_GAME_DIR}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "MR_PLATFORM=headless" LABELS each
    DISCOVERY_TIMEOUT 60)
  if(NOT name IN_LIST MR_WHOLE_PENDING)
    add_test(NAME ${name}
      COMMAND ${name} --gtest_shuffle --gtest_random_seed=${MR_WHOLE_SEED}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    # Started first: the longest entries of a parallel run.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "MR_PLATFORM=headless" LABELS whole COST 10000)
  endif()
endfunction()

# mr_driver_library(NAME [OUTPUT_DIRECTORY DIR] SOURCES...): the driver library
# NAME.so in DIR (default ${MR_DRIVER_DIR}). Every symbol is hidden except the
# entries marked DRIVER_EXPORT, and the library binds its own symbols to
# itself (-Bsymbolic), since every driver exports the same names.
function(mr_driver_library name)
  cmake_parse_arguments(arg "" "OUTPUT_DIRECTORY" "" ${ARGN})
  if(NOT arg_OUTPUT_DIRECTORY)
    set(arg_OUTPUT_DIRECTORY ${MR_DRIVER_DIR})
  endif()
  add_library(${name} MODULE ${arg_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "${MR_GAME_DIR}")
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
  target_link_libraries(${name} PRIVATE mrdrvcommon mrplatform)
endfunction()
