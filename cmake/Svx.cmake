# Build helpers shared by every folder.

# Warnings on and fatal for the project's own code. -Wnon-virtual-dtor holds for
# COM interfaces too: they keep the COM binary layout with a protected non-virtual
# destructor (platform/Com.h), and every class that implements one is final or
# has a virtual destructor of its own.
function(svx_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror -Wshadow -Wnon-virtual-dtor -Wno-unused-parameter)
  # g++ 12 reports -Wrestrict inside std::basic_string at -O3 for plain string
  # concatenations (a known false positive of that release).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# A deliverable: a shared object named after the deliverable ("SVXInstrument.so").
function(svx_deliverable target)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET default)
  svx_warnings(${target})
endfunction()

# A GoogleTest executable registered with CTest.
#   svx_test(name SOURCES a.cpp b.cpp LIBS lib1 lib2)
function(svx_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  svx_warnings(${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()
