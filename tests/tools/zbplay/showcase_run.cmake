# The engine showcase run headless with a fixed seed and a script of input
# events; screenshots at chosen frames are checked pixel by pixel.
# -D ZBPLAY=<program> -D SHOWCASE=<folder holding assets/> -D EVENTS=<events file>
# -D WORK=<scratch folder> -D CONVERT=<ImageMagick convert>
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(ENV{XDG_DATA_HOME} "${WORK}/data")
set(LOG "${WORK}/data/Zestbox/Engine Showcase/logfile.txt")

execute_process(COMMAND "${ZBPLAY}" "${SHOWCASE}" --headless --multiple --frames 170 --seed 1234
                        --events "${EVENTS}"
                        --screenshot "30:${WORK}/start.png" --screenshot "80:${WORK}/widgets.png"
                        --screenshot "120:${WORK}/dialog.png" --screenshot "160:${WORK}/closed.png"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 280)
message(STATUS "exit ${rc}\n${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zbplay exited with ${rc}")
endif()
if(NOT EXISTS "${LOG}")
  message(FATAL_ERROR "no log at ${LOG}")
endif()
file(READ "${LOG}" log)
message(STATUS "logfile.txt:\n${log}")
string(FIND "${log}" "ERROR:" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the log has an ERROR: line")
endif()

set(failures "")

include("${CMAKE_CURRENT_LIST_DIR}/pixelcheck.cmake")

set(white "min(r,min(g,b))")
set(dark "max(r,max(g,b))")
# The background gradient is never whiter than about 190 nor purely saturated.
foreach(shot start widgets closed)
  expect("title text in the serif font" ${shot} 40 24 470 44 "${white}" maxima GREATER 230)
  expect("subtitle text" ${shot} 40 84 600 26 "${white}" maxima GREATER 230)
  expect("button label" ${shot} 40 148 150 28 "${white}" maxima GREATER 230)
  expect("the logo bitmap's red rim" ${shot} 752 70 20 20 "r-b" maxima GREATER 100)
  expect("the animated sprite" ${shot} 500 180 64 64 "r-b" maxima GREATER 120)
  expect("sparks" ${shot} 700 200 200 200 "${white}" maxima GREATER 200)
  expect("the movie's red bar" ${shot} 500 420 160 128 "r-g-b" maxima GREATER 180)
  expect("atlas icons" ${shot} 40 640 40 30 "r-b" maxima GREATER 150)
endforeach()

# Before any input: toggle off, the first radio button on, the slider thumb
# at a quarter, an empty text edit.
expect("toggle off: no check mark" start 50 220 20 20 "r-b" maxima LESS 60)
expect("first radio button on" start 55 285 10 10 "${white}" maxima GREATER 200)
expect("third radio button off" start 155 285 10 10 "${white}" maxima LESS 150)
expect("slider thumb at a quarter" start 110 402 30 28 "r-b" maxima GREATER 120)
expect("no thumb at the right" start 320 402 40 28 "r-b" maxima LESS 60)
expect("empty text edit" start 50 338 120 26 "${dark}" minima GREATER 100)

# After the clicks, the drag and the typing.
expect("toggle on: check mark" widgets 50 220 20 20 "r-b" maxima GREATER 120)
expect("first radio button off" widgets 55 285 10 10 "${white}" maxima LESS 150)
expect("third radio button on" widgets 155 285 10 10 "${white}" maxima GREATER 200)
expect("slider thumb moved away" widgets 110 402 30 28 "r-b" maxima LESS 60)
expect("slider thumb at the right" widgets 320 402 40 28 "r-b" maxima GREATER 120)
expect("typed text" widgets 50 338 120 26 "${dark}" minima LESS 80)

# The dialog's panel covers the middle of the screen, then is gone again.
expect("dialog panel" dialog 300 400 40 40 "${dark}" maxima LESS 80)
expect("dialog text" dialog 312 264 400 100 "${white}" maxima GREATER 230)
expect("no panel before" widgets 300 400 40 40 "${dark}" maxima GREATER 100)
expect("no panel after" closed 300 400 40 40 "${dark}" maxima GREATER 100)

if(failures)
  message(FATAL_ERROR "screenshots in ${WORK}:${failures}")
endif()
