# The sanitizer build compiles the leak suppressions of cmake/lsan.supp into
# every program and library it links (the sanitizer asks the program for its
# default suppressions at exit), so that `mr`, `mrcfg` and the test programs
# report only leaks of our own, however they are started.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/lsan.supp)
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/lsan.supp mr_lsan_lines REGEX "^leak:[^\"\\\\]+$")
set(mr_lsan_list "")
foreach(line ${mr_lsan_lines})
  string(APPEND mr_lsan_list "           \"${line}\\n\"\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/sanitizer/LsanSuppressions.cpp CONTENT
"// Made by cmake/LsanSuppressions.cmake from cmake/lsan.supp.
extern \"C\" __attribute__((visibility(\"default\"), used)) const char* __lsan_default_suppressions()
{
    return \"\"
@mr_lsan_list@           \"\";
}
" @ONLY)
add_library(mrlsan OBJECT ${CMAKE_BINARY_DIR}/sanitizer/LsanSuppressions.cpp)
link_libraries(mrlsan)
