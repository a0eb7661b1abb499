# Every text of the operator (what the sources pass through tr, trContext or N_) has a translation
# in every catalogue, and every catalogue compiles with its placeholders matching:
#   cmake -DSOURCE_DIR=<project> -DOUTPUT_DIR=<dir> -DXGETTEXT=... -DMSGMERGE=... -DMSGATTRIB=...
#         -DMSGFMT=... -DLANGUAGES=en,zh [-DPO_DIR=<dir>] [-DTEMPLATE_ONLY=ON]
#         -P cmake/CheckCatalogues.cmake
# LANGUAGES is separated by commas (or semicolons); PO_DIR holds the catalogues LANG.po (po/ of the
# sources by default).
# Run by ctest (test "Catalogues"): each text without a translation (or with a fuzzy one, which
# msgfmt leaves out) is printed with the files that use it.
# The sources are the layers whose texts the operator reads; the emulator and the tools are not.
string(REPLACE "," ";" LANGUAGES "${LANGUAGES}")
foreach(tool XGETTEXT MSGMERGE MSGATTRIB MSGFMT)
    if(NOT ${tool} OR NOT EXISTS "${${tool}}")
        message(FATAL_ERROR "${tool} not found (Debian: package gettext)")
    endif()
endforeach()

set(layers protocol commissioning link site ui screens apps/common apps/console apps/qt)
set(sources "")
foreach(layer IN LISTS layers)
    file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${layer}/*.h"
         "${SOURCE_DIR}/${layer}/*.cpp")
    list(FILTER found EXCLUDE REGEX "^apps/qt/tools/")
    list(APPEND sources ${found})
endforeach()
list(SORT sources)

file(MAKE_DIRECTORY "${OUTPUT_DIR}")
set(template "${OUTPUT_DIR}/amfield.pot")
execute_process(
    COMMAND "${XGETTEXT}" --from-code=UTF-8 --language=C++ --qt --keyword= --keyword=tr
            --keyword=trContext:1c,2 --keyword=N_ --flag=tr:1:qt-format
            --flag=trContext:2:qt-format --flag=N_:1:qt-format --add-location=file
            --package-name=amfield
            --directory=${SOURCE_DIR} --output=${template} ${sources}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "xgettext failed")
endif()
message(STATUS "template: ${template}")
if(TEMPLATE_ONLY)
    return()
endif()

if(NOT PO_DIR)
    set(PO_DIR "${SOURCE_DIR}/po")
endif()
set(problems "")
foreach(language IN LISTS LANGUAGES)
    set(po "${PO_DIR}/${language}.po")
    set(merged "${OUTPUT_DIR}/${language}.merged.po")
    # The template's texts with this catalogue's translations: a text the catalogue lacks comes
    # out untranslated.
    execute_process(COMMAND "${MSGMERGE}" --quiet --no-fuzzy-matching --no-wrap
                            --output-file=${merged} "${po}" "${template}"
                    RESULT_VARIABLE status ERROR_VARIABLE complaints)
    if(NOT status EQUAL 0)
        string(APPEND problems "po/${language}.po cannot be merged:\n${complaints}\n")
        continue()
    endif()
    foreach(kind untranslated only-fuzzy)
        execute_process(COMMAND "${MSGATTRIB}" --${kind} --no-obsolete --no-wrap "${merged}"
                        OUTPUT_VARIABLE lacking RESULT_VARIABLE status)
        # Past the header, each entry lacking a translation: the files that use it and its msgid.
        string(FIND "${lacking}" "\n#: " first)
        if(NOT status EQUAL 0 OR first GREATER -1)
            string(SUBSTRING "${lacking}" ${first} -1 named)
            string(APPEND problems "po/${language}.po has no translation (${kind}) of:${named}\n")
        endif()
    endforeach()
    execute_process(COMMAND "${MSGFMT}" --check --output-file=/dev/null "${po}"
                    RESULT_VARIABLE status ERROR_VARIABLE complaints)
    if(NOT status EQUAL 0)
        string(APPEND problems "po/${language}.po does not compile:\n${complaints}\n")
    endif()
endforeach()
if(problems)
    message(FATAL_ERROR "${problems}")
endif()
message(STATUS "every text has a translation in: ${LANGUAGES}")
