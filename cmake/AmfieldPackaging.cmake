# What the product installs, and its Debian package. Included by the top-level CMakeLists.txt
# once every program's target exists (and before the tests, which check the install).
#   cmake --install BUILD --prefix P   installs the programs, their man pages and, with the Qt front
#                                      end, its desktop file and icon
#   (cd BUILD && cpack -G DEB)         packs the same into amfield_<version>-<build>_<arch>.deb
# With AMFIELD_BUILD_QT=OFF the package holds the three terminal programs without amfield.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/AmfieldManPages.cmake)

if(AMFIELD_BUILD_QT)
    install(TARGETS amfield RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # QApplication needs a platform before amfield reads --help: offscreen needs no display.
    amfield_man_page(amfield SUMMARY "commission and service the AMs behind a burner box"
                     ENVIRONMENT QT_QPA_PLATFORM=offscreen)
    install(FILES ${PROJECT_SOURCE_DIR}/apps/qt/resources/amfield.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/apps/qt/resources/amfield.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
endif()
install(TARGETS amfield-cli amfield-boxsim amfield-decode
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
amfield_man_page(amfield-cli SUMMARY "the AM field tool in a terminal, and the records export")
amfield_man_page(amfield-boxsim SUMMARY "a burner box with three AMs, for testing and training")
amfield_man_page(amfield-decode SUMMARY "describe burner-box frames given in hexadecimal")

set(CPACK_PACKAGE_NAME "amfield")
set(CPACK_PACKAGE_VENDOR "amfield")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Handset tool to commission and service the AMs behind a burner box")
# Debian shows the lines that start with two spaces as they stand: the list of programs.
set(amfield_package_programs "")
if(AMFIELD_BUILD_QT)
    string(APPEND amfield_package_programs
           "  amfield         the handset application (Qt 6 Widgets)\n")
endif()
string(APPEND amfield_package_programs
       "  amfield-cli     the same tool in a terminal, for scripts and handhelds\n"
       "                  without a screen; `amfield-cli records export`\n"
       "  amfield-boxsim  a burner box with three AMs, for training and testing\n"
       "  amfield-decode  describes burner-box frames and traces, for support\n")
set(CPACK_PACKAGE_DESCRIPTION
    "amfield connects to a burner box, shows the AMs on its three ports, reads
their information, burns and verifies their configuration, and records every
operation.
${amfield_package_programs}Each program has a man page.")
set(CPACK_PACKAGE_CONTACT "amfield maintainers <amfield@localhost>")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${AMFIELD_BUILD_NUMBER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
# dpkg-shlibdeps names the libraries that the programs link: libc6, libstdc++6, libssl3,
# libsqlite3-0, libpq5 and, with amfield, Qt 6's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# iw tells the Wi-Fi network's name that the records keep; without it the name stays empty.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "iw")
if(AMFIELD_BUILD_QT)
    # Loaded at run time, so invisible to dpkg-shlibdeps: the offscreen, VNC, framebuffer and EGL
    # platforms. The fonts draw the Chinese texts.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
