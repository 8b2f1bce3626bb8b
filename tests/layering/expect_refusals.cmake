# Runs the layering check on the fixture tree, which holds arrows of every kind the check refuses
# beside ones that point down, and expects it to fail naming exactly the refusals of expected.txt.
#   cmake -DQV_CHECK=<layering_check.cmake> -DQV_FIXTURE=<fixture folder> -P expect_refusals.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${CMAKE_COMMAND} -DQV_ROOT=${QV_FIXTURE} -DQV_QT_WIDGET_DIRS=${QV_FIXTURE}/qt/QtWidgets
                        -P ${QV_CHECK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "The layering check passed a tree with wrong-way arrows:\n${out}${err}")
endif()
string(REPLACE "\n" ";" lines "${err}")
list(FILTER lines INCLUDE REGEX "^(src|tools)/")
list(SORT lines)
file(STRINGS ${QV_FIXTURE}/expected.txt expected)
list(SORT expected)
set(missing ${expected})
list(REMOVE_ITEM missing ${lines})
set(unexpected ${lines})
list(REMOVE_ITEM unexpected ${expected})
if(missing OR unexpected)
  string(REPLACE ";" "\n  " missing "${missing}")
  string(REPLACE ";" "\n  " unexpected "${unexpected}")
  message(FATAL_ERROR "The layering check's refusals differ from expected.txt.\nNot named:\n  ${missing}\n"
                      "Named wrongly:\n  ${unexpected}\nIts output:\n${err}")
endif()
