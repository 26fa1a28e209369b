# Read by cpack before it writes the package. Without dpkg-shlibdeps cpack still writes a .deb, one
# that names none of the libraries its programs need: it installs and then does not start.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  find_program(DANOVIK_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT DANOVIK_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps not found (Debian package dpkg-dev): the package would "
                        "name none of the libraries it needs")
  endif()
endif()
