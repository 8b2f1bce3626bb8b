# Shared target conventions: warnings, sanitizers and the one-library-per-folder rule.

set(QV_SOURCE_ROOT ${CMAKE_SOURCE_DIR}/src)

function(qv_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(QV_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(QV_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# Collects the .cpp files under `dir`, leaving out any subfolder that has a CMakeLists.txt of its
# own (that subfolder is a target of its own, e.g. a ui/ folder).
function(qv_collect_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(kept)
  foreach(f IN LISTS all)
    get_filename_component(base ${f} NAME)
    if(base STREQUAL "main.cpp")
      continue()
    endif()
    get_filename_component(d ${f} DIRECTORY)
    set(own FALSE)
    while(NOT d STREQUAL dir AND NOT d STREQUAL "")
      if(EXISTS ${d}/CMakeLists.txt)
        set(own TRUE)
        break()
      endif()
      get_filename_component(d ${d} DIRECTORY)
    endwhile()
    if(NOT own)
      list(APPEND kept ${f})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# qv_add_library(name [DEPS ...] [PRIVATE_DEPS ...] [PCH | CORE_PCH]): one static library from the
# sources of the calling folder. Headers are included as "folder/file.h" from src/.
function(qv_add_library name)
  cmake_parse_arguments(A "PCH;CORE_PCH" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  qv_collect_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${QV_SOURCE_ROOT})
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    qv_target_defaults(${name})
    if(A_PCH)
      target_precompile_headers(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/qt_pch.h)
    elseif(A_CORE_PCH)
      target_precompile_headers(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/qt_core_pch.h)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${QV_SOURCE_ROOT})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# qv_add_test(name [DIR dir] DEPS ...): one GoogleTest executable per source folder.
# Tests run headless: Qt uses its offscreen platform. No precompiled header: GCC's are not
# byte-reproducible, so objects built on one miss the compiler cache of every other clone, and
# without one a test object costs about the same to compile.
function(qv_add_test name)
  cmake_parse_arguments(A "" "DIR" "DEPS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  qv_collect_sources(srcs ${A_DIR})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} qv_test_support GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # The folder relative to the checkout: absolute paths in the flags would give every clone its own
  # objects in the compiler cache (see support/test_paths.h).
  file(RELATIVE_PATH test_dir ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE QV_TEST_DIR="${test_dir}" QV_SHARED_DIR="${QV_SHARED_DIR}")
  qv_target_defaults(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 900)
endfunction()

# qv_add_fuzzer(name source DEPS ...): a libFuzzer target, built only with QV_FUZZ under clang.
function(qv_add_fuzzer name source)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  qv_target_defaults(${name})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# Adds every immediate subfolder of the calling folder that has a CMakeLists.txt, in name order
# ("support" sorts after the folders that use it, which CMake allows for targets).
function(qv_add_subfolders)
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT dirs)
  foreach(d IN LISTS dirs)
    if(IS_DIRECTORY ${d} AND EXISTS ${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()
