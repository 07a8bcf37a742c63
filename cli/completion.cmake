# SPDX-License-Identifier: MIT
# Writes the bash completion OUTPUT: TEMPLATE with @CHOICES@ replaced by one case of "$prev" per
# option that takes one of a list of values, the lists as "PROGRAM --completion-values" prints them
# (one option a line: the option, then its values, separated by tabs). A value becomes one line of
# $'...', so values may hold blanks.
execute_process(COMMAND ${PROGRAM} --completion-values
    OUTPUT_VARIABLE lists RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR lists STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --completion-values failed (${status}): ${errors}")
endif()
if(lists MATCHES "[;'\\\\]")
    message(FATAL_ERROR "a value list holds a character the completion cannot take: ${lists}")
endif()
string(REPLACE "\n" ";" lines "${lists}")
set(cases "")
foreach(line IN LISTS lines)
    if(line STREQUAL "")
        continue()
    endif()
    string(REPLACE "\t" ";" fields "${line}")
    list(POP_FRONT fields option)
    list(JOIN fields "\\n" values)
    string(APPEND cases "        ${option}) values=$'${values}' ;;\n")
endforeach()
string(REGEX REPLACE "\n$" "" cases "${cases}")
file(READ ${TEMPLATE} text)
string(REPLACE "@CHOICES@" "${cases}" text "${text}")
file(WRITE ${OUTPUT} "${text}")
