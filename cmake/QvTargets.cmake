# Shared target conventions: warnings, sanitizers and the one-library-per-folder rule.

set(QV_SOURCE_ROOT ${CMAKE_SOURCE_DIR}/src)

# Most of a file's compile time goes to the Qt, standard and GoogleTest headers it includes:
# compiling a folder's files in batches parses them once a batch. The batch files include the
# sources by relative paths, so clones of the checkout share them in the compiler cache. No
# precompiled headers: with batches they save little, and GCC's are not byte-reproducible, so
# every object built with one would miss the compiler cache of other clones.
option(QV_UNITY "Compile each target's sources in batches" ON)
set(QV_UNITY_BATCH 8 CACHE STRING "Sources compiled together in one batch")

function(qv_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(QV_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a batch every source is an included file, for which GCC takes a class with members of a
    # file's own types for one a header would define in several files.
    target_compile_options(${target} PRIVATE $<$<NOT:$<BOOL:$<TARGET_PROPERTY:QV_UNITY_APART>>>:-Wno-subobject-linkage>)
  endif()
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

# qv_add_sources(target sources...): the sources of a target, compiled in batches with QV_UNITY.
# A source with its own compile definitions or options, or with the QV_UNITY_APART property (on
# the source or the whole target), is compiled alone; the batches are made when the calling folder's CMakeLists.txt has run, so that
# properties set after the target counts.
function(qv_add_sources target)
  if(NOT QV_UNITY)
    target_sources(${target} PRIVATE ${ARGN})
    return()
  endif()
  set_property(TARGET ${target} APPEND PROPERTY QV_UNITY_SOURCES ${ARGN})
  get_property(deferred TARGET ${target} PROPERTY QV_UNITY_DEFERRED)
  if(NOT deferred)
    set_property(TARGET ${target} PROPERTY QV_UNITY_DEFERRED TRUE)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL qv_make_batches [[${target}]])")
  endif()
endfunction()

# The names a source defines at file scope: a line starting at its first column that defines a
# function, variable, type, alias, namespace alias or macro. Sources sharing one such name go to
# different batches (two files' helpers of one name would clash, or worse, overload each other).
# Names of members defined outside their class ("A::f(") are left out: they cannot clash.
# A using-declaration or alias comes as "name=line": the same line in two files of a batch only
# declares the same thing twice, which C++ allows (test files share many such lines).
# ${out}_directives lists the namespaces of its file-scope using-directives (std left out): such a
# directive reaches every later file of the batch, whose own helpers it would make ambiguous.
function(qv_file_scope_names out file)
  file(STRINGS ${file} lines REGEX "^[A-Za-z_#]")
  set(names)
  set(directives)
  foreach(line IN LISTS lines)
    string(MAKE_C_IDENTIFIER "${line}" same)
    if(line MATCHES "^using namespace +([A-Za-z_][A-Za-z0-9_:]*)")
      set(ns ${CMAKE_MATCH_1})
      if(NOT ns MATCHES "^std(::|$)")
        list(APPEND directives ${ns})
      endif()
    endif()
    if(line MATCHES "^#define +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^namespace +([A-Za-z_][A-Za-z0-9_]*) *=")
      list(APPEND names ${CMAKE_MATCH_1}=${same})
    elseif(line MATCHES "^(namespace|using namespace|#|return|extern \"C\")")
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_:]*::)?([A-Za-z_][A-Za-z0-9_]*) *;")
      list(APPEND names ${CMAKE_MATCH_2}=${same})
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *=")
      list(APPEND names ${CMAKE_MATCH_1}=${same})
    elseif(line MATCHES "^(template *<.*> *)?(class|struct|union|enum|enum class|enum struct) +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_3})
    elseif(line MATCHES "^[^(=;{]*[ *&]([A-Za-z_][A-Za-z0-9_]*) *[(=[{;]")
      if(NOT CMAKE_MATCH_1 STREQUAL "operator")
        list(APPEND names ${CMAKE_MATCH_1})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
  list(SORT directives)
  list(REMOVE_DUPLICATES directives)
  set(${out}_directives "${directives}" PARENT_SCOPE)
endfunction()

function(qv_make_batches target)
  get_property(srcs TARGET ${target} PROPERTY QV_UNITY_SOURCES)
  get_property(all_apart TARGET ${target} PROPERTY QV_UNITY_APART)
  list(SORT srcs)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/unity)
  set(apart)
  set(count 0)   # batches made
  set(open)      # batches not yet full
  # Files with file-scope using-directives are placed after all others, so that no file without
  # them follows them in a batch; the ones of a batch share one set of directives (each of them
  # sees what its own directives bring in anyway).
  set(plain)
  set(directed)
  foreach(f IN LISTS srcs)
    get_source_file_property(defs ${f} COMPILE_DEFINITIONS)
    get_source_file_property(opts ${f} COMPILE_OPTIONS)
    get_source_file_property(alone ${f} QV_UNITY_APART)
    if(defs OR opts OR alone OR all_apart)
      list(APPEND apart ${f})
      continue()
    endif()
    qv_file_scope_names(names ${f})
    if(names_directives)
      list(APPEND directed ${f})
    else()
      list(APPEND plain ${f})
    endif()
  endforeach()
  foreach(f IN LISTS plain directed)
    qv_file_scope_names(names ${f})
    string(REPLACE ";" "," key "${names_directives}")
    set(candidates)
    foreach(b IN LISTS open)
      if(NOT DEFINED _qv_key${b} OR _qv_key${b} STREQUAL key)
        list(APPEND candidates ${b})
      endif()
    endforeach()
    # The first candidate batch whose files define none of these names, else a new one.
    set(chosen "")
    foreach(b IN LISTS candidates)
      set(clash FALSE)
      foreach(e IN LISTS names)
        string(REGEX REPLACE "=.*" "" n "${e}")
        if(DEFINED _qv_b${b}_${n} AND (n STREQUAL e OR NOT _qv_b${b}_${n} STREQUAL e))
          set(clash TRUE)
          break()
        endif()
      endforeach()
      if(NOT clash)
        set(chosen ${b})
        break()
      endif()
    endforeach()
    if(chosen STREQUAL "")
      set(chosen ${count})
      math(EXPR count "${count} + 1")
      list(APPEND open ${chosen})
    endif()
    foreach(e IN LISTS names)
      string(REGEX REPLACE "=.*" "" n "${e}")
      set(_qv_b${chosen}_${n} ${e})
    endforeach()
    list(APPEND _qv_files${chosen} ${f})
    list(LENGTH _qv_files${chosen} size)
    if(names_directives)
      set(_qv_key${chosen} "${key}")
    endif()
    if(size GREATER_EQUAL QV_UNITY_BATCH)
      list(REMOVE_ITEM open ${chosen})
    endif()
  endforeach()
  set(batches)
  set(headers)
  set(b 0)
  while(b LESS count)
    set(content "")
    foreach(f IN LISTS _qv_files${b})
      file(RELATIVE_PATH rel ${dir} ${f})
      string(APPEND content "#include \"${rel}\"\n")
      # The batched sources are not the target's: their headers are, for the meta-object compiler.
      string(REGEX REPLACE "\\.cpp$" "" stem ${f})
      foreach(h ${stem}.h ${stem}_p.h)
        if(EXISTS ${h})
          list(APPEND headers ${h})
        endif()
      endforeach()
    endforeach()
    set(out ${dir}/${target}_${b}.cpp)
    set(old "")
    if(EXISTS ${out})
      file(READ ${out} old)
    endif()
    if(NOT old STREQUAL content)
      file(WRITE ${out} "${content}")
    endif()
    list(APPEND batches ${out})
    math(EXPR b "${b} + 1")
  endwhile()
  target_sources(${target} PRIVATE ${batches} ${headers} ${apart})
