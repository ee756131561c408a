# Project-wide helpers: warnings, sanitizers and the kinds of targets we build.

if(OSTREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(OSTREL_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(OSTREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "OSTREL_FUZZ needs clang's libFuzzer: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Everything is instrumented for the fuzzer's coverage; only the fuzz targets link its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

function(ostrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wcast-align -Woverloaded-virtual -Wnull-dereference)
  # GCC's uninitialised-use analysis gives false reports on sanitizer-instrumented code (std::regex,
  # std::function moves); the plain build keeps the warning.
  if((OSTREL_SANITIZE OR OSTREL_SANITIZE_THREAD) AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  if(OSTREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A shared library that exports only what its headers mark with the library's API macro,
# as a Windows DLL does.
function(ostrel_shared_library target)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  ostrel_warnings(${target})
endfunction()

# ostrel_use_wx(<target> [PUBLIC]): builds and links <target> against the wxWidgets components of
# the caller's last find_package(wxWidgets); PRIVATE unless PUBLIC is given.
function(ostrel_use_wx target)
  set(scope PRIVATE)
  if("${ARGN}" STREQUAL "PUBLIC")
    set(scope PUBLIC)
  endif()
  target_link_libraries(${target} ${scope} ${wxWidgets_LIBRARIES})
  target_include_directories(${target} SYSTEM ${scope} ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${target} ${scope} ${wxWidgets_DEFINITIONS})
endfunction()

find_package(GTest REQUIRED)
include(GoogleTest)

# The test binaries that hold cases labelled "threads": what the ThreadSanitizer pass builds.
add_custom_target(ostrel_threads_tests)

# ostrel_test(<name> SOURCES ... [LIBS ...] [THREADS <gtest filter>]): one GoogleTest binary, its
# cases registered with CTest. THREADS picks the cases whose threads share objects; they carry the
# CTest label "threads", which the ThreadSanitizer pass of scripts/test.sh runs (ctest -L threads).
# The filter is either positive ("A.*:B*") or negative ("-*Fork*"), so that the cases it leaves
# out make a filter too.
function(ostrel_test name)
  cmake_parse_arguments(T "" "THREADS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  ostrel_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ostrel_testsupport GTest::gmock GTest::gtest)
  if(NOT T_THREADS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120)
    return()
  endif()
  if(T_THREADS MATCHES "^-")
    string(SUBSTRING "${T_THREADS}" 1 -1 others)
  elseif(T_THREADS MATCHES "-")
    message(FATAL_ERROR "ostrel_test(${name}): THREADS is a positive or a negative filter, not both")
  else()
    set(others "-${T_THREADS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 TEST_FILTER "${T_THREADS}" PROPERTIES LABELS threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 TEST_FILTER "${others}")
  add_dependencies(ostrel_threads_tests ${name})
endfunction()

# ostrel_fuzz_target(<name>): the libFuzzer program <name> from <name>.cpp, linked against OstrelLib;
# the fuzzer's main drives its LLVMFuzzerTestOneInput.
function(ostrel_fuzz_target name)
  add_executable(${name} ${name}.cpp)
  ostrel_warnings(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE OstrelLib)
endfunction()
