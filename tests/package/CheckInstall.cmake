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
    lib/kv512/kv512-plot.so
    lib/kv512/kv512-print.so
    lib/systemd/system/kv512-serve@.service
    share/applications/kv512-station.desktop
    share/bash-completion/completions/kv512
    share/doc/kv512-station/changelog.gz
    share/doc/kv512-station/copyright
    share/doc/kv512-station/examples/mqtt/kv512.acl
    share/doc/kv512-station/examples/mqtt/mosquitto-kv512.conf
    share/doc/kv512-station/examples/mqtt/serve.env
    share/icons/hicolor/scalable/apps/kv512-station.svg
    share/man/man1/kv512-sim.1.gz
    share/man/man1/kv512-station.1.gz
    share/man/man1/kv512.1.gz
    share/mime/packages/kv512-station.xml)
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
if(NOT rc EQUAL 0 OR NOT out MATCHES "^kv512 ([0-9][^\n]*)\n$")
    message(FATAL_ERROR "kv512 --version: ${rc} ${out}")
endif()
set(version "${CMAKE_MATCH_1}")
execute_process(COMMAND "${PREFIX}/bin/kv512-sim" --help RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kv512-sim --help: ${rc}")
endif()
# Every program tells the one version, and so do the man pages and the
# package's changelog.
# kv512-station answers without a display.
foreach(program kv512-sim kv512-station)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb
                            "${PREFIX}/bin/${program}" --version
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL "${program} ${version}\n")
        message(FATAL_ERROR "${program} --version: ${rc} ${out} (kv512 says ${version})")
    endif()
endforeach()
execute_process(COMMAND gzip -dc "${PREFIX}/share/doc/kv512-station/changelog.gz" OUTPUT_VARIABLE changelog)
if(NOT changelog MATCHES "^kv512-station \\(${version}\\) ")
    message(FATAL_ERROR "the changelog does not open with version ${version}")
endif()

# The manual pages: each names its program and the version, and man formats
# them without a warning (what lintian checks too).
foreach(program kv512 kv512-sim kv512-station)
    set(page "${PREFIX}/share/man/man1/${program}.1.gz")
    execute_process(COMMAND gzip -dc "${page}" OUTPUT_VARIABLE troff RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT troff MATCHES "\\.TH \"${program}\" \"1\"" OR NOT troff MATCHES "kv512-station ${version}")
        message(FATAL_ERROR "${program}.1.gz is no manual page of version ${version}")
    endif()
    find_program(MAN man)
    if(MAN)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80
                                ${MAN} --warnings -E UTF-8 -l "${page}"
                        RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
        if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
            message(FATAL_ERROR "man ${program}: ${rc}\n${warnings}")
        endif()
        set(man_${program} "${text}")
    endif()
endforeach()
if(MAN)
    # kv512's page holds every command and option of kv512 --help.
    execute_process(COMMAND "${PREFIX}/bin/kv512" --help OUTPUT_VARIABLE help)
    string(REGEX MATCHALL "\n  [a-z]+ " commands "${help}")
    string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
    list(LENGTH commands count)
    if(count LESS 9)
        message(FATAL_ERROR "kv512 --help lists ${count} commands:\n${help}")
    endif()
    foreach(word IN LISTS commands options)
        string(STRIP "${word}" word)
        string(FIND "${man_kv512}" "${word}" at)
        if(at LESS 0)
            message(FATAL_ERROR "kv512's manual page does not mention ${word}")
        endif()
    endforeach()
    # ... and every exit code of its "Exit codes:" list.
    string(FIND "${help}" "\nExit codes:\n" at)
    string(SUBSTRING "${help}" ${at} -1 codes_text)
    string(REGEX MATCHALL "\n  [0-9]+(, [0-9]+)*" codes "${codes_text}")
    list(LENGTH codes count)
    if(at LESS 0 OR count LESS 7)
        message(FATAL_ERROR "kv512 --help lists ${count} exit codes:\n${help}")
    endif()
    foreach(line IN LISTS codes)
        string(REGEX MATCHALL "[0-9]+" numbers "${line}")
        foreach(code IN LISTS numbers)
            if(NOT man_kv512 MATCHES "\n +([0-9]+, )*${code}(,[^\n]*)?\n")
                message(FATAL_ERROR "exit code ${code} of kv512 --help is missing from its manual page")
            endif()
        endforeach()
    endforeach()
endif()

# The completion is a bash script that defines kv512's completion.
execute_process(COMMAND bash -c "source '${PREFIX}/share/bash-completion/completions/kv512' && complete -p kv512"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "-F _kv512 kv512")
    message(FATAL_ERROR "bash completion: ${rc} ${out}")
endif()

# The MIME type: the shared MIME database built from the installed package
# file alone knows *.pri as the station's program file.
find_program(UPDATE_MIME_DATABASE update-mime-database)
if(UPDATE_MIME_DATABASE)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "XDG_DATA_DIRS=${PREFIX}/share"
                            ${UPDATE_MIME_DATABASE} "${PREFIX}/share/mime"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
        message(FATAL_ERROR "update-mime-database: ${rc} ${out}")
    endif()
    file(READ "${PREFIX}/share/mime/globs2" globs)
    if(NOT globs MATCHES ":application/x-kv512-program:\\*\\.pri\n")
        message(FATAL_ERROR "the MIME database has no *.pri glob:\n${globs}")
    endif()
else()
    message(STATUS "update-mime-database not found: the MIME type is not checked")
endif()

# The desktop entry starts what was installed and names the installed icon.
file(READ "${PREFIX}/share/applications/kv512-station.desktop" desktop)
if(NOT desktop MATCHES "\nExec=kv512-station %f\n" OR NOT desktop MATCHES "\nIcon=kv512-station\n")
    message(FATAL_ERROR "desktop entry does not start kv512-station on a file with its icon")
endif()
file(READ "${PREFIX}/share/mime/packages/kv512-station.xml" mime)
if(NOT desktop MATCHES "\nMimeType=application/x-kv512-program;\n"
   OR NOT mime MATCHES "<mime-type type=\"application/x-kv512-program\">"
   OR NOT mime MATCHES "<glob pattern=\"\\*\\.pri\"/>")
    message(FATAL_ERROR "desktop entry and MIME package do not name the same type for *.pri")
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
