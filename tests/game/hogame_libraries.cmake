# The game program maps at start only what every run needs: the libraries of
# the PSD reader (Magick++) and of the HTTP client (libcurl) are loaded on
# their first use.
# -D HOGAME=<program>
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ldd "${HOGAME}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ldd failed (${rc}): ${err}")
endif()
string(REGEX MATCHALL "lib(curl|Magick)[^ \t\n]*" found "${out}")
if(found)
  message(FATAL_ERROR "mapped at start: ${found}")
endif()
