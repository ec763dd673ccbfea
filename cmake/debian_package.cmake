# The Debian package, motion-export_VERSION_amd64.deb (`cpack -G DEB` in the build folder, or
# scripts/package-deb.sh): the files of the Linux install rules under /usr, stripped, with what
# only the package carries: in /usr/share/doc/motion-export/ the project's source archive of the
# commit packaged (the corresponding source the GPL asks for), Debian's copyright file and the
# compressed changelog; and /etc/motion-export/archives.ini, the machine's archives
# configuration describing no archive yet, a conffile that dpkg keeps as the site edits it. Its
# dependencies are the packages of the shared libraries the programs and the figure module link,
# as dpkg-shlibdeps finds them; it has no maintainer scripts.
# (Included by CMakeLists.txt on Linux.)

set(MOTION_EXPORT_DEB_MAINTAINER "motion-export developers <motion-export@example.org>"
    CACHE STRING "The Debian package's Maintainer field: who answers for the package")

include(GNUInstallDirs)
set(debian_docs ${CMAKE_INSTALL_DATADIR}/doc/motion-export)
set(debian_sources ${PROJECT_SOURCE_DIR}/app/linux/debian)
set(debian_generated ${PROJECT_BINARY_DIR}/debian)

# Debian wants the changelog compressed, and without a time in the gzip header (the same file
# from the same changelog).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian_sources}/changelog)
file(MAKE_DIRECTORY ${debian_generated})
execute_process(COMMAND gzip -9 -n -c ${debian_sources}/changelog
                OUTPUT_FILE ${debian_generated}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
configure_file(${debian_sources}/copyright ${debian_generated}/copyright @ONLY)

# The package's own files, in an install component that `cmake --install` leaves out. CPack
# installs it before the rest, so that scripts/linux-notices.py finds the source archive there
# and names it in NOTICES.
install(CODE "execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/source-archive.sh
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${debian_docs}\" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)"
        COMPONENT debian_package EXCLUDE_FROM_ALL)
install(FILES ${debian_generated}/copyright ${debian_generated}/changelog.gz
        DESTINATION ${debian_docs} COMPONENT debian_package EXCLUDE_FROM_ALL)
# The machine's archives configuration (archive/site_config.cpp reads it there), only comments:
# the keys and an example section for the site's IT department to fill in. dpkg keeps their
# edits on upgrade and removal, and removes it only with the package's purge.
install(FILES ${debian_sources}/archives.ini DESTINATION /etc/motion-export
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        COMPONENT debian_package EXCLUDE_FROM_ALL)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${debian_sources}/conffiles)

# cpack installs from the build as it is: it builds nothing first (its "preinstall" step would
# otherwise build every target, the tests among them). `cmake --install` never builds either.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};motion-export;debian_package;/"
    "${PROJECT_BINARY_DIR};motion-export;Unspecified;/")
set(CPACK_PACKAGE_NAME motion-export)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the motion-export developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "motion traces of DICOM waveform files")
set(CPACK_PACKAGE_DESCRIPTION
    "motion-export reads DICOM waveform files that hold patient motion
recordings and writes their three motion channels (Head-Feet, Ant.-Post.,
Left-Right) into one tab-separated text file, then shows the traces in a
window. motion-export-cli does the same from scripts, and can draw the
traces into an image file.")
set(CPACK_DEBIAN_PACKAGE_NAME motion-export)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MOTION_EXPORT_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Its dependencies are worked out by dpkg-shlibdeps from the files that link shared libraries,
# when cpack runs (debian_dependencies.cmake), rather than by CPACK_DEBIAN_PACKAGE_SHLIBDEPS,
# which would add ldconfig calls that the figure module does not need.
file(GENERATE OUTPUT ${debian_generated}/linked-files.txt
     CONTENT "$<TARGET_FILE:motion-export>\n$<TARGET_FILE:motion-export-cli>\n$<TARGET_FILE:motion-figure-image>\n")
set(CPACK_MOTION_EXPORT_DEBIAN_FOLDER ${debian_generated})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/debian_dependencies.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
