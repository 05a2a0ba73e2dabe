# SPDX-License-Identifier: Apache-2.0
# Writes a section 1 man page from a program's --help, so that the page says
# what the program says of itself and cannot fall behind it: the help's first
# line becomes the NAME line, the whole help the DESCRIPTION, kept as printed.
# Run by the build (camdev34_install_man_page) in script mode:
#   cmake -DPROGRAM=path -DNAME=camhal -DPACKAGE=camdev34 -DVERSION=0.1.0
#         -DOUTPUT=camhal.1 -DBUILD_DIR=path [-DEMULATOR=word|word...] -P ManPage.cmake
# EMULATOR is a cross build's emulator, its words joined by "|".

string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PROGRAM} --help
                OUTPUT_VARIABLE help ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR help STREQUAL "")
    message(FATAL_ERROR "${NAME} --help failed (${status}): ${errors}")
endif()

# The help shows the module this very program would load, which here is the
# build folder's; an installed page describes the program, not one folder.
string(REGEX REPLACE " \\(now: [^)]*\\)" "" help "${help}")
string(FIND "${help}" "${BUILD_DIR}" at)
if(NOT at EQUAL -1)
    message(FATAL_ERROR "${NAME} --help names the build folder ${BUILD_DIR}: "
                        "the installed man page would carry it")
endif()

string(FIND "${help}" "\n" end)
string(SUBSTRING "${help}" 0 ${end} summary)
string(STRIP "${summary}" summary)
string(REGEX REPLACE "\\.$" "" summary "${summary}")
set(synopsis "${NAME}")
if(help MATCHES "Usage: ([^\n]+)")
    set(synopsis "${CMAKE_MATCH_1}")
endif()
if(NOT help MATCHES "\n$")
    string(APPEND help "\n")
endif()

# roff: a backslash starts an escape, a line starting with . or ' is a
# request, and - is a hyphen unless written \-, which options need.
foreach(var summary synopsis help)
    string(REPLACE "\\" "\\e" ${var} "${${var}}")
    string(REPLACE "-" "\\-" ${var} "${${var}}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" ${var} "${${var}}")
endforeach()

string(TOUPPER "${NAME}" title)
file(WRITE "${OUTPUT}" ".TH ${title} 1 \"\" \"${PACKAGE} ${VERSION}\" \"User Commands\"
.SH NAME
${NAME} \\- ${summary}
.SH SYNOPSIS
${synopsis}
.SH DESCRIPTION
The text below is what
.B ${NAME} \\-\\-help
prints.
.PP
.nf
${help}.fi
.SH SEE ALSO
The README of ${PACKAGE}.
")
