# SPDX-License-Identifier: GPL-3.0-or-later
# quorvix_embed_text(<out .cpp> <input file> <C++ symbol>)
#
# Compiles a text file into the program as `extern const char <symbol>[]` (NUL-terminated),
# so a program finds its built-in data from any directory. The .cpp is regenerated whenever
# the input changes.
set(QUORVIX_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: cmake -DIN=... -DOUT=... -DSYMBOL=... -P QuorvixEmbed.cmake
  file(READ "${IN}" _hex HEX)
  string(LENGTH "${_hex}" _len)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _bytes "${_hex}")
  # Break the byte list into lines so the generated file stays readable by tools.
  string(REGEX REPLACE "(('[^']*',){16})" "\\1\n  " _bytes "${_bytes}")
  file(WRITE "${OUT}.tmp"
    "// Generated from ${IN}; do not edit.\n"
    "extern const char ${SYMBOL}[];\n"
    "const char ${SYMBOL}[] = {\n  ${_bytes}'\\0'};\n")
  file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUT}.tmp")
  return()
endif()

function(quorvix_embed_text out in symbol)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} -DSYMBOL=${symbol} -P ${QUORVIX_EMBED_SCRIPT}
    DEPENDS ${in} ${QUORVIX_EMBED_SCRIPT}
    COMMENT "Embedding ${in}"
    VERBATIM)
endfunction()
