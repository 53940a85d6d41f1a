# What a cold build costs and what keeps it small; scripts/build-cost.sh shows where the time
# goes, and docs/build.md what each part saves. Every speed-up is optional:
# without the tool it needs, the build goes on the default way.

# Test files of one area compile as a few large units (see morvic_test).
option(MORVIC_UNITY_TESTS "Compile each test area as a few large units" ON)
set(MORVIC_UNITY_BATCH 8 CACHE STRING "Test files per unit when MORVIC_UNITY_TESTS is on")
option(MORVIC_UNITY_APP "Compile the app library as units of MORVIC_UNITY_BATCH files" ON)

# In a unity unit every file is included by the unit, so GCC takes each file's unnamed namespace
# for one declared in a header and warns about every type that uses it; the files themselves
# are main files, so the warning says nothing about them.
function(morvic_unity_warnings target unity)
  if(unity AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Line tables are enough for a backtrace, a sanitizer's report and a profile; full debug
# information made every object and every one of the many test and benchmark programs several
# times larger and slower to write and link. -g brings it back for a debugging session.
set(MORVIC_DEBUG_INFO -g1 CACHE STRING "Debug information of a RelWithDebInfo build: -g1, -g or -g0")
add_compile_options($<$<CONFIG:RelWithDebInfo>:${MORVIC_DEBUG_INFO}>)

# Test and benchmark programs carry no debug information: nothing reads it in their runs, and
# each of the ninety programs held its own copy of the line tables of everything it links
# (13 MB apiece, a quarter of a build's disk). Their own objects skip it too. Call it in the
# folders of such programs; -DMORVIC_TEST_DEBUG_INFO=ON keeps it for a debugging session. A
# sanitizer's report names functions and lines from the program's own symbols and line tables,
# so a sanitized build keeps those that the libraries it links carry.
option(MORVIC_TEST_DEBUG_INFO "Keep debug information in test and benchmark programs" OFF)
macro(morvic_programs_without_debug_info)
  if(NOT MORVIC_TEST_DEBUG_INFO)
    add_compile_options(-g0)
    if(NOT MORVIC_SANITIZE)
      add_link_options(-Wl,--strip-debug)
    endif()
  endif()
endmacro()

# An archive lists the objects it was made of instead of holding a second copy of each; every
# linker the build picks reads such archives.
set(CMAKE_C_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_C_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")

# mold, else lld, links the test and benchmark programs many times faster than GNU ld. Checked
# on every configure, so a linker removed since the last one is not asked for.
include(CheckLinkerFlag)
foreach(linker mold lld)
  unset(MORVIC_LINKER_${linker} CACHE)
  check_linker_flag(CXX -fuse-ld=${linker} MORVIC_LINKER_${linker})
  if(MORVIC_LINKER_${linker})
    add_link_options(-fuse-ld=${linker})
    break()
  endif()
endforeach()

# The test and benchmark programs each carry the debug strings of every template they use,
# mostly mangled names; compressed, a build takes a quarter of the disk for no measurable link time.
unset(MORVIC_LINKER_COMPRESSES CACHE)
check_linker_flag(CXX -Wl,--compress-debug-sections=zlib MORVIC_LINKER_COMPRESSES)
if(MORVIC_LINKER_COMPRESSES)
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()

# Paths inside the tree are hashed relative to it, and the working folder not at all, so a
# fresh clone in another folder (CI, a second work tree) hits the same cache entries.
find_program(CCACHE ccache)
if(CCACHE)
  set(CCACHE_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_LAUNCHER})
endif()
