# One place for the flags every target shares.
add_library(bh_flags INTERFACE)
target_compile_features(bh_flags INTERFACE cxx_std_20)
target_compile_options(bh_flags INTERFACE -Wall -Wextra)
# The stricter warning set; the whole tree builds clean under it.
option(BRACKENHOLD_STRICT_WARNINGS "Warn on casts, hidden virtuals, non-virtual destructors, non-ISO C++" ON)
if(BRACKENHOLD_STRICT_WARNINGS)
  target_compile_options(bh_flags INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-Wcast-qual -Wcast-align -Woverloaded-virtual -Wnon-virtual-dtor -Wold-style-cast -pedantic>)
endif()
# scripts/build (and so the tests and CI) turns this on.
option(BRACKENHOLD_WERROR "Treat compiler warnings as errors" OFF)
if(BRACKENHOLD_WERROR)
  target_compile_options(bh_flags INTERFACE -Werror)
endif()
# No text crosses between QString and 8-bit strings without saying its encoding; how strictly
# string literals are held to that is set per folder (see the top-level CMakeLists.txt).
target_compile_definitions(bh_flags INTERFACE
  QT_NO_FOREACH
  QT_NO_CAST_TO_ASCII
  QT_DISABLE_DEPRECATED_BEFORE=0x060000)
target_include_directories(bh_flags INTERFACE ${CMAKE_SOURCE_DIR})

# The project version for --version and the man pages: #include "Version.h".
configure_file(${CMAKE_SOURCE_DIR}/cmake/Version.h.in ${CMAKE_BINARY_DIR}/generated/Version.h @ONLY)
add_library(bh_version INTERFACE)
target_include_directories(bh_version INTERFACE ${CMAKE_BINARY_DIR}/generated)

# bh_library(NAME SOURCES ... [LIBS ...]): a static library of the listed files of the calling
# folder, linking LIBS publicly. A new source file is added to its folder's list.
function(bh_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC bh_flags ${ARG_LIBS})
endfunction()

# bh_tests(TESTS tst_a tst_b ... [LIBS ...] [TIMEOUT s]): one Qt Test executable and CTest test
# per listed tst_*.cpp of the calling folder. Tests run with the offscreen platform.
function(bh_tests)
  cmake_parse_arguments(ARG "" "TIMEOUT" "TESTS;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  foreach(base ${ARG_TESTS})
    set(src ${base}.cpp)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" prefix "${rel}")
    set(target "${prefix}_${base}")
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE bh_flags Qt6::Test ${ARG_LIBS})
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;BH_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}")
  endforeach()
endfunction()
