# Warnings for the project's own code only.
set(ZB_WARNINGS -Wall -Wextra)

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
