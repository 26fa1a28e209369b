# The program is built in floors: one folder, one static library, and a floor uses only the
# floors below it. The build holds to that order: a floor's headers are reachable as
# "<folder>/<file>.h" only from the floor itself and from the floors that link it (directly or
# through a floor in between), because its include root is a folder of the build that holds
# nothing but a link to that one folder. An include that climbs a floor does not compile.
#
#   danovik_floor(<folder> SOURCES <files...> USES <floors and libraries below...>)
#
# makes the library danovik_<folder>.
function(danovik_floor name)
  cmake_parse_arguments(FLOOR "" "" "SOURCES;USES" ${ARGN})
  set(root ${PROJECT_BINARY_DIR}/floors/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  add_library(danovik_${name} STATIC ${FLOOR_SOURCES})
  target_include_directories(danovik_${name} PUBLIC ${root})
  target_link_libraries(danovik_${name} PUBLIC ${FLOOR_USES})
endfunction()
