# Read by cpack: a package for /usr from a build configured for another prefix would carry paths
# that point elsewhere (the data and reader folders compiled in, the Python folder); refuse it with
# the way out.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_DBSF_CONFIGURED_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "this build is configured for ${CPACK_DBSF_CONFIGURED_PREFIX}; a Debian package "
                      "wants -DCMAKE_INSTALL_PREFIX=/usr (cmake --preset deb, or the ci preset)")
endif()
