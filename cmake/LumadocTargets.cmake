# Helpers that give every library, test and benchmark the same settings.

set(LUMADOC_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
# The fuzz build (clang only, see scripts/fuzz): every library carries
# libFuzzer's coverage hooks besides the sanitizers; the fuzz programs link
# libFuzzer itself (tests/fuzz).
if(LUMADOC_FUZZ)
  set(LUMADOC_SANITIZER_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
endif()

function(lumadoc_apply_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  # GCC 12 at -O2 and above reports std::string's inlined copies and replaces
  # as memcpy calls whose ranges may overlap (-Wrestrict, GCC bug 105329,
  # fixed in GCC 13): a false warning in any file that builds strings, so it
  # is off for that compiler only.
  target_compile_options(${target} PRIVATE
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
  if(LUMADOC_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(LUMADOC_SANITIZE OR LUMADOC_FUZZ)
    target_compile_options(${target} PRIVATE ${LUMADOC_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${LUMADOC_SANITIZER_FLAGS})
    # A sanitized program placed at a fixed address: as a position-independent
    # executable it carries millions of relocations (one for each check's
    # source location and global), and applying them made every launch of the
    # program or of a test copy most of its data pages (about 1 s and 40,000
    # page faults a launch; 0.3 s and 9,000 without).
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE -no-pie)
    endif()
  endif()
endfunction()

# lumadoc_library(name SOURCES ... DEPS ...)
# Every library sees the project root as its include root: #include "platform/foundation/Log.h".
function(lumadoc_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  lumadoc_apply_flags(${name})
endfunction()

# lumadoc_tool(name SOURCES ... DEPS ...): a program for tests and reviewers,
# not part of the app, built as <build>/tools/<name>: the scripts of
# scripts/tools build it by this name and run it from there (scripts/tools/tool.sh).
function(lumadoc_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
  lumadoc_apply_flags(${name})
endfunction()

# lumadoc_plugin(name SOURCES ... DEPS ...): a module opened on first use
# (platform/foundation/Plugin.h), built as plugins/liblumadoc-<name>.so. It
# holds only the calls into its outside libraries and links none of ours, so
# no state of ours exists twice. Libraries that open it name it in
# lumadoc_uses_plugin, so it is built before anything that links them.
set(LUMADOC_PLUGIN_OUTPUT_DIR ${PROJECT_BINARY_DIR}/plugins)
function(lumadoc_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(lumadoc-${name} MODULE ${ARG_SOURCES})
  target_include_directories(lumadoc-${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(lumadoc-${name} PRIVATE ${ARG_DEPS})
  set_target_properties(lumadoc-${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${LUMADOC_PLUGIN_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(lumadoc-${name} PRIVATE -Wl,--as-needed)
  lumadoc_apply_flags(lumadoc-${name})
endfunction()

function(lumadoc_uses_plugin target)
  foreach(name IN LISTS ARGN)
    add_dependencies(${target} lumadoc-${name})
  endforeach()
endfunction()

# lumadoc_test(name SOURCES ... DEPS ...): one GoogleTest program, one ctest entry.
# With SHARDS n the program's tests are split between n ctest entries
# (name_1_of_n ...), each running its own share, so that ctest -j runs them side
# by side.
function(lumadoc_test name)
  cmake_parse_arguments(ARG "" "SHARDS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} deps::opencv_codecs GTest::gtest GTest::gtest_main GTest::gmock)
  lumadoc_apply_flags(${name})
  set(env "OMP_THREAD_LIMIT=1;LUMADOC_BUNDLE=${PROJECT_SOURCE_DIR}/resources;LUMADOC_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
  if(NOT ARG_SHARDS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900)
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(i RANGE ${last})
    math(EXPR n "${i} + 1")
    set(entry ${name}_${n}_of_${ARG_SHARDS})
    add_test(NAME ${entry} COMMAND ${name})
    set_tests_properties(${entry} PROPERTIES
      ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${i}" TIMEOUT 900)
  endforeach()
endfunction()

# lumadoc_bench(name [APP_LIBRARIES] SOURCES ... DEPS ...): a Google Benchmark program (built, run by
# scripts/bench). It links OpenCV's codecs unless APP_LIBRARIES is given: then it links only its DEPS,
# as the app does, so that a benchmark of the process's memory counts the libraries the app's process
# has mapped (the app opens the codecs as a module, only for pictures libjpeg and libpng cannot take).
function(lumadoc_bench name)
  cmake_parse_arguments(ARG "APP_LIBRARIES" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/bench/support/AppAllocator.cpp)
  if(NOT ARG_APP_LIBRARIES)
    target_link_libraries(${name} PRIVATE deps::opencv_codecs)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} foundation benchmark::benchmark benchmark::benchmark_main)
  lumadoc_apply_flags(${name})
endfunction()

# Tests of this directory that start servers on the app's fixed ports (the
# Wi-Fi transfer server tries 80, then 8080) never run at the same time.
function(lumadoc_lock_app_ports)
  foreach(t test_shell test_sync test_web_transfer_page app_headless_run app_settings_run app_road_iphone app_road_ipad)
    if(TEST ${t})
      set_tests_properties(${t} PROPERTIES RESOURCE_LOCK app_ports)
    endif()
  endforeach()
endfunction()

# lumadoc_label_tests(LABEL): adds the label to every test declared so far in
# this directory. `threads` marks the tests that start threads, servers or the
# real program: `scripts/test --stress` repeats them under load.
function(lumadoc_label_tests label)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t IN LISTS tests)
    set_property(TEST ${t} APPEND PROPERTY LABELS ${label})
  endforeach()
endfunction()
