# Checks that every layer includes only the layers below it:
#   engine/          no helix/ or game/ header
#   helix/, game/    no port/, SDL or OpenGL header (engine headers only)
#   port/            no engine/, helix/ or game/ header
# and the engine headers that helix/ and game/ include reach no port/, SDL or
# OpenGL header through their own includes either.
# -D ROOT=<source tree>. Fails with one line per offending include.
# -D EXPECT=<n> turns it round for its own test: passes only when exactly n
# offending includes are found.
cmake_minimum_required(VERSION 3.25)

set(rules
  "engine|#[ \t]*include[ \t]*[\"<](helix|game)/"
  "helix|#[ \t]*include[ \t]*[\"<](port/|SDL|GL/|GLES|EGL/|KHR/|epoxy/)"
  "game|#[ \t]*include[ \t]*[\"<](port/|SDL|GL/|GLES|EGL/|KHR/|epoxy/)"
  "port|#[ \t]*include[ \t]*[\"<](engine|helix|game)/")

set(found "")
set(count 0)
foreach(rule ${rules})
  string(REPLACE "|" ";" parts "${rule}")
  list(POP_FRONT parts layer)
  list(JOIN parts "|" pattern)
  file(GLOB_RECURSE files "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.hpp" "${ROOT}/${layer}/*.inc"
       "${ROOT}/${layer}/*.c" "${ROOT}/${layer}/*.cpp")
  foreach(path ${files})
    file(STRINGS "${path}" lines REGEX "${pattern}")
    foreach(line ${lines})
      file(RELATIVE_PATH name "${ROOT}" "${path}")
      string(APPEND found "${name}: ${line}\n")
      math(EXPR count "${count} + 1")
    endforeach()
  endforeach()
endforeach()

set(platform "#[ \t]*include[ \t]*[\"<](port/|SDL|GL/|GLES|EGL/|KHR/|epoxy/)")
set(queue "")
foreach(layer helix game)
  file(GLOB_RECURSE files "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(path ${files})
    file(STRINGS "${path}" lines REGEX "#[ \t]*include[ \t]*\"engine/")
    foreach(line ${lines})
      string(REGEX REPLACE ".*\"(engine/[^\"]+)\".*" "\\1" header "${line}")
      list(APPEND queue "${header}")
    endforeach()
  endforeach()
endforeach()
set(seen "")
while(queue)
  list(POP_FRONT queue header)
  if(header IN_LIST seen OR NOT EXISTS "${ROOT}/${header}")
    continue()
  endif()
  list(APPEND seen "${header}")
  file(STRINGS "${ROOT}/${header}" lines REGEX "#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "${platform}")
      string(APPEND found "${header} (seen by helix/ or game/): ${line}\n")
      math(EXPR count "${count} + 1")
    elseif(line MATCHES "\"(engine/[^\"]+)\"")
      list(APPEND queue "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endwhile()

if(DEFINED EXPECT)
  if(NOT count EQUAL EXPECT)
    message(FATAL_ERROR "${count} offending includes found, expected ${EXPECT}:\n${found}")
  endif()
  message(STATUS "all ${count} offending includes found:\n${found}")
  return()
endif()
if(found)
  message(FATAL_ERROR "includes that cross the layers:\n${found}")
endif()
message(STATUS "layers: every include points down")
