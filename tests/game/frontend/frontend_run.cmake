# The game's front end on the built asset folder, run headless from a first
# start: screenshots of every screen the main menu reaches are checked at a
# few places each, and the log must stay free of errors.
# -D HOGAME=<program> -D ASSETS=<built asset folder> -D EVENTS=<events file>
# -D WORK=<scratch folder> -D CONVERT=<ImageMagick convert>
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(ENV{XDG_DATA_HOME} "${WORK}/data")
set(LOG "${WORK}/data/brassKite/Orvella Jubiloom/logfile.txt")

set(shots newplayer:40 menu:115 options:175 hiscores:295 credits:415 players:535 quit:655 menu2:715 movie:840
          intro:950)
set(args "")
foreach(shot ${shots})
  string(REPLACE ":" ";" parts "${shot}")
  list(GET parts 0 name)
  list(GET parts 1 frame)
  list(APPEND args --screenshot "${frame}:${WORK}/${name}.png")
endforeach()
execute_process(COMMAND "${HOGAME}" "${ASSETS}" --headless --multiple --frames 960 --seed 7 --events "${EVENTS}"
                        ${args}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 1100)
message(STATUS "exit ${rc}\n${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "hogame exited with ${rc}")
endif()
file(READ "${LOG}" log)
message(STATUS "logfile.txt:\n${log}")
foreach(bad "ERROR" "Lua error" "Failed to find" "Missing string")
  string(FIND "${log}" "${bad}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the log has \"${bad}\"")
  endif()
endforeach()

set(failures "")
include("${CMAKE_CURRENT_LIST_DIR}/../../tools/zbplay/pixelcheck.cmake")
set(lightest "min(r,min(g,b))")

# The parchment dialogs: the small one asks for a name and before quitting,
# the large one holds the options and the prologue.
foreach(shot newplayer quit)
  expect("small parchment panel" ${shot} 296 470 16 10 "${lightest}" minima GREATER 100)
endforeach()
foreach(shot menu menu2)
  expect("no small panel over the menu" ${shot} 296 470 16 10 "${lightest}" minima LESS 90)
  expect("no large panel over the menu" ${shot} 240 520 16 40 "${lightest}" minima LESS 80)
endforeach()
expect("large parchment panel" options 240 520 16 40 "${lightest}" minima GREATER 110)
# The prologue's page is as tall as its paragraph.
expect("the prologue's parchment page" intro 240 300 16 40 "${lightest}" minima GREATER 110)

# With a player the menu greets them and offers to change player.
expect("greeting" menu 440 214 140 24 "r-b" maxima GREATER 35)
expect("no greeting before the first player" newplayer 440 214 140 24 "r-b" maxima LESS 25)
expect("change-player button" menu 432 280 20 8 "r-b" maxima GREATER 85)
expect("no change-player button before the first player" newplayer 432 280 20 8 "r-b" maxima LESS 70)

# The options show the volume slider's red-capped thumb towards the right.
expect("volume thumb" options 640 254 120 30 "r-g-b" maxima GREATER 25)
expect("no thumb on the menu" menu 640 254 120 30 "r-g-b" maxima LESS 10)

# The dark glass screens: high scores with the default table, the credits
# with a gold header, the player list with the new player's row.
foreach(shot hiscores credits)
  expect("glass panel" ${shot} 100 400 20 20 "max(r,max(g,b))" maxima LESS 80)
endforeach()
# The player list's glass holds its rows and the buttons beside them.
expect("glass panel" players 240 400 20 20 "max(r,max(g,b))" maxima LESS 80)
expect("best score" hiscores 620 228 120 30 "${lightest}" maxima GREATER 190)
expect("no score column in the credits" credits 620 228 120 30 "${lightest}" maxima LESS 80)
expect("gold credits header" credits 150 232 120 30 "r-b" maxima GREATER 100)
expect("no header colour in the score table" hiscores 150 232 120 30 "r-b" maxima LESS 40)
expect("the chosen player's row, lit amber" players 400 232 40 16 "r-b" minima GREATER 90)
expect("no row in the score table" hiscores 600 232 40 16 "${lightest}" minima LESS 80)

# New Game plays the intro movie over the whole screen with its Skip
# button; skipping it fades into the prologue.
expect("the movie covers the title ribbon" movie 230 60 30 30 "r-b" minima LESS 30)
expect("the title ribbon on the menu" menu 230 60 30 30 "r-b" minima GREATER 35)
expect("Skip button over the movie" movie 840 704 20 10 "r-b" maxima GREATER 90)
expect("no Skip button after the movie" intro 840 704 20 10 "r-b" maxima LESS 40)
# The prologue ends in its Begin button, a dark plaque with a cream label,
# which fades on to the first scene.
expect("Begin button's plaque" intro 445 484 20 16 "${lightest}" maxima LESS 95)
expect("Begin button's label" intro 487 484 50 16 "${lightest}" maxima GREATER 180)

if(failures)
  message(FATAL_ERROR "screenshots in ${WORK}:${failures}")
endif()
