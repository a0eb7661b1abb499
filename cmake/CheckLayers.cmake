# The layers of the stack, each allowed to include only itself and what is below it:
#   cmake -DSOURCE_DIR=<project> -P cmake/CheckLayers.cmake
# Run by ctest (test "Layering"); a wrong include names the file and the include.
# "amfield" is the generated amfield/Version.h, for the programs that show their version.
set(allowed_queue queue)
set(allowed_i18n i18n)
set(allowed_protocol protocol i18n)
set(allowed_transport transport queue protocol i18n)
set(allowed_link link transport queue protocol i18n)
set(allowed_ui ui queue)
set(allowed_commissioning commissioning protocol i18n)
set(allowed_screens screens commissioning ui link transport queue protocol i18n)
set(allowed_emulator emulator amfield protocol i18n)
set(allowed_tools tools amfield commissioning emulator protocol i18n)
set(allowed_apps/common apps/common amfield screens commissioning ui link transport queue
    protocol emulator i18n)
set(allowed_apps/console apps/console apps/common screens commissioning ui link transport queue
    protocol emulator i18n)
set(allowed_apps/qt apps/qt apps/common screens commissioning ui link transport queue protocol
    emulator i18n)

set(layers queue i18n protocol transport link ui commissioning screens emulator tools apps/common
    apps/console apps/qt)
set(problems "")
foreach(layer IN LISTS layers)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^#include \"[a-z_]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
            set(ok FALSE)
            foreach(prefix IN LISTS allowed_${layer})
                string(LENGTH "${prefix}/" length)
                string(SUBSTRING "${header}" 0 ${length} start)
                if(start STREQUAL "${prefix}/")
                    set(ok TRUE)
                endif()
            endforeach()
            if(NOT ok)
                file(RELATIVE_PATH where "${SOURCE_DIR}" "${source}")
                string(APPEND problems "  ${where}: ${header} is not below ${layer}\n")
            endif()
        endforeach()
    endforeach()
endforeach()
if(problems)
    message(FATAL_ERROR "includes against the layering:\n${problems}")
endif()
message(STATUS "every include is of its own layer or one below it")
