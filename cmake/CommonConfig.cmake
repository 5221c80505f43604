# One place for the flags every target shares.
add_library(bh_flags INTERFACE)
target_compile_features(bh_flags INTERFACE cxx_std_20)
target_compile_options(bh_flags INTERFACE -Wall -Wextra)
target_compile_definitions(bh_flags INTERFACE
  QT_NO_FOREACH
  QT_DISABLE_DEPRECATED_BEFORE=0x060000
  BH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_include_directories(bh_flags INTERFACE ${CMAKE_SOURCE_DIR})

# The project version for --version and the man pages: #include "Version.h".
configure_file(${CMAKE_SOURCE_DIR}/cmake/Version.h.in ${CMAKE_BINARY_DIR}/generated/Version.h @ONLY)
add_library(bh_version INTERFACE)
target_include_directories(bh_version INTERFACE ${CMAKE_BINARY_DIR}/generated)

# bh_library(NAME [LIBS ...] [SOURCES ...]): a static library of the SOURCES listed or, without
# that list, of every .cpp in the calling folder (not its sub-folders), linking LIBS publicly.
function(bh_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(srcs ${ARG_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC bh_flags ${ARG_LIBS})
  # Ninja's moc step only re-runs for files it has seen before. When the glob finds another
  # set of files, drop its time stamp so that moc scans the folder again.
  string(SHA1 list_hash "${srcs}")
  if(NOT "${list_hash}" STREQUAL "${BH_GLOB_${name}}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    set(BH_GLOB_${name} "${list_hash}" CACHE INTERNAL "")
  endif()
endfunction()

# bh_tests(LIBS ...): one Qt Test executable and CTest test per tst_*.cpp in the
# calling folder. Tests run with the offscreen platform and a private registry.
function(bh_tests)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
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
