# SPDX-License-Identifier: MIT
# Fails when a front end (cli/, gui/) includes a header of the core library other than the
# application layer's (app/): front ends see the settings, the run and its summary, nothing else.
file(GLOB_RECURSE sources ${ROOT}/cli/*.cpp ${ROOT}/cli/*.h ${ROOT}/gui/*.cpp ${ROOT}/gui/*.h)
set(found "")
foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(network|giswriter|support)/")
    foreach(line ${lines})
        list(APPEND found "${source}: ${line}")
    endforeach()
endforeach()
if(found)
    list(JOIN found "\n" report)
    message(FATAL_ERROR "Front ends may include only app/ headers of the core library:\n${report}")
endif()
