# The Debian package of the handset application: `cpack -G DEB` in the build directory gives
# amfield_<version>-<build>_<arch>.deb with the program, its desktop file and its icon.
set(CPACK_PACKAGE_NAME "amfield")
set(CPACK_PACKAGE_VENDOR "amfield")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Handset tool to commission and service the AMs behind a burner box")
set(CPACK_PACKAGE_CONTACT "amfield maintainers <amfield@localhost>")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${AMFIELD_BUILD_NUMBER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The offscreen, VNC, framebuffer and EGL platforms, and the Chinese texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_STRIP_FILES ON)
include(CPack)
