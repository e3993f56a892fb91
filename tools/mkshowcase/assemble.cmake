# Assembles the showcase asset tree in the build tree:
#   <OUT>/assets        the committed text files, the generated media, two fonts
#   <OUT>/assets/media.qfp  the atlas icons and the sounds, as one pack
# -D OUT=<folder> -D SOURCE=<assets/showcase> -D FONTS=<assets/fonts>
# -D MKSHOWCASE=<tool> -D MKVECFONT=<tool> -D QFPACK=<tool> -D SERIF=<ttf>
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

file(REMOVE_RECURSE "${OUT}/media" "${OUT}/packed" "${OUT}/assets")
run("${MKSHOWCASE}" "${OUT}/media")
file(COPY "${SOURCE}/" DESTINATION "${OUT}/assets")
# The pack holds what the asset list names as folders of many small files.
file(MAKE_DIRECTORY "${OUT}/packed")
file(RENAME "${OUT}/media/atlas" "${OUT}/packed/atlas")
file(RENAME "${OUT}/media/sound" "${OUT}/packed/sound")
file(COPY "${OUT}/media/" DESTINATION "${OUT}/assets")
run("${QFPACK}" "${OUT}/assets/media.qfp" "${OUT}/packed")
# Particle textures are found beside their script.
file(COPY "${OUT}/media/images/spark.png" DESTINATION "${OUT}/assets/fx")
file(COPY "${FONTS}/default.mvec" DESTINATION "${OUT}/assets/fonts")
run("${MKVECFONT}" "${SERIF}" "${OUT}/assets/fonts/serif.mvec")
