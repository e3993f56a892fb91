# Region checks of screenshots for the engine test host's runs.
# Needs CONVERT (ImageMagick convert) and WORK (the folder of the shots);
# expect() adds its failures to the caller's "failures" list.

# One ImageMagick measure of a region: an fx expression reduced over the
# region ("maxima" or "minima"), scaled to 0..255.
function(measure var shot x y w h expr reduce)
  execute_process(COMMAND "${CONVERT}" "${WORK}/${shot}.png" -crop "${w}x${h}+${x}+${y}" +repage
                          -fx "${expr}" -format "%[fx:int(255*${reduce}+0.5)]" info:
                  OUTPUT_VARIABLE value RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "convert failed on ${shot}.png")
  endif()
  string(STRIP "${value}" value)
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

# expect(<what> <shot> x y w h <expr> maxima|minima GREATER|LESS <limit>)
function(expect what shot x y w h expr reduce op limit)
  measure(v ${shot} ${x} ${y} ${w} ${h} "${expr}" ${reduce})
  message(STATUS "${shot}: ${what}: ${reduce} of ${expr} = ${v}")
  if(NOT v ${op} ${limit})
    set(failures "${failures}\n${shot}: ${what}: ${v} not ${op} ${limit}" PARENT_SCOPE)
  endif()
endfunction()
