# Assembles the game's asset tree in the build tree:
#   <OUT>            the committed texts and scripts, the fonts, the generated media
# -D OUT=<folder> -D STAMP=<file> -D SOURCE=<assets/game> -D FONTS=<assets/fonts>
# -D MKCONTENT=<tool> -D MKVECFONT=<tool> -D TITLEFONT=<ttf> -D LISTFONT=<ttf>
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

file(REMOVE_RECURSE "${OUT}")
file(REMOVE "${STAMP}")
file(COPY "${SOURCE}/" DESTINATION "${OUT}")
file(COPY "${FONTS}/arial.mvec" DESTINATION "${OUT}/fonts")
run("${MKVECFONT}" "${TITLEFONT}" "${OUT}/fonts/title.mvec")
# The scene's item list is written in the bold sans.
run("${MKVECFONT}" "${LISTFONT}" "${OUT}/fonts/HOGList.mvec")
run("${MKCONTENT}" game "${OUT}")
file(TOUCH "${STAMP}")
