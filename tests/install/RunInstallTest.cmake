# cmake -P script behind the install tests. It writes under WORK_DIR and under one scratch
# folder of its own in the system's temporary directory (outside the source and build
# trees), which it removes when it ends, passed or failed.
#   CONFIGURE_SHARED=ON: first configures and builds SOURCE_DIR into BUILD_DIR with
#   BUILD_SHARED_LIBS=ON (programs and libraries only).
foreach(v SOURCE_DIR BUILD_DIR CONSUMER_DIR WORK_DIR GENERATOR CXX_COMPILER CONFIGURED_DATA_DIR BINDIR LIBDIR DATADIR)
  if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
    message(FATAL_ERROR "RunInstallTest.cmake needs -D${v}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND mktemp -d -t bedside-install-test.XXXXXX OUTPUT_VARIABLE scratch
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY "${scratch}")
  message(FATAL_ERROR "could not make a scratch folder")
endif()

function(fail text)
  file(REMOVE_RECURSE ${scratch})
  message(FATAL_ERROR "${text}")
endfunction()

# step(NAME [TIMEOUT s] [DIR d] COMMAND ...): runs the command, fails the test on a non-zero exit.
function(step name)
  cmake_parse_arguments(ARG "" "TIMEOUT;DIR" "COMMAND" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 240)
  endif()
  if(NOT ARG_DIR)
    set(ARG_DIR ${WORK_DIR})
  endif()
  string(TIMESTAMP start "%s")
  execute_process(COMMAND ${ARG_COMMAND} WORKING_DIRECTORY ${ARG_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${ARG_TIMEOUT})
  if(NOT rc EQUAL 0)
    fail("${name} failed (${rc}):\n${out}\n${err}")
  endif()
  string(TIMESTAMP end "%s")
  math(EXPR took "${end} - ${start}")
  message(STATUS "${name}: ok (${took} s)")
  string(STRIP "${out}" out)
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

if(CONFIGURE_SHARED)
  set(werror OFF)
  if(WERROR)
    set(werror ON)
  endif()
  # No optimisation: this build exists to be installed and started once.
  step("configure shared build" COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Plain -DBUILD_SHARED_LIBS=ON
    -DBEDSIDE_BUILD_TESTS=OFF -DBEDSIDE_BUILD_BENCH=OFF -DBEDSIDE_WERROR=${werror})
  step("build shared build" TIMEOUT 1200 COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR})
endif()

# Installed with DESTDIR under a prefix other than the configured one, then moved: nothing
# may depend on where the build thought it would be installed.
set(dest ${scratch}/dest)
set(install_prefix /opt/bedside-install-test)
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${dest}
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${install_prefix}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
if(NOT rc EQUAL 0)
  if(err MATCHES "file INSTALL cannot find \"([^\"]+)\"")
    fail("install failed: ${CMAKE_MATCH_1} is not built; build all targets before running this test")
  endif()
  fail("install failed (${rc}):\n${out}\n${err}")
endif()
if(NOT IS_DIRECTORY ${dest}${install_prefix}/${LIBDIR})
  fail("DESTDIR and --prefix were not honoured: no ${dest}${install_prefix}/${LIBDIR}")
endif()
set(prefix ${scratch}/moved/bedside)
file(MAKE_DIRECTORY ${scratch}/moved)
file(RENAME ${dest}${install_prefix} ${prefix})
message(STATUS "install with DESTDIR, moved to ${prefix}: ok")

if(NOT EXISTS ${prefix}/${LIBDIR}/cmake/Bedside/BedsideConfig.cmake)
  fail("the install put no BedsideConfig.cmake in ${prefix}/${LIBDIR}/cmake/Bedside")
endif()

set(extra_flags "")
if(SANITIZER_FLAGS)
  # The installed static libraries were built with the sanitizers; the consumer links their runtime.
  list(APPEND extra_flags "-DCMAKE_EXE_LINKER_FLAGS=${SANITIZER_FLAGS}")
endif()
if(BUILD_TYPE)
  list(APPEND extra_flags "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}")
endif()

function(check_consumer exe what)
  step("run ${what} consumer" COMMAND ${exe})
  message(STATUS "${what} consumer said: ${step_output}")
  if(NOT step_output MATCHES "^ok ")
    fail("unexpected output of the ${what} consumer: ${step_output}")
  endif()
endfunction()

# find_package: only the moved prefix may satisfy it (no package registry, no build tree).
set(consumer_build ${WORK_DIR}/consumer-build)
step("configure consumer" COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${consumer_build} -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON
  ${extra_flags})
step("build consumer" COMMAND ${CMAKE_COMMAND} --build ${consumer_build})
find_program(consumer_exe NAMES bedside_consumer PATHS ${consumer_build} NO_DEFAULT_PATH NO_CACHE)
if(NOT consumer_exe)
  fail("the consumer build made no bedside_consumer")
endif()
check_consumer(${consumer_exe} "find_package")

