# Checks that the arrows between the folders of src/ and tools/ point one way.
#
#   cmake -DQV_ROOT=<checkout> [-DQV_QT_WIDGET_DIRS=<dir>|<dir>...] -P layering_check.cmake
#
# QV_QT_WIDGET_DIRS: the include folders of Qt Widgets and Qt Print Support, whose header names
# (<QWidget>, <QDialog>, ...) the units without widgets may not include.
#
# A unit is a library target's folder: a file belongs to the longest unit below that holds it, and
# a header it includes to the unit that holds that header. A ui/ folder with a target of its own is a
# unit of its own; recognition's sub-targets are one unit. A tool is a unit of its own
# (tools/<name>). Every source file (.h, .hpp, .inc, .ipp, .cpp, ...) is read, and an include is
# found as the compiler finds it: "file" beside the including file first, then below src/ (so
# "../view/x.h" and "ui/x.h" reach the folder they name); <folder/...> below src/ when src/ has that
# folder. Every include and every qv_* target a CMakeLists.txt links must reach its own unit or one
# its unit may use; a unit may use what it lists below and all that those may use in turn. Only the
# units in qv_widget_units may include or link Qt Widgets (and Qt Print Support, which is built on
# it). Fails naming file:line, the arrow and the rule.

cmake_minimum_required(VERSION 3.25)

# unit                          | may use
set(qv_layers
  # The operating system's facilities, the records and the document/command framework.
  "resources                    |"
  "platform                     | resources"
  "platform/scanner             | platform"
  # Qt Gui without widgets (screens, fonts, page images): the model measures and draws with it.
  "platform/ui                  | platform"
  "store                        | platform"
  "framework                    | platform"
  "model                        | store framework platform/ui"
  # The engines: they hold no windows.
  "imaging                      | model"
  "imaging/scan                 | imaging platform/scanner"
  "recognition                  | imaging"
  "midi                         | model"
  "conversion                   | midi"
  "niff                         | model"
  "document                     | imaging recognition conversion niff"
  # The user interface, lowest first. The score view hosts the playback's controller windows over
  # its staves and installs the playback's tempo and drum-track hooks, so the playback sits below it.
  "framework/ui                 | framework platform/ui"
  "document/ui                  | document framework/ui"
  "midi/ui                      | midi framework/ui"
  "conversion/midi_to_score/ui  | conversion framework/ui"
  "playback_ui/controls         |"
  "playback_ui                  | document framework/ui playback_ui/controls"
  "view                         | document/ui playback_ui"
  "imaging/ui                   | view"
  "imaging/scan/ui              | imaging/scan imaging/ui"
  "recognition/score/ui         | imaging/ui"
  "dialogs                      | document framework/ui"
  "app                          | dialogs imaging/scan/ui recognition/score/ui midi/ui conversion/midi_to_score/ui"
  # The tools draw no windows.
  "tools/conversion-check       | conversion niff"
  "tools/convert                | document"
  "tools/drum-styles            | midi"
  "tools/enf-dump               | document"
  "tools/midi-render            | midi"
  "tools/niff-dump              | niff"
  "tools/recog-trace            | recognition"
  "tools/smf-dump               | midi"
)
set(qv_widget_units framework/ui document/ui midi/ui conversion/midi_to_score/ui playback_ui/controls
    playback_ui view imaging/ui imaging/scan/ui recognition/score/ui dialogs app)

if(NOT QV_ROOT)
  message(FATAL_ERROR "layering_check: give -DQV_ROOT=<folder holding src/ and tools/>")
endif()
get_filename_component(QV_ROOT "${QV_ROOT}" ABSOLUTE)

# The table: qv_uses_<unit> (direct) and qv_all_<unit> (all it may reach).
set(qv_units)
set(qv_problems)
foreach(row IN LISTS qv_layers)
  string(REPLACE "|" ";" cells "${row}")
  list(GET cells 0 unit)
  list(GET cells 1 uses)
  string(STRIP "${unit}" unit)
  string(STRIP "${uses}" uses)
  separate_arguments(uses UNIX_COMMAND "${uses}")
  list(APPEND qv_units ${unit})
  set(qv_uses_${unit} ${uses})
