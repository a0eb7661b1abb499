# Every command that `amfield-cli --help` lists (made from the one table of commands in the code) is
# listed by amfield-cli's man page, which help2man makes from --help, and by its reference page.
#   cmake -DPROGRAM=<amfield-cli> -DDOC=<docs/amfield-cli.md> [-DMAN_PAGE=<amfield-cli.1.gz>]
#         -P cmake/CheckCommandLists.cmake
# Run by ctest (test "CommandLists").
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()

# The usages: the indented lines after the "Commands" heading, up to two spaces or the line's end.
string(REGEX MATCH "\nCommands [^\n]*:\n(.*)" commands "${help}")
if(NOT commands)
    message(FATAL_ERROR "${PROGRAM} --help lists no commands")
endif()
string(REPLACE "\n" ";" lines "${CMAKE_MATCH_1}")
set(usages "")
foreach(line IN LISTS lines)
    if(line MATCHES "^  [^ ]")
        string(REGEX REPLACE "^  ([^ ]+( [^ ]+)*).*" "\\1" usage "${line}")
        list(APPEND usages "${usage}")
    endif()
endforeach()
list(LENGTH usages count)
if(count LESS 10)
    message(FATAL_ERROR "only ${count} commands read from ${PROGRAM} --help")
endif()

# `text` must hold every usage; `what` names it in the failure.
function(expect_every_usage what text)
    set(missing "")
    foreach(usage IN LISTS usages)
        string(FIND "${text}" "${usage}" at)
        if(at EQUAL -1)
            string(APPEND missing "\n  ${usage}")
        endif()
    endforeach()
    if(missing)
        message(SEND_ERROR "${what} lacks commands that ${PROGRAM} --help lists:${missing}")
    else()
        message(STATUS "${what}: all ${count} commands of --help")
    endif()
endfunction()

# The reference page writes each usage in backquotes, with | escaped for its tables.
file(READ ${DOC} doc)
string(REPLACE "\\|" "|" doc "${doc}")
string(REGEX MATCHALL "`[^`\n]+`" quoted "${doc}")
string(JOIN "\n" quoted_text ${quoted})
string(REPLACE "`" "" quoted_text "${quoted_text}")
expect_every_usage(${DOC} "\n${quoted_text}\n")

if(MAN_PAGE)
    execute_process(COMMAND gzip -dc ${MAN_PAGE} OUTPUT_VARIABLE page RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cannot read ${MAN_PAGE} (${status})")
    endif()
    # The page's text without troff's escapes of a minus and of fonts.
    string(REPLACE "\\-" "-" page "${page}")
    string(REGEX REPLACE "\\\\f[BIRP]" "" page "${page}")
    expect_every_usage(${MAN_PAGE} "${page}")
endif()
