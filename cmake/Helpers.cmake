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

# chroma_layer_includes(target dir...) exposes the headers of the given
# source directories (not of their subdirectories) to the target and to what
# links it, through a folder of links of the target's own in the build tree.
# Nothing else of the source tree is on a layer's include path, so a header
# of a layer the target does not link is not found: the compiler refuses an
# include against the layer order. (tests/lint checks the order as written.)
function(chroma_layer_includes target)
  set(view ${CMAKE_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${view})
  foreach(d IN LISTS ARGN)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.h)
    file(MAKE_DIRECTORY ${view}/${d})
    foreach(h IN LISTS headers)
      get_filename_component(n ${h} NAME)
      file(CREATE_LINK ${h} ${view}/${d}/${n} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} PUBLIC ${view})
endfunction()

# chroma_layer(target DIRS dir... [LINK lib...] [PRIVATE lib...]
# [EXCLUDE file...]) builds one static library from the .cpp files directly in
# the given directories (less the excluded ones, paths from the source root),
# with their headers as its public include view.
function(chroma_layer target)
  cmake_parse_arguments(L "" "" "DIRS;LINK;PRIVATE;EXCLUDE" ${ARGN})
  set(srcs)
  foreach(d IN LISTS L_DIRS)
    file(GLOB f CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${f})
  endforeach()
  foreach(x IN LISTS L_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/${x})
  endforeach()
  add_library(${target} STATIC ${srcs})
  chroma_layer_includes(${target} ${L_DIRS})
  target_compile_options(${target} PRIVATE ${CHROMA_WARNINGS})
  if(L_LINK)
    target_link_libraries(${target} PUBLIC ${L_LINK})
  endif()
  if(L_PRIVATE)
    target_link_libraries(${target} PRIVATE ${L_PRIVATE})
  endif()
endfunction()
