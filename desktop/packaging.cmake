# `cpack -G DEB` in the build tree: a Debian package of everything
# `cmake --install` installs, under /usr. Its library dependencies are worked
# out from the program itself by dpkg-shlibdeps, so they follow whatever the
# build links.
set(CPACK_PACKAGE_NAME orbisk)
set(CPACK_PACKAGE_VENDOR "Orbisk developers")
set(CPACK_PACKAGE_CONTACT "Orbisk developers <orbisk@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for cylindrical 360-degree panorama photographs")
set(CPACK_PACKAGE_DESCRIPTION
    "Orbisk shows a panorama photograph that goes all the way round on the inside of a cylinder around the viewer. Turn, tilt and zoom with the mouse and the keys.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The copy of the system report to the clipboard runs xclip, which leaves a
# process behind that keeps the text pasteable after the viewer has ended;
# dpkg-shlibdeps cannot see a program that is started, so it is named here
# (the libraries worked out from the program are added to it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS xclip)
# GTK is opened at run time (platform/gtk_library_dlopen.cpp), which
# dpkg-shlibdeps cannot see. Without it the viewer still runs, with plain X
# boxes and no file chooser, so it is recommended rather than required.
if(ORBISK_GTK)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libgtk-3-0)
endif()
include(CPack)
