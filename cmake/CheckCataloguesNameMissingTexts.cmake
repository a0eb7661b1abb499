# The catalogue check names a text that lacks a translation. For each of TEXTS (texts that the
# screens once showed without the catalogue: made below the screens in one language, kept as codes,
# or built from English words), a copy of the catalogues without that text in LANGUAGE's catalogue
# must fail cmake/CheckCatalogues.cmake, naming the text. So these texts go through the catalogues,
# and a change that drops one of them from a catalogue fails ctest.
#   cmake <the arguments of CheckCatalogues.cmake> -DMSGGREP=... -DLANGUAGE=zh "-DTEXTS=a;b"
#         -P cmake/CheckCataloguesNameMissingTexts.cmake
string(REPLACE "," ";" LANGUAGES "${LANGUAGES}")
if(NOT MSGGREP OR NOT EXISTS "${MSGGREP}")
    message(FATAL_ERROR "msggrep not found (Debian: package gettext)")
endif()

set(failures "")
set(index 0)
foreach(text IN LISTS TEXTS)
    math(EXPR index "${index} + 1")
    set(copy "${OUTPUT_DIR}/without-${index}")
    file(REMOVE_RECURSE "${copy}")
    file(MAKE_DIRECTORY "${copy}/po")
    foreach(language IN LISTS LANGUAGES)
        if(language STREQUAL LANGUAGE)
            execute_process(COMMAND "${MSGGREP}" --invert-match --msgid --fixed-strings -e "${text}"
                                    --no-wrap --output-file=${copy}/po/${language}.po
                                    "${SOURCE_DIR}/po/${language}.po"
                            RESULT_VARIABLE status)
            if(NOT status EQUAL 0)
                message(FATAL_ERROR "msggrep failed on po/${language}.po")
            endif()
        else()
            file(COPY "${SOURCE_DIR}/po/${language}.po" DESTINATION "${copy}/po")
        endif()
    endforeach()
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${SOURCE_DIR} -DOUTPUT_DIR=${copy}
                -DPO_DIR=${copy}/po -DXGETTEXT=${XGETTEXT} -DMSGMERGE=${MSGMERGE}
                -DMSGATTRIB=${MSGATTRIB} -DMSGFMT=${MSGFMT} "-DLANGUAGES=${LANGUAGES}"
                -P "${CMAKE_CURRENT_LIST_DIR}/CheckCatalogues.cmake"
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(FIND "${err}" "msgid \"${text}\"" named)
    if(status EQUAL 0 OR named EQUAL -1)
        string(APPEND failures "without \"${text}\" in po/${LANGUAGE}.po the check "
                               "did not fail naming it:\n${out}${err}\n")
    else()
        message(STATUS "named when missing: ${text}")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
