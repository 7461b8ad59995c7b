# cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

set(expected
    bin/kv512
    bin/kv512-sim
    bin/kv512-station
    share/applications/kv512-station.desktop
    share/icons/hicolor/scalable/apps/kv512-station.svg)
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "installed files:\n  ${installed}\nexpected:\n  ${expected}")
endif()

foreach(program kv512 kv512-sim kv512-station)
    execute_process(COMMAND test -x "${PREFIX}/bin/${program}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${program} is not executable")
    endif()
endforeach()

# The installed tools run from where they were put.
execute_process(COMMAND "${PREFIX}/bin/kv512" --version RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^kv512 [0-9]")
    message(FATAL_ERROR "kv512 --version: ${rc} ${out}")
endif()
execute_process(COMMAND "${PREFIX}/bin/kv512-sim" --help RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kv512-sim --help: ${rc}")
endif()

# The desktop entry starts what was installed and names the installed icon.
file(READ "${PREFIX}/share/applications/kv512-station.desktop" desktop)
if(NOT desktop MATCHES "\nExec=kv512-station\n" OR NOT desktop MATCHES "\nIcon=kv512-station\n")
    message(FATAL_ERROR "desktop entry does not start kv512-station with its icon")
endif()
file(READ "${PREFIX}/share/icons/hicolor/scalable/apps/kv512-station.svg" icon)
if(NOT icon MATCHES "<svg")
    message(FATAL_ERROR "the icon is no SVG")
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
    execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} "${PREFIX}/share/applications/kv512-station.desktop"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
        message(FATAL_ERROR "desktop-file-validate: ${out}")
    endif()
else()
    message(STATUS "desktop-file-validate not found: the desktop entry is not validated")
endif()
