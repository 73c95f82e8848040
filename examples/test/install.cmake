# `cmake --install` of the build into PREFIX; checks what lands where, builds the C examples
# against that tree through pkg-config alone, and runs the Dorvik and Marbeck user from it.
#   cmake -DBUILD=<build folder> -DPREFIX=<scratch folder> -DLIBDIR=lib -DBINDIR=bin
#         -DINCLUDEDIR=include -DCC=<C compiler> [-DEXTRA_CFLAGS=...] -DEXAMPLES=<examples/> -P ...
cmake_minimum_required(VERSION 3.25)

function(fail text)
  message(FATAL_ERROR "${text}")
endfunction()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    fail("${what} failed (${rc}): ${command}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
run("the install" "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}")

foreach(file ${BINDIR}/tellavix ${BINDIR}/boxsim
             ${LIBDIR}/libtellavix.so ${LIBDIR}/libdorvik.so ${LIBDIR}/libmarbeck.so
             ${INCLUDEDIR}/tellavix/ipc_block.h ${INCLUDEDIR}/tellavix/api.h
             ${INCLUDEDIR}/dorvik.h ${INCLUDEDIR}/marbeck.h
             ${LIBDIR}/pkgconfig/tellavix-ipc.pc ${LIBDIR}/pkgconfig/tellavix-api.pc
             ${LIBDIR}/pkgconfig/dorvik.pc ${LIBDIR}/pkgconfig/marbeck.pc)
  if(NOT EXISTS "${PREFIX}/${file}")
    fail("the install has no ${file}")
  endif()
endforeach()
run("the installed simulator" "${PREFIX}/${BINDIR}/boxsim" --help)

# Only the installed tree: no pkg-config file of the system, nothing of the sources.
set(ENV{PKG_CONFIG_LIBDIR} "${PREFIX}/${LIBDIR}/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
separate_arguments(extra UNIX_COMMAND "${EXTRA_CFLAGS}")
set(cflags -std=c11 -Wall -Wextra -Werror -pedantic ${extra})
set(work "${PREFIX}/work")
file(MAKE_DIRECTORY "${work}")

run("pkg-config" pkg-config --cflags tellavix-ipc)
separate_arguments(flags UNIX_COMMAND "${out}")
run("building ipc_peer" "${CC}" ${cflags} ${flags} "${EXAMPLES}/ipc_peer.c" -o "${work}/ipc_peer")

run("pkg-config" pkg-config --cflags tellavix-api)
separate_arguments(flags UNIX_COMMAND "${out}")
run("building api_host" "${CC}" ${cflags} ${flags} "${EXAMPLES}/api_host.c" -ldl
    -o "${work}/api_host")

run("pkg-config" pkg-config --cflags --libs dorvik marbeck)
separate_arguments(flags UNIX_COMMAND "${out}")
run("building test_station" "${CC}" ${cflags} "${EXAMPLES}/test_station.c" ${flags}
    -Wl,-rpath,${PREFIX}/${LIBDIR} -o "${work}/test_station")
run("the installed test_station" "${work}/test_station" "${work}" "${EXAMPLES}/tpms_layout.ini")
if(NOT out MATCHES "layout TPMS: 5 elements, 8 bytes" OR NOT out MATCHES "PASS\n" OR NOT out MATCHES "FAIL\n"
   OR NOT EXISTS "${work}/run1_001.txt")
  fail("the installed test_station printed:\n${out}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
