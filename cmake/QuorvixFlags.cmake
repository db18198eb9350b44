# SPDX-License-Identifier: GPL-3.0-or-later
# Compiler flags shared by every target of the tree.

add_compile_options(-Wall -Wextra)
if(QUORVIX_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Werror)
endif()

if(QUORVIX_SANITIZE)
  string(REPLACE ";" "," _san "${QUORVIX_SANITIZE}")
  add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${_san})
endif()

if(QUORVIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUORVIX_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  # Libraries get coverage instrumentation; only the fuzz targets link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
