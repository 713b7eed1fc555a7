# Helpers that keep each folder's CMakeLists.txt to a few lines.

# Warnings are errors in our own code.
function(kesu_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# Adds every immediate sub-folder of DIR that has a CMakeLists.txt.
function(kesu_add_subdirectories dir)
  if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    return()
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
    return()
  endif()
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# kesu_library(NAME DEPS a b c): a static library of every .cpp/.c in the folder (recursively).
function(kesu_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    # A folder of headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  kesu_warnings(${name})
endfunction()

# kesu_test(NAME DEPS a b LABELS l [MEDIA]): one GoogleTest program of every .cpp in the folder. MEDIA: the
# program drives the media framework, whose GLib blocks its leak checks leave out
# (tests/support/MediaLeakSuppressions.cpp).
function(kesu_test name)
  cmake_parse_arguments(ARG "MEDIA" "LABELS" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    message(STATUS "${name}: no test sources yet")
    return()
  endif()
  if(ARG_MEDIA)
    list(APPEND srcs ${PROJECT_SOURCE_DIR}/tests/support/MediaLeakSuppressions.cpp)
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  kesu_warnings(${name})
  # One label per program (a list would be split by gtest_discover_tests): the program's name unless it
  # names its own, so that a run can choose programs (the sanitizer pass does).
  set(label ${name})
  if(ARG_LABELS)
    set(label ${ARG_LABELS})
  endif()
  # Sanitized programs run several times slower (and record whole allocation stacks where they must).
  set(timeout 300)
  if(KESU_SANITIZE)
    set(timeout 900)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120
                       PROPERTIES LABELS ${label} TIMEOUT ${timeout})
endfunction()

# kesu_road(NAME SCRIPT TIMEOUT seconds [ARGS ...]): the road test roads.NAME, `bash SCRIPT <kesu-browser>
# ARGS...` from this folder; the script's exit code 77 is a skip (an outside program it needs is missing).
function(kesu_road name script)
  cmake_parse_arguments(ARG "" "TIMEOUT" "ARGS" ${ARGN})
  add_test(NAME roads.${name}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/${script} $<TARGET_FILE:kesu-browser> ${ARG_ARGS})
  set_tests_properties(roads.${name} PROPERTIES LABELS unit TIMEOUT ${ARG_TIMEOUT} SKIP_RETURN_CODE 77)
endfunction()

# kesu_benchmark(NAME SOURCES ... DEPS ...): a Google Benchmark program.
function(kesu_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  kesu_warnings(${name})
endfunction()

# kesu_fuzz(NAME SOURCES ... DEPS ...): a libFuzzer target under AddressSanitizer and UBSan. The code under
# test is listed among the sources so that the fuzzer sees its coverage. Needs clang; skipped otherwise.
function(kesu_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(STATUS "${name} needs clang; skipped")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  kesu_warnings(${name})
endfunction()
