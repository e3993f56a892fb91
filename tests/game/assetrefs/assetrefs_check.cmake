# Checks that every file the scripts, layouts and animation files of an asset
# folder name is in that folder: quoted texts that look like asset names
# (a known extension, or a name under an asset folder without one, which the
# engine completes with its standard extensions); a bare file name may also
# lie beside the file that names it. Name options after "?" are
# cut; names with printf-style fields are patterns and are left out, and so
# are pieces of names that a script joins (they start with "_" or ".").
# -D ASSETS=<folder> [-D EXPECT=<number of missing names>]
cmake_minimum_required(VERSION 3.25)

get_filename_component(ASSETS "${ASSETS}" ABSOLUTE)
set(extensions png jpg jp2 ogg spx lua mvec xml anm txt ogv psd y3d dae)
list(JOIN extensions "|" ext_alternatives)
set(with_extension "^[A-Za-z0-9][A-Za-z0-9_./&-]*\\.(${ext_alternatives})$")
set(without_extension "^(images|audio|fx|gui|cursor|find|split|portraits|journal|movies|fonts|minigames)/[A-Za-z0-9_./&-]+$")

file(GLOB_RECURSE sources RELATIVE "${ASSETS}" "${ASSETS}/*.lua" "${ASSETS}/*.xml")
set(missing "")
set(checked 0)
foreach(source ${sources})
  file(READ "${ASSETS}/${source}" text)
  # One list entry per quoted text; semicolons would split entries.
  string(REPLACE ";" " " text "${text}")
  string(REGEX MATCHALL "\"[^\"\n]*\"|'[^'\n]*'" quoted "${text}")
  foreach(q ${quoted})
    string(LENGTH "${q}" length)
    math(EXPR inner "${length} - 2")
    string(SUBSTRING "${q}" 1 ${inner} name)
    string(REGEX REPLACE "\\?.*$" "" name "${name}")
    if(name MATCHES "%" OR name MATCHES "\\.\\.")
      continue()
    endif()
    set(found FALSE)
    if(name MATCHES "${with_extension}")
      math(EXPR checked "${checked} + 1")
      # A bare file name (an animation's strip, a particle texture) lies
      # beside the file that names it.
      get_filename_component(folder "${source}" DIRECTORY)
      if(EXISTS "${ASSETS}/${name}" OR (NOT name MATCHES "/" AND EXISTS "${ASSETS}/${folder}/${name}"))
        set(found TRUE)
      endif()
    elseif(name MATCHES "${without_extension}")
      math(EXPR checked "${checked} + 1")
      if(IS_DIRECTORY "${ASSETS}/${name}")
        set(found TRUE)
      endif()
      foreach(ext ${extensions})
        if(EXISTS "${ASSETS}/${name}.${ext}")
          set(found TRUE)
        endif()
      endforeach()
    else()
      continue()
    endif()
    if(NOT found)
      list(APPEND missing "${source}: ${name}")
    endif()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES missing)
list(LENGTH missing count)
list(JOIN missing "\n  " report)
message(STATUS "${checked} names checked in ${ASSETS}")
if(DEFINED EXPECT)
  if(NOT count EQUAL EXPECT)
    message(FATAL_ERROR "found ${count} missing names, expected ${EXPECT}:\n  ${report}")
  endif()
elseif(count GREATER 0)
  message(FATAL_ERROR "${count} names without their file:\n  ${report}")
endif()
