# Helpers shared by every folder's CMakeLists.txt.

# norvik_library(NAME SOURCES... [DEPS libs...])
# One static library per folder; headers are included as "folder/File.h".
function(norvik_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# norvik_test(NAME SOURCES... [DEPS libs...])
# A GoogleTest binary; each test runs as its own CTest case with a private
# sysroot. NAME.whole runs the whole binary in one process as well, so a
# fixture that leaves a singleton or a machine behind for the next test fails.
function(norvik_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES ENVIRONMENT "NORVIK_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp"
    DISCOVERY_TIMEOUT 60)
  add_test(NAME ${name}.whole COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name}.whole PROPERTIES ENVIRONMENT "NORVIK_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
endfunction()

# norvik_program(NAME SOURCES... [DEPS libs...]): a program staged into <stage>/bin.
function(norvik_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${NORVIK_STAGE_BIN})
endfunction()

# norvik_bench(NAME SOURCES... [DEPS libs...]): a Google Benchmark binary in
# <folder>/bench/. CTest runs it once briefly as a smoke test; measure with a
# Release build: build/<folder>/NAME.
function(norvik_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
  add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0.001
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name}.smoke PROPERTIES ENVIRONMENT "NORVIK_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
endfunction()

# norvik_fuzz(NAME SOURCES... [DEPS libs...] [SEEDS dir]): a libFuzzer target
# in <folder>/fuzz/, built only with -DNORVIK_FUZZ=ON (clang). CTest (label
# "fuzz") runs it for NORVIK_FUZZ_SECONDS, starting from the valid inputs kept
# in the SEEDS folder (relative to the folder's sources); what it finds goes
# to a corpus folder of the build.
function(norvik_fuzz name)
  cmake_parse_arguments(ARG "" "SEEDS" "SOURCES;DEPS" ${ARGN})
  if(NOT NORVIK_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} Threads::Threads)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
  set(found ${CMAKE_BINARY_DIR}/testtmp/corpus-${name})
  file(MAKE_DIRECTORY ${found})
  set(seeds "")
  if(ARG_SEEDS)
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SEEDS})
  endif()
  add_test(NAME ${name}.run
           COMMAND ${name} ${found} ${seeds} -max_total_time=${NORVIK_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name}.run PROPERTIES LABELS fuzz
                       ENVIRONMENT "NORVIK_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
endfunction()