endfunction()

# qv_sections_apart(target): a library that tools which draw nothing link in part. Each function
# and variable gets a section of its own, so a tool linked with qv_tool_keeps_used keeps only the
# code it reaches out of a batch, and needs only the shared libraries that code calls (a batch
# compiled as one section would bring its neighbours' Qt Gui, sequencer and synthesiser calls).
function(qv_sections_apart target)
  target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
endfunction()

# qv_tool_keeps_used(target): links only the sections the tool reaches (see qv_sections_apart).
function(qv_tool_keeps_used target)
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
endfunction()

# qv_tool_self_contained(target): a tool that calls no shared library but the C and C++ runtimes
# is linked as a static position-independent program (with qv_tool_keeps_used): its start then
# loads and binds no library; loading and binding the shared C++ runtime alone was most of a dump's
# start. Its libraries still name shared libraries for their other users: those come before the
# final -Bstatic and are dropped as unused (tests/tools refuses a tool that needs one). Sanitizer
# and fuzz builds, and toolchains without a static C library, link as usual
# (QV_SELF_CONTAINED_TOOLS).
function(qv_tool_self_contained target)
  qv_tool_keeps_used(${target})
  if(QV_SELF_CONTAINED_TOOLS)
    target_link_options(${target} PRIVATE -static-pie LINKER:-Bdynamic,--as-needed)
    set_property(TARGET ${target} PROPERTY LINK_SEARCH_END_STATIC ON)
  endif()
