# cmake -DEKGSYNTH=<ekgsynth> -DOUTPUT=<bundle> -DWORK_DIR=<scratch folder> -P MakeLeadsBundle.cmake
#
# The 12-lead view's image bundle: one 12-lead print-out per rhythm of the engine's catalogue,
# drawn by ekgsynth and named by the rhythm's catalogue name ("Normal Sinus.png"), packed as an
# uncompressed tar with a fixed time on every file, in name order.
cmake_minimum_required(VERSION 3.25)
foreach(v EKGSYNTH OUTPUT WORK_DIR)
  if(NOT ${v})
    message(FATAL_ERROR "MakeLeadsBundle.cmake needs -D${v}=...")
  endif()
endforeach()

# The print-out's layout: three rows of four leads, 2.5 s each, and a lead II rhythm strip.
set(leads "I,aVR,V1,V4;II,aVL,V2,V5;III,aVF,V3,V6;II")

execute_process(COMMAND ${EKGSYNTH} --list-rhythms
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ekgsynth --list-rhythms failed (${status}): ${errors}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
string(REPLACE "\n" ";" lines "${listing}")
set(files "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "\t.*$" "" name "${line}")
  # A picture is named by its file: a name that cannot be one file of the archive stops the build.
  if(name MATCHES "[/\\\\]" OR name MATCHES "^\\." OR name STREQUAL "None")
    message(FATAL_ERROR "The rhythm \"${name}\" cannot name a 12-lead picture")
  endif()
  execute_process(COMMAND ${EKGSYNTH} --rhythm "${name}" --leads "${leads}" --duration-ms 10000 --interval-ms 1
                          --px-per-mm 4 --format none --png "${WORK_DIR}/${name}.png"
    ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ekgsynth could not draw the 12-lead of \"${name}\" (${status}): ${errors}")
  endif()
  list(APPEND files "${name}.png")
endforeach()
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "ekgsynth listed no rhythms")
endif()
list(SORT files)

execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUTPUT}.part --format=gnutar "--mtime=2000-01-01 00:00:00 UTC" -- ${files}
  WORKING_DIRECTORY ${WORK_DIR} ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not pack ${OUTPUT} (${status}): ${errors}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "12-lead bundle: ${count} pictures in ${OUTPUT}")
