# Warnings for the project's own code only (generated and outside code is
# compiled without these). They are errors only where asked for: test.sh's
# builds keep the code free of them, while a player's or a packager's build
# on another compiler, which may warn of more, builds on.
option(ZB_WERROR "Treat warnings in the project's own code as errors" OFF)
set(ZB_WARNINGS -Wall -Wextra)
if(ZB_WERROR)
  list(APPEND ZB_WARNINGS -Werror)
endif()
# The sources silence a few false positives of g++ by their names, which
# clang does not all know.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND ZB_WARNINGS -Wno-unknown-warning-option)
endif()

# A layer is one static library built from every .cpp under its folder.
function(zb_layer name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    set(srcs ${CMAKE_BINARY_DIR}/zb_empty.cpp)
    file(WRITE ${srcs} "")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ZB_WARNINGS})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
endfunction()
