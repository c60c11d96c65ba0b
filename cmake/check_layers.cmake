cmake_minimum_required(VERSION 3.25)
# The layers of the source tree and the folders each may include from. A folder missing from
# a row may not be included there; "qt" stands for every Qt header (<Q...>, <Qsci/...>).
# Run at configure time by the build and as a test, with -DSOURCE_DIR=<the project>.
#
#   text      code page, text files, text buffer, the editor-text seam
#   nc        the NC language: one tokenizer of a line, blocks, find, a program's own name
#   config    dnc.ini, machine formats, settings model, shortcuts, data folder, UI texts
#   serial    the port seam, the serial link, the transfer engine
#   mazatrol  Mazatrol files and block exchange (plugs into the transfer engine)
#   script    NC word operations, the Lua host and its library (plugs into the engine)
#   terminal  the operator's actions turned into work for the engines
#   qt        adapters of the seams onto Qt
#   server    the DNC server: many machine lines at once, on Qt
#   ui, cli   the two front ends
set(allowed_text     "")
set(allowed_nc       "text")
set(allowed_config   "text;nc")
set(allowed_serial   "text;nc;config")
set(allowed_mazatrol "text;nc;config;serial")
set(allowed_script   "text;nc;config;serial")
set(allowed_terminal "text;nc;config;serial;mazatrol;script")
set(allowed_qt       "text;nc;config;serial;qt")
set(allowed_ui       "text;nc;config;serial;mazatrol;script;terminal;qt;ui")
set(allowed_server   "text;nc;config;serial;mazatrol;script;terminal;qt;server")
set(allowed_cli      "text;nc;config;serial;mazatrol;script;terminal;qt;server;cli")
set(layers text nc config serial mazatrol script terminal qt server ui cli)

set(offenders "")
foreach(layer ${layers})
    file(GLOB_RECURSE files "${SOURCE_DIR}/src/${layer}/*.h" "${SOURCE_DIR}/src/${layer}/*.cpp")
    foreach(f ${files})
        file(STRINGS "${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line ${includes})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1"
                   target "${line}")
            set(used "")
            if(target MATCHES "^(Q[A-Za-z]|Qsci/|qt6/)")
                set(used "qt")
            elseif(target MATCHES "^([a-z]+)/")
                set(used "${CMAKE_MATCH_1}")
                if(NOT used IN_LIST layers)
                    set(used "")
                endif()
            endif()
            if(used AND NOT used STREQUAL layer AND NOT used IN_LIST allowed_${layer})
                file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
                list(APPEND offenders "${rel}: ${layer} may not include ${target}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(offenders)
    string(REPLACE ";" "\n  " offenders "${offenders}")
    message(FATAL_ERROR "Includes against the layer order:\n  ${offenders}")
endif()