# pkg-config: the installed .pc files alone, compiled by hand the way a Makefile would.
find_program(pkg_config NAMES pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
step("pkg-config ekgcore" COMMAND ${pkg_config} --cflags --libs ekgcore)
separate_arguments(pc_flags UNIX_COMMAND "${step_output}")
if(NOT step_output MATCHES "-I${prefix}/")
  fail("pkg-config does not point into the moved prefix: ${step_output}")
endif()
separate_arguments(sanitizer_flags UNIX_COMMAND "${SANITIZER_FLAGS}")
set(pc_consumer ${WORK_DIR}/pkgconfig-consumer)
step("build pkg-config consumer" COMMAND ${CXX_COMPILER} -std=c++20 ${sanitizer_flags}
  ${CONSUMER_DIR}/main.cpp -o ${pc_consumer} ${pc_flags} -Wl,-rpath,${prefix}/${LIBDIR})
check_consumer(${pc_consumer} "pkg-config")

if(NOT HAVE_APP)
  file(REMOVE_RECURSE ${scratch})
  return()
endif()

# The installed program, started from a directory that is neither the source nor the build
# tree; a relative screenshot path lands there.
if(NOT IS_DIRECTORY ${prefix}/${DATADIR}/bedside/waveforms)
  fail("the data was not installed in ${prefix}/${DATADIR}/bedside")
endif()
if(NOT EXISTS ${prefix}/${DATADIR}/bedside/leads)
  fail("the 12-lead picture bundle was not installed in ${prefix}/${DATADIR}/bedside")
endif()
set(elsewhere ${scratch}/elsewhere)
file(MAKE_DIRECTORY ${elsewhere})
step("run installed bedside" DIR ${elsewhere} TIMEOUT 120
  COMMAND ${prefix}/${BINDIR}/bedside --headless --seconds 1 --screenshot shot.png)
if(NOT EXISTS ${elsewhere}/shot.png)
  fail("the installed bedside wrote no ${elsewhere}/shot.png:\n${step_output}")
endif()
file(SIZE ${elsewhere}/shot.png shot_size)
message(STATUS "installed bedside drew ${shot_size} bytes")
# The instructor's stand-in is installed with the app, and runs from the moved prefix too.
if(NOT EXISTS ${prefix}/${BINDIR}/bedside-instructor)
  fail("bedside-instructor was not installed in ${prefix}/${BINDIR}")
endif()
step("run installed bedside-instructor" DIR ${elsewhere} TIMEOUT 60
  COMMAND ${prefix}/${BINDIR}/bedside-instructor --version)
if(NOT step_output MATCHES "^bedside-instructor ")
  fail("the installed bedside-instructor did not say its version:\n${step_output}")
endif()

if(CONFIGURE_SHARED)
  # Found through RUNPATH $ORIGIN/../lib only, not through the build tree.
  find_program(readelf NAMES readelf REQUIRED)
  step("readelf bedside" COMMAND ${readelf} -d ${prefix}/${BINDIR}/bedside)
  if(NOT step_output MATCHES "R(UN)?PATH[^\n]*\\[\\$ORIGIN/\\.\\./${LIBDIR}\\]")
    fail("the installed bedside does not look for its libraries in $ORIGIN/../${LIBDIR}:\n${step_output}")
  endif()
  if(NOT step_output MATCHES "NEEDED[^\n]*libapp\\.so\\.")
    fail("the shared build's bedside does not link a versioned libapp:\n${step_output}")
  endif()
endif()

# Where the data is read from: the probe, in the build tree and copied next to the installed
# programs.
if(PROBE)
  step("probe in the build tree" COMMAND ${PROBE})
  if(NOT step_output STREQUAL "${SOURCE_DIR}/assets")
    fail("a build-tree program should read the source assets, read ${step_output}")
  endif()
  file(COPY ${PROBE} DESTINATION ${prefix}/${BINDIR})
  get_filename_component(probe_name ${PROBE} NAME)
  set(installed_probe ${prefix}/${BINDIR}/${probe_name})
  step("probe in the moved prefix" DIR ${elsewhere} COMMAND ${installed_probe})
  file(REAL_PATH ${prefix}/${DATADIR}/bedside expected)
  if(NOT step_output STREQUAL expected)
    fail("an installed program should read ${expected}, read ${step_output}")
  endif()
  # Without data beside it an installed program falls back on the configured prefix, never
  # on the source checkout.
  file(REMOVE_RECURSE ${prefix}/${DATADIR}/bedside)
  step("probe without installed data" DIR ${elsewhere} COMMAND ${installed_probe})
  if(NOT step_output STREQUAL CONFIGURED_DATA_DIR)
    fail("without its data an installed program should try ${CONFIGURED_DATA_DIR}, tried ${step_output}")
  endif()
  message(STATUS "data folders: build tree ${SOURCE_DIR}/assets, installed ${expected}")
endif()

file(REMOVE_RECURSE ${scratch})