endforeach()
# Rows come lowest first: a unit uses only units of rows above it, so the table has no cycle and
# each unit's reach is its uses' reach, already worked out.
set(done)
foreach(unit IN LISTS qv_units)
  set(all)
  foreach(u IN LISTS qv_uses_${unit})
    if(NOT u IN_LIST done)
      list(APPEND qv_problems "table: ${unit} may use ${u}, which is no unit of a row above it")
    endif()
    list(APPEND all ${u} ${qv_all_${u}})
  endforeach()
  list(REMOVE_DUPLICATES all)
  set(qv_all_${unit} ${all})
  set(qv_widgets_${unit} FALSE)
  list(APPEND done ${unit})
endforeach()
foreach(unit IN LISTS qv_widget_units)
  if(NOT unit IN_LIST qv_units)
    list(APPEND qv_problems "table: ${unit} may use Qt Widgets but is no unit of the table")
  endif()
  set(qv_widgets_${unit} TRUE)
endforeach()
# Longest units first, so the first prefix that matches is the unit.
set(qv_units_by_length)
foreach(unit IN LISTS qv_units)
  string(LENGTH "${unit}" l)
  math(EXPR l "100 + ${l}")
  list(APPEND qv_units_by_length "${l}|${unit}")
endforeach()
list(SORT qv_units_by_length ORDER DESCENDING)
list(TRANSFORM qv_units_by_length REPLACE "^[0-9]+[|]" "")

