# The Debian package (cpack -G DEB) and what a Debian program installs beside its binaries: man
# pages made from --help by help2man, the bash completion, the machine-readable copyright file and
# the changelog. A package for /usr wants the build configured for it, -DCMAKE_INSTALL_PREFIX=/usr
# (the presets ci and deb), so that the paths compiled in and the Python folder are the package's.
set(DBSF_MAINTAINER "dbsf project <dbsf@example.org>")
set(DBSF_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/dbsf)
set(DBSF_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${DBSF_PACKAGE_DIR})

# Man pages, where help2man is found (Debian: help2man); gzip -9n as Debian wants them.
find_program(DBSF_HELP2MAN help2man)
find_program(DBSF_GZIP gzip)
if(DBSF_HELP2MAN AND DBSF_GZIP)
  set(pages "")
  set(programs dbsf-cli)
  set(names "backscatter factors of diagnostic X-ray beams (command line)")
  if(TARGET dbsf)
    list(APPEND programs dbsf)
    list(APPEND names "backscatter factors of diagnostic X-ray beams (the calculator's windows)")
  endif()
  foreach(program name IN ZIP_LISTS programs names)
    set(page ${DBSF_PACKAGE_DIR}/${program}.1)
    set(reports OFF)
    if(program STREQUAL "dbsf-cli" AND DBSF_BUILD_RDSR)
      set(reports ON)
    endif()
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${DBSF_HELP2MAN} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${name}
              -DVERSION=${PROJECT_VERSION} -DOUTPUT=${page} -DREPORTS_HELP=${reports}
              -P ${PROJECT_SOURCE_DIR}/cmake/DbsfManPage.cmake
      COMMAND ${DBSF_GZIP} -9nf ${page}
      DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/DbsfManPage.cmake
      COMMENT "Man page ${program}.1 from --help"
      VERBATIM)
    list(APPEND pages ${page}.gz)
  endforeach()
  add_custom_target(dbsf_man_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "dbsf man pages: off (help2man or gzip not found; Debian: help2man)")
endif()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/dbsf.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME dbsf-cli)
# dbsf's own completion is in the same file; bash-completion loads a file by the command's name.
install(CODE "file(CREATE_LINK dbsf-cli \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/bash-completion/completions/dbsf\" SYMBOLIC)")

# copyright: the LICENSE text as a DEP-5 licence paragraph (each line indented, blank lines as " .").
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
set(DBSF_LICENSE_TEXT "")
foreach(line IN LISTS licence_lines)
  if(line STREQUAL "")
    string(APPEND DBSF_LICENSE_TEXT " .\n")
  else()
    string(APPEND DBSF_LICENSE_TEXT " ${line}\n")
  endif()
endforeach()
string(STRIP "${DBSF_LICENSE_TEXT}" DBSF_LICENSE_TEXT)
set(DBSF_LICENSE_TEXT " ${DBSF_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${DBSF_PACKAGE_DIR}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${DBSF_PACKAGE_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${DBSF_PACKAGE_DIR}/changelog.gz
  COMMAND ${DBSF_GZIP} -9nkf ${DBSF_PACKAGE_DIR}/changelog
  DEPENDS ${DBSF_PACKAGE_DIR}/changelog VERBATIM)
add_custom_target(dbsf_changelog ALL DEPENDS ${DBSF_PACKAGE_DIR}/changelog.gz)
install(FILES ${DBSF_PACKAGE_DIR}/copyright ${DBSF_PACKAGE_DIR}/changelog.gz DESTINATION ${DBSF_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dbsf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR dbsf)
set(CPACK_PACKAGE_CONTACT ${DBSF_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "backscatter factors of diagnostic X-ray beams")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "From the X-ray tube settings (tube voltage, anode angle, aluminium and copper\n"
    "filtration, waveform), the field and the focus-to-surface distance, dbsf\n"
    "models the spectrum, weights it by skin dose and sums a table of differential\n"
    "backscatter factors into the backscatter factor on the beam axis and a map\n"
    "over the field. Includes the calculator's windows (dbsf), the command line\n"
    "(dbsf-cli, with a batch mode and the entrance skin dose of every event of\n"
    "X-ray radiation dose reports), the data tables and the Python module dbsf.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # dbsf_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries the binaries link come from dpkg-shlibdeps; these are what they open or import.
set(depends "")
if(DBSF_PYTHON_FOUND)
  list(APPEND depends "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})"
       "python3 (<< ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}.999)" python3-numpy)
endif()
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
if(TARGET dbsf)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-cjk")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-pandas")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/deb)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/DbsfCPackCheck.cmake)
set(CPACK_DBSF_CONFIGURED_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