endfunction()

# qv_tool_binds_by_use(target): Qt's libraries bind all their symbols at load, ~8,000 look-ups
# that each walk the program's libraries in the order the executable names them (then theirs).
# Named first, the libraries most of those look-ups end in (measured at a Qt Gui program's start:
# the C++ and C runtimes, Qt Core, ICU, D-Bus, ...) end the walks sooner: ~15 % fewer
# instructions before main. Qt Gui stays first and the rest keep their order, so every symbol
# still binds where it did (tests/tools compares the bindings with a plain Qt Gui program's).
# Only libraries Qt Gui already loads are named; sanitizer builds link as usual. Qt libraries the
# program names before Qt Gui (LEADING, e.g. Qt6::Widgets) stay before it, in their order.
function(qv_tool_binds_by_use target)
  cmake_parse_arguments(A "" "" "LEADING" ${ARGN})
  if(QV_SANITIZE OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
  endif()
  get_target_property(gui Qt6::Gui LOCATION)
  execute_process(COMMAND ldd "${gui}" OUTPUT_VARIABLE loaded RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT gui)
    return()
  endif()
  set(first "")
  foreach(lib ${A_LEADING})
    get_target_property(location ${lib} LOCATION)
    if(NOT location)
      return()
    endif()
    list(APPEND first "${location}")
  endforeach()
  list(APPEND first "${gui}")
  foreach(name stdc++ Qt6Core m c icuuc Qt6DBus dbus-1 systemd harfbuzz X11 png16 freetype zstd b2 md
          lzma glib-2.0 double-conversion fontconfig)
    string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "${name}")
    if(loaded MATCHES "[ \t]lib${pattern}\\.so\\.[0-9]+ => ([^ \t\n]+)")
      list(APPEND first "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  target_link_options(${target} PRIVATE LINKER:--push-state,--no-as-needed ${first} LINKER:--pop-state)
endfunction()

# qv_add_library(name [DEPS ...] [PRIVATE_DEPS ...]): one static library from the
# sources of the calling folder. Headers are included as "folder/file.h" from src/.
function(qv_add_library name)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  qv_collect_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  if(srcs)
    add_library(${name} STATIC)
    qv_add_sources(${name} ${srcs})
    target_include_directories(${name} PUBLIC ${QV_SOURCE_ROOT})
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    qv_target_defaults(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${QV_SOURCE_ROOT})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# qv_test_code(target): test code is built for a short build, not for speed. The code under test
# keeps its libraries' optimisation and line tables; optimising the test sources themselves cost a
# third of their compile time and the tests gain nothing measurable from it, and their own line
# tables (a failing check names its file and line without them) another ~8 %. Debug builds
# (sanitizers) keep theirs.
function(qv_test_code target)
  target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og;-g0>")
endfunction()

# qv_add_test(name [DIR dir] DEPS ...): one GoogleTest executable per source folder.
# Tests run headless: Qt uses its offscreen platform.
function(qv_add_test name)
  cmake_parse_arguments(A "" "DIR" "DEPS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  qv_collect_sources(srcs ${A_DIR})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name})
  qv_add_sources(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} qv_test_support GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # The folder relative to the checkout: absolute paths in the flags would give every clone its own
  # objects in the compiler cache (see support/test_paths.h).
  file(RELATIVE_PATH test_dir ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE QV_TEST_DIR="${test_dir}" QV_SHARED_DIR="${QV_SHARED_DIR}")
  qv_target_defaults(${name})
  qv_test_code(${name})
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
