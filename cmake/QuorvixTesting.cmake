# SPDX-License-Identifier: GPL-3.0-or-later
# quorvix_add_gtest(<name> SOURCES ... [LIBS ...] [LAB] [LAB_ARGS ...] [TIMEOUT s] [LABELS ...])
#
# Builds a GoogleTest program and registers it with CTest. A LAB test runs inside a fresh,
# isolated network namespace made by scripts/lab.sh (LAB_ARGS are passed to it, e.g.
# "--veth qva=10.77.1.1/24,qvb=10.77.1.2/24"), so nothing it sends can leave the machine.
set(QUORVIX_LAB_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/lab.sh)

function(quorvix_register_test name)
  cmake_parse_arguments(T "LAB" "TIMEOUT" "COMMAND;LAB_ARGS;LABELS;ENVIRONMENT" ${ARGN})
  if(T_LAB)
    add_test(NAME ${name} COMMAND ${QUORVIX_LAB_SCRIPT} ${T_LAB_ARGS} -- ${T_COMMAND})
    list(APPEND T_LABELS lab)
  else()
    add_test(NAME ${name} COMMAND ${T_COMMAND})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QUORVIX_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QUORVIX_SOURCE_DIR=${PROJECT_SOURCE_DIR};${T_ENVIRONMENT}")
endfunction()

function(quorvix_add_gtest name)
  cmake_parse_arguments(T "LAB" "TIMEOUT" "SOURCES;LIBS;LAB_ARGS;LABELS;ENVIRONMENT" ${ARGN})
  # A lab test gets the main() that refuses to run outside the lab, so it is safe even
  # when someone starts the program by hand.
  if(T_LAB)
    set(_main ${PROJECT_SOURCE_DIR}/tests/support/labmain.cpp)
    set(_lab LAB)
  else()
    set(_main ${PROJECT_SOURCE_DIR}/tests/support/main.cpp)
    set(_lab)
  endif()
  add_executable(${name} ${T_SOURCES} ${_main})
  target_link_libraries(${name} PRIVATE quorvix_testsupport GTest::gtest GTest::gmock ${T_LIBS})
  quorvix_register_test(${name} ${_lab} COMMAND $<TARGET_FILE:${name}>
    LAB_ARGS ${T_LAB_ARGS} LABELS ${T_LABELS} TIMEOUT ${T_TIMEOUT} ENVIRONMENT ${T_ENVIRONMENT})
endfunction()

# quorvix_add_qtest(<name> SOURCES ... [LIBS ...] [LAB] [LAB_ARGS ...] [TIMEOUT s] [LABELS ...]
#                   [ENVIRONMENT ...])
#
# Builds a Qt Test program for windows and controls and registers it with CTest; it runs on the
# offscreen platform, so it needs no display. A LAB test (windows driven by real services and
# servers) runs in the network lab like a LAB GoogleTest; its source ends with
# QUORVIX_QTEST_LAB_MAIN (tests/support/labqtest.h), which refuses to run anywhere else.
function(quorvix_add_qtest name)
  cmake_parse_arguments(T "LAB" "TIMEOUT" "SOURCES;LIBS;LAB_ARGS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  if(T_LAB)
    target_link_libraries(${name} PRIVATE quorvix_testsupport)
    set(_lab LAB)
  else()
    set(_lab)
  endif()
  quorvix_register_test(${name} ${_lab} COMMAND $<TARGET_FILE:${name}> LAB_ARGS ${T_LAB_ARGS}
    LABELS gui ${T_LABELS} TIMEOUT ${T_TIMEOUT} ENVIRONMENT QT_QPA_PLATFORM=offscreen ${T_ENVIRONMENT})
endfunction()
