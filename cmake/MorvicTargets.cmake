# morvic_library(NAME DIR [DEPS ...]): a library made of every .cpp in DIR (recursively);
# headers are included as "<dir name>/<file>.h" from the folder above DIR.
# A folder without sources yet is an interface library, so dependants still link.
function(morvic_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  # A library folder may hold a command-line tool of its own in tool/, built separately.
  list(FILTER sources EXCLUDE REGEX "^${dir}/tool/")
  get_filename_component(include_root ${dir} DIRECTORY)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${include_root})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_root})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# morvic_test(NAME DIR [DEPS ...] [LABELS ...] [GPU [SHARDS N]] [LISTED FILTER]): one GoogleTest
# executable from every .cpp in DIR. GPU tests run under a private Xvfb display with Mesa's
# software Vulkan driver, as N CTest entries (GoogleTest shards, 1 by default), each under a
# display of its own. LISTED limits the CTest entries to the cases a --gtest_filter selects (a
# case that is another's child process, which that case runs itself).
function(morvic_test name dir)
  cmake_parse_arguments(ARG "GPU" "SHARDS;LISTED" "DEPS;LABELS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${sources})
  # The files of one area compile as a few large units: each would otherwise parse GoogleTest
  # and the headers under test again. So a test file never declares a name at file scope that
  # another file of its folder declares too, even in an unnamed namespace.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${MORVIC_UNITY_TESTS}
                                           UNITY_BUILD_BATCH_SIZE ${MORVIC_UNITY_BATCH})
  morvic_unity_warnings(${name} ${MORVIC_UNITY_TESTS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE MORVIC_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  set(labels ${ARG_LABELS})
  if(ARG_GPU)
    # One display per shard rather than per test case (a display start costs a second), and
    # shards rather than one entry, so that `ctest -j` runs a long program's cases side by side.
    list(APPEND labels gpu)
    if(NOT ARG_SHARDS)
      set(ARG_SHARDS 1)
    endif()
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(shard RANGE ${last})
      set(test_name ${name})
      if(ARG_SHARDS GREATER 1)
        set(test_name ${name}.shard${shard})
      endif()
      add_test(NAME ${test_name} COMMAND ${PROJECT_SOURCE_DIR}/tests/with-xvfb.sh $<TARGET_FILE:${name}>
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      # A high cost starts the long window programs first on a clone with no timings yet.
      set_tests_properties(${test_name} PROPERTIES LABELS "${labels}" COST 1000
                           ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    set(listed)
    if(ARG_LISTED)
      set(listed TEST_FILTER ${ARG_LISTED})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST ${listed}
      PROPERTIES LABELS "${labels}" TEST_PREFIX "${name}."
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endfunction()

# Adds every sub-folder of the calling folder that has a CMakeLists.txt (test areas, benchmarks),
# so a new area needs no edit here.
function(morvic_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