# qv_unit_of(out path): the unit holding `path` (relative to src/, or tools/<name>/...), or "".
function(qv_unit_of out path)
  foreach(unit IN LISTS qv_units_by_length)
    string(LENGTH "${unit}/" l)
    string(SUBSTRING "${path}/" 0 ${l} head)
    if(head STREQUAL "${unit}/")
      set(${out} ${unit} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# qv_dir_unit(out dir): qv_unit_of(out dir), remembered per folder (a macro, so the memo stays in the
# caller's scope).
macro(qv_dir_unit out dir)
  if(NOT DEFINED qv_dir_unit_${dir})
    qv_unit_of(qv_dir_unit_found ${dir})
    set(qv_dir_unit_${dir} "${qv_dir_unit_found}")
  endif()
  set(${out} "${qv_dir_unit_${dir}}")
endmacro()

# qv_allowed(out from to): whether unit `from` may use unit `to`.
function(qv_allowed out from to)
  if(from STREQUAL to OR to IN_LIST qv_all_${from})
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(qv_rule out unit)
  string(REPLACE ";" ", " uses "${qv_all_${unit}}")
  if(uses STREQUAL "")
    set(${out} "${unit} may use no other unit" PARENT_SCOPE)
  else()
    set(${out} "${unit} may use ${uses}" PARENT_SCOPE)
  endif()
endfunction()

# The Qt headers only the widget units may include.
string(REPLACE "|" ";" qv_widget_dirs "${QV_QT_WIDGET_DIRS}")
foreach(dir IN LISTS qv_widget_dirs)
  get_filename_component(dir "${dir}" ABSOLUTE)
  file(GLOB names RELATIVE ${dir} ${dir}/Q*)
  foreach(name IN LISTS names)
    if(NOT name MATCHES "\\.")
      set(qv_widget_header_${name} TRUE)
    endif()
  endforeach()
endforeach()

# The first line of `file` from `start` on that reads `text`: its number in out, the place after it
# in out_next.
function(qv_line_of out out_next file_text start text)
  string(SUBSTRING "${file_text}" ${start} -1 rest)
  string(FIND "${rest}" "${text}" at)
  if(at LESS 0)
    set(${out} "?" PARENT_SCOPE)
    set(${out_next} ${start} PARENT_SCOPE)
    return()
  endif()
  math(EXPR end "${start} + ${at}")
  string(SUBSTRING "${file_text}" 0 ${end} before)
  string(REGEX MATCHALL "\n" breaks "${before}")
  list(LENGTH breaks n)
  math(EXPR n "${n} + 1")
  string(LENGTH "${text}" l)
  math(EXPR next "${end} + ${l}")
  set(${out} ${n} PARENT_SCOPE)
  set(${out_next} ${next} PARENT_SCOPE)
endfunction()

# Includes.
set(qv_source_globs)
foreach(top src tools)
  foreach(ext h hh hpp hxx h++ inc ipp tpp txx ixx cppm c cc cpp cxx c++)
    list(APPEND qv_source_globs ${QV_ROOT}/${top}/*.${ext})
  endforeach()
endforeach()
file(GLOB_RECURSE qv_files RELATIVE ${QV_ROOT} ${qv_source_globs})
list(REMOVE_DUPLICATES qv_files)
list(SORT qv_files)
# The folders of src/ an include in angle brackets may name (<model/...>); <sys/...> and the like
# are the system's.
file(GLOB qv_src_folders RELATIVE ${QV_ROOT}/src LIST_DIRECTORIES true ${QV_ROOT}/src/*)
set(qv_src_folder_names)
foreach(folder IN LISTS qv_src_folders)
  if(IS_DIRECTORY ${QV_ROOT}/src/${folder})
    list(APPEND qv_src_folder_names ${folder})
  endif()
endforeach()
string(REPLACE ";" "|" qv_src_folder_names "${qv_src_folder_names}")

# qv_header_unit(out from_dir header quoted): the unit holding `header` as included from a file in
# `from_dir` (relative to the checkout), or "" for a header that is not ours. A quoted include is
# looked up beside the including file first; one that starts ./ or ../ is always read from there.
function(qv_header_unit out from_dir header quoted)
  set(found "")
  if(quoted)
    cmake_path(SET beside NORMALIZE "${from_dir}/${header}")
    if(header MATCHES "^\\.\\.?/" OR EXISTS "${QV_ROOT}/${beside}")
      set(found "${beside}")
    endif()
  endif()
  if(found STREQUAL "")
    cmake_path(SET below_src NORMALIZE "src/${header}")
    set(found "${below_src}")
  endif()
  if(found MATCHES "^src/(.*)$")
    set(found "${CMAKE_MATCH_1}")
    if(found MATCHES "^tools/")
      set(${out} "" PARENT_SCOPE)  # src/tools is no tool
      return()
    endif()
  elseif(NOT found MATCHES "^tools/")
    set(${out} "" PARENT_SCOPE)  # outside src/ and tools/
    return()
  endif()
  get_filename_component(hdir "${found}" DIRECTORY)
  qv_unit_of(to "${hdir}")
  set(${out} "${to}" PARENT_SCOPE)
endfunction()

set(qv_include_lines 0)
foreach(file IN LISTS qv_files)
  if(file MATCHES "^src/(.*)$")
    set(path ${CMAKE_MATCH_1})
  else()
    set(path ${file})
  endif()
  get_filename_component(dir ${path} DIRECTORY)
  get_filename_component(file_dir ${file} DIRECTORY)
  qv_dir_unit(from ${dir})
  if(from STREQUAL "")
    list(APPEND qv_problems "${file}: no unit of the table holds it (add its folder to the table)")
    continue()
  endif()
  file(STRINGS ${QV_ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include")
  set(wrong)
  foreach(line IN LISTS lines)
    math(EXPR qv_include_lines "${qv_include_lines} + 1")
    set(header "")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(header "${CMAKE_MATCH_1}")
      set(quoted TRUE)
      set(shown "\"${header}\"")
    elseif(qv_src_folder_names AND line MATCHES "^[ \t]*#[ \t]*include[ \t]*<((${qv_src_folder_names})/[^>]+)>")
      set(header "${CMAKE_MATCH_1}")
      set(quoted FALSE)
      set(shown "<${header}>")
    endif()
    if(NOT header STREQUAL "")
      qv_header_unit(to "${file_dir}" "${header}" ${quoted})
      if(to STREQUAL "")
        continue()  # not a header of ours
      endif()
      qv_allowed(ok ${from} ${to})
      if(NOT ok)
        qv_rule(rule ${from})
        list(APPEND wrong "${line}" "${from} -> ${to} (${shown}): ${rule}")
      endif()
    elseif(NOT qv_widgets_${from} AND line MATCHES "^[ \t]*#[ \t]*include[ \t]*<((QtWidgets|QtPrintSupport)(/[^>]*)?|(Q[A-Za-z0-9]*))>")
      if(CMAKE_MATCH_2 OR qv_widget_header_${CMAKE_MATCH_4})
        list(APPEND wrong "${line}" "${from} -> Qt Widgets (<${CMAKE_MATCH_1}>): only the user-interface units may use Qt Widgets")
      endif()
    endif()
  endforeach()
  if(wrong)
    file(READ ${QV_ROOT}/${file} text)
    set(start 0)
    list(LENGTH wrong n)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET wrong ${i} line)
      list(GET wrong ${j} what)
      qv_line_of(number start "${text}" ${start} "${line}")
      list(APPEND qv_problems "${file}:${number}: ${what}")
    endforeach()
  endif()
endforeach()

# Targets: the qv_* libraries each library and tool links, and Qt Widgets.
file(GLOB_RECURSE qv_lists RELATIVE ${QV_ROOT} ${QV_ROOT}/src/CMakeLists.txt ${QV_ROOT}/tools/CMakeLists.txt)
list(SORT qv_lists)
set(qv_links)
foreach(list_file IN LISTS qv_lists)
  get_filename_component(dir ${list_file} DIRECTORY)
  string(REGEX REPLACE "^src/?" "" dir "${dir}")
  qv_unit_of(from "${dir}")
  if(from STREQUAL "")
    if(NOT dir STREQUAL "" AND NOT dir STREQUAL "tools")
      list(APPEND qv_problems "${list_file}: no unit of the table holds it (add its folder to the table)")
    endif()
    continue()
  endif()
  if(dir MATCHES "(^|/)ui$" AND NOT dir STREQUAL from)
    list(APPEND qv_problems "${list_file}: a ui/ target is a unit of its own (add ${dir} to the table)")
  endif()
  file(READ ${QV_ROOT}/${list_file} text)
  string(REGEX REPLACE "#[^\n]*" "" text "${text}")
  string(REGEX MATCHALL "(qv_add_library|target_link_libraries)[ \t]*\\([^)]*\\)" calls "${text}")
  foreach(call IN LISTS calls)
    string(REGEX REPLACE "^[a-z_]+[ \t]*\\((.*)\\)$" "\\1" args "${call}")
    separate_arguments(args UNIX_COMMAND "${args}")
    list(POP_FRONT args target)
    if(call MATCHES "^qv_add_library")
      set(qv_target_unit_${target} ${from})
    endif()
    string(REPLACE ";" "|" args "${args}")
    list(APPEND qv_links "${list_file}|${from}|${target}|${args}")
  endforeach()
endforeach()
foreach(link IN LISTS qv_links)
  string(REPLACE "|" ";" cells "${link}")
  list(GET cells 0 list_file)
  list(GET cells 1 from)
  list(GET cells 2 target)
  list(SUBLIST cells 3 -1 deps)
  foreach(dep IN LISTS deps)
    if(dep MATCHES "^Qt6::(Widgets|PrintSupport)$" AND NOT qv_widgets_${from})
      list(APPEND qv_problems "${list_file}: ${target} links ${dep}: only the user-interface units may use Qt Widgets")
    elseif(DEFINED qv_target_unit_${dep})
      qv_allowed(ok ${from} ${qv_target_unit_${dep}})
      if(NOT ok)
        qv_rule(rule ${from})
        list(APPEND qv_problems "${list_file}: ${target} links ${dep}: ${from} -> ${qv_target_unit_${dep}}: ${rule}")
      endif()
    endif()
  endforeach()
endforeach()

list(LENGTH qv_files nfiles)
if(qv_problems)
  foreach(problem IN LISTS qv_problems)
    message(NOTICE "${problem}")
  endforeach()
  list(LENGTH qv_problems n)
  message(FATAL_ERROR "${n} wrong-way arrows; the table of units and what each may use is at the head "
                      "of cmake/layering_check.cmake")
endif()
message(STATUS "Layering: ${nfiles} files, ${qv_include_lines} includes, every arrow points down")
