# chroma_glob(VAR dir...) collects the .cpp files below the given directories.
function(chroma_glob out)
  set(files)
  foreach(d IN LISTS ARGN)
    file(GLOB_RECURSE f CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${d}/*.cpp")
    list(APPEND files ${f})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# chroma_test_dir(NAME dir LABEL label LIBS libs...) builds one GoogleTest
# program from every .cpp file in tests/<dir> (when there is any) and
# registers its cases with ctest under the label.
function(chroma_test_dir name)
  cmake_parse_arguments(T "" "DIR;LABEL" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${T_DIR}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${CHROMA_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE CHROMA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             CHROMA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES LABELS ${T_LABEL}
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
