# Man pages of the installed programs, made at build time by help2man from each program's --help,
# so that they follow the options as they change. What --help has no room for (the command
# language, files, exit status, examples, the other programs) comes from docs/man/PROGRAM.h2m,
# which help2man merges in. The pages are gzip'd (-n: no name or time stamp, as Debian does) and
# installed under share/man/man1.
# Sanitizer and fuzzing builds run the tests, not what is shipped: no man pages there by default.
if(AMFIELD_SANITIZE)
    set(amfield_man_pages_default OFF)
else()
    set(amfield_man_pages_default ON)
endif()
option(AMFIELD_MAN_PAGES "Make and install the programs' man pages (needs help2man)"
       ${amfield_man_pages_default})
if(AMFIELD_MAN_PAGES)
    find_program(HELP2MAN_EXECUTABLE help2man)
    find_program(GZIP_EXECUTABLE gzip REQUIRED)
    if(NOT HELP2MAN_EXECUTABLE)
        message(FATAL_ERROR "help2man is missing (Debian: package help2man, which "
                            "scripts/setup-debian.sh installs); -DAMFIELD_MAN_PAGES=OFF builds "
                            "without man pages")
    endif()
endif()

# amfield_man_page(TARGET SUMMARY "one line for NAME" [ENVIRONMENT VAR=VALUE...])
# Makes BUILD/man/TARGET.1.gz from `TARGET --help` and docs/man/TARGET.h2m, and installs it.
function(amfield_man_page target)
    if(NOT AMFIELD_MAN_PAGES)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "SUMMARY" "ENVIRONMENT")
    set(include ${PROJECT_SOURCE_DIR}/docs/man/${target}.h2m)
    set(dir ${PROJECT_BINARY_DIR}/man)
    set(page ${dir}/${target}.1)
    # Run by its bare name (its folder first in PATH): a usage line made from argv[0], as Qt's is,
    # then shows no build path.
    add_custom_command(
        OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${CMAKE_COMMAND} -E env "PATH=$<TARGET_FILE_DIR:${target}>:$ENV{PATH}"
                ${arg_ENVIRONMENT}
                ${HELP2MAN_EXECUTABLE} --no-info --locale=C.UTF-8 --section=1 --name=${arg_SUMMARY}
                --version-string=${PROJECT_VERSION} --include=${include} --output=${page}
                ${target}
        COMMAND ${GZIP_EXECUTABLE} -9nf ${page}
        DEPENDS ${target} ${include}
        COMMENT "Making the man page of ${target}"
        VERBATIM)
    add_custom_target(${target}_man_page ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
