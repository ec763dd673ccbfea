# Read by cpack before it makes the Debian package (CPACK_PROJECT_CONFIG_FILE, set in
# debian_package.cmake): the Depends field, the packages of the shared libraries that the programs
# and the figure module link, with their versions, as dpkg-shlibdeps names them.
#
# CPack's own CPACK_DEBIAN_PACKAGE_SHLIBDEPS would work them out the same way, but it also calls
# ldconfig from postinst and postrm for every shared object in a folder of /usr/lib, which the
# figure module is: a module that motion-export-cli loads by its path, and that ld.so's cache
# never needs to know. Without those calls the package has no maintainer scripts at all.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(folder "${CPACK_MOTION_EXPORT_DEBIAN_FOLDER}/shlibdeps")
file(STRINGS "${CPACK_MOTION_EXPORT_DEBIAN_FOLDER}/linked-files.txt" linked_files)
# dpkg-shlibdeps reads debian/control in the folder it runs in; an empty one will do.
file(MAKE_DIRECTORY "${folder}/debian")
file(TOUCH "${folder}/debian/control")
execute_process(COMMAND dpkg-shlibdeps -O ${linked_files} WORKING_DIRECTORY "${folder}"
                OUTPUT_VARIABLE found ERROR_VARIABLE problems RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT found MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps cannot work out the package's dependencies: ${problems}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
