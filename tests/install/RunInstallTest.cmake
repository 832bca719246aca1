# cmake -P script behind the install test. Everything it writes stays under WORK_DIR.
foreach(v BUILD_DIR CONSUMER_DIR WORK_DIR GENERATOR CXX_COMPILER)
  if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
    message(FATAL_ERROR "RunInstallTest.cmake needs -D${v}=...")
  endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
set(consumer_build ${WORK_DIR}/consumer-build)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(step name)
  execute_process(COMMAND ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
    TIMEOUT 240)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name} failed (${rc}):\n${out}\n${err}")
  endif()
  message(STATUS "${name}: ok")
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

# cmake --install copies every installed target, so the whole build must exist.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
if(NOT rc EQUAL 0)
  if(err MATCHES "file INSTALL cannot find \"([^\"]+)\"")
    message(FATAL_ERROR "install failed: ${CMAKE_MATCH_1} is not built; build all targets before running this test")
  endif()
  message(FATAL_ERROR "install failed (${rc}):\n${out}\n${err}")
endif()
message(STATUS "install: ok")

if(NOT EXISTS ${prefix}/lib/cmake/Bedside/BedsideConfig.cmake AND NOT EXISTS ${prefix}/lib64/cmake/Bedside/BedsideConfig.cmake)
  file(GLOB_RECURSE found ${prefix}/*BedsideConfig.cmake)
  if(NOT found)
    message(FATAL_ERROR "the install put no BedsideConfig.cmake under ${prefix}")
  endif()
endif()

set(extra_flags "")
if(SANITIZE)
  # The installed static libraries were built with the sanitizers; the consumer links their runtime.
  list(APPEND extra_flags "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
endif()
if(BUILD_TYPE)
  list(APPEND extra_flags "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}")
endif()

# Only the scratch prefix may satisfy find_package: no package registry, no build tree.
step("configure consumer" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${consumer_build} -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON
  ${extra_flags})
step("build consumer" ${CMAKE_COMMAND} --build ${consumer_build})

find_program(consumer_exe NAMES bedside_consumer PATHS ${consumer_build} NO_DEFAULT_PATH REQUIRED)
step("run consumer" ${consumer_exe})
string(STRIP "${step_output}" step_output)
message(STATUS "consumer said: ${step_output}")
if(NOT step_output MATCHES "^ok ")
  message(FATAL_ERROR "unexpected consumer output: ${step_output}")
endif()
