# Common settings for every target of the project.

set(SKIFF_WARNINGS -Wall -Wextra -Wpedantic)
# g++ 12 at -O2 reports -Wrestrict inside libstdc++'s string concatenation where nothing overlaps.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND SKIFF_WARNINGS -Wno-restrict)
endif()
# clang's -Wshadow (a local hiding a member, a global or an outer local; a constructor changing
# a parameter named as the member) and -Wshadow-field (a member hiding a base's member) found
# real confusions: a fixture's record hiding the test fixture's log capture, locals named as
# the members of their class. Left off as noise: -Wshadow-field-in-constructor (parameters
# named as the members they set) and -Wshadow-uncaptured-local (every parameterised test's
# name lambda takes `info`, as the macro's own function does); g++'s -Wshadow reports both.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND SKIFF_WARNINGS -Wshadow -Wshadow-field)
endif()
# SKIFF_WERROR is off by default so that a newer compiler on a game team's machine warns
# instead of failing their build; the test command turns it on. It reaches only our own
# targets: every outside library is an imported target, whose include directories CMake passes
# as -isystem (or they sit in /usr/include), so warnings in their headers never fail a build.
if(SKIFF_WERROR)
  list(APPEND SKIFF_WARNINGS -Werror)
endif()

# lld links the ninety-odd test executables in a fraction of the default linker's time.
find_program(SKIFF_LLD ld.lld)
if(SKIFF_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(SKIFF_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # clang 14's function-type check cannot instrument coroutine frames ("Cannot represent a
  # difference across sections"); the other checks stay.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fno-sanitize=function)
    add_link_options(-fno-sanitize=function)
  endif()
endif()
if(SKIFF_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# skiff_target(NAME): include root (the installed tree's include/ once installed), C++20, warnings.
function(skiff_target name)
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<INSTALL_INTERFACE:include>)
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_compile_options(${name} PRIVATE ${SKIFF_WARNINGS})
endfunction()

# skiff_library(NAME SOURCES ... DEPS ...): one folder's library.
function(skiff_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  skiff_target(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# skiff_add_subfolders(): adds every folder below the current one that has a CMakeLists.txt,
# in byte order of their paths (none of them adds its own sub-folders).
function(skiff_add_subfolders)
  file(GLOB_RECURSE lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS */CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# skiff_precompile(NAME HEADER ...): a precompiled header for a library most of whose files parse
# the same heavy headers (the Lua binding: a quarter of a wrap file's compile). clang only: g++
# 12 gains a few percent and reports warnings inside libstdc++ that it does not report without.
function(skiff_precompile name)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${name} PRIVATE ${ARGN})
  endif()
endfunction()

# skiff_test(NAME SOURCES ... DEPS ... [LABELS ...] [RUNS EXE ...] [WRAP CMD ...]): one test executable = one
# CTest entry, run from the build tree with SKIFF_SOURCE_DIR pointing at the sources (fixtures).
# Each executable in RUNS is built first and its path handed over as SKIFF_<NAME>_EXECUTABLE
# (skiff-build: SKIFF_BUILD_EXECUTABLE, skiff-demo-server: SKIFF_DEMO_SERVER_EXECUTABLE).
# WRAP runs it under a command (xvfb-run -a for a test that needs a display of its own).
# With SKIFF_UNIT_TESTS off, a test not labelled "integration" is still defined (so its folder's
# CMakeLists can go on setting its properties) but neither built by default nor registered.
function(skiff_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS;RUNS;WRAP" ${ARGN})
  if(NOT SKIFF_UNIT_TESTS AND NOT "integration" IN_LIST ARG_LABELS)
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  skiff_target(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(SKIFF_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM ${SKIFF_TEST_PCH})
  endif()
  if(ARG_WRAP)
    add_test(NAME ${name} COMMAND ${ARG_WRAP} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set(timeout 600)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout}
    ENVIRONMENT "SKIFF_SOURCE_DIR=${PROJECT_SOURCE_DIR};SKIFF_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  foreach(exe IN LISTS ARG_RUNS)
    add_dependencies(${name} ${exe})
    string(REGEX REPLACE "^skiff-" "" define ${exe})
    string(TOUPPER ${define} define)
    string(REPLACE "-" "_" define ${define})
    target_compile_definitions(${name} PRIVATE SKIFF_${define}_EXECUTABLE="$<TARGET_FILE:${exe}>")
  endforeach()
endfunction()

# skiff_fuzzer(NAME SOURCES ... DEPS ...): a libFuzzer target, only in the fuzzing tree; DEPS
# lists every library whose code the fuzzer drives.
# scripts/test runs every target listed in SKIFF_FUZZERS for a bounded time.
function(skiff_fuzzer name)
  if(NOT SKIFF_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  skiff_target(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  # Coverage instrumentation only where it guides the search: the libraries the fuzzer names.
  # Everywhere else (tests, other libraries) it would cost compile time and feed nothing.
  foreach(dep IN LISTS ARG_DEPS)
    get_target_property(imported ${dep} IMPORTED)
    if(NOT imported)
      target_compile_options(${dep} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY SKIFF_FUZZERS ${name})
endfunction()

# skiff_benchmark(NAME SOURCES ... DEPS ...): a Google Benchmark executable in build/.../bench;
# the target skiff_benchmarks builds them all.
function(skiff_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY SKIFF_BENCHMARKS ${name})
  skiff_target(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# skiff_data_beside(TARGET SOURCE_FOLDER NAME): copies SOURCE_FOLDER to NAME beside TARGET's
# executable whenever a file in it changes, where engine::DataFolder finds it in a build tree.
function(skiff_data_beside target source name)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${source}/*)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf $<TARGET_FILE_DIR:${target}>/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${source} $<TARGET_FILE_DIR:${target}>/${name}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files}
    COMMENT "Copying ${name} beside ${target}")
  add_custom_target(${target}_${name} DEPENDS ${stamp})
  add_dependencies(${target} ${target}_${name})
endfunction()
