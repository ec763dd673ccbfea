# What users get beyond the programs' behaviour: the icon, the Linux install, its manual pages, the
# documents and the Windows resources. (Included by tests/CMakeLists.txt.)

# The window's icon, from the images compiled into the desktop tool.
include(${PROJECT_SOURCE_DIR}/cmake/program_icon.cmake)
add_executable(program_icon_test program_icon_test.cpp qt_test_main.cpp
                                 ${PROJECT_SOURCE_DIR}/app/program_icon.cpp)
target_include_directories(program_icon_test PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(program_icon_test PRIVATE Qt6::Widgets GTest::gtest)
add_program_icon_resource(program_icon_test)
gtest_discover_tests(program_icon_test DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 60 ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The Linux install into a temporary prefix: the installed programs (--plot with the installed
# figure module), the desktop entry, the icon theme's images, the licence and notices.
if(WIN32)
  message(STATUS "Not in this build: linux_install (the Linux install; the Windows package is "
                 "checked by scripts/windows/package.sh and tests/windows/package_test.sh)")
else()
  add_test(NAME linux_install
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install_test.sh ${PROJECT_BINARY_DIR}
                   $<TARGET_FILE:make_sample_recordings> ${PROJECT_VERSION})
  set_tests_properties(linux_install PROPERTIES TIMEOUT 120)
endif()

# The manual pages as the build writes them: formatted without a warning, motion-export-cli(1)
# with the options of its --help, motion-export(1) with none, as the program takes none.
if(WIN32)
  message(STATUS "Not in this build: man_pages (the manual pages of the Linux install; Windows "
                 "has no man)")
else()
  add_test(NAME man_pages
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/man_pages_test.sh ${PROJECT_BINARY_DIR}/man
                   $<TARGET_FILE:motion-export-cli> $<TARGET_FILE:motion-export>)
  set_tests_properties(man_pages PROPERTIES TIMEOUT 60)
endif()

# The documents (README.md and docs/*.md) as GitHub and the source archive show them: every
# relative link, #anchor and image leads somewhere, and every guide is reached from the README.
if(WIN32)
  message(STATUS "Not in this build: docs_links (the documents are the same for every build, and "
                 "the Linux build checks them)")
else()
  add_test(NAME docs_links
           COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/docs_links_test.py ${PROJECT_SOURCE_DIR})
  set_tests_properties(docs_links PROPERTIES TIMEOUT 60)
endif()

# The Debian package made with CPack, installed into this system with apt-get, used and removed
# again (as root; skipped otherwise). One at a time: it changes the system's packages.
if(WIN32)
  message(STATUS "Not in this build: deb_package (the Debian package of the Linux build)")
elseif(MOTION_EXPORT_SANITIZERS OR MOTION_EXPORT_THREAD_SANITIZER)
  message(STATUS "Not in this build: deb_package (a sanitizer build is never packaged, and its "
                 "installed programs are checked by linux_install)")
else()
  add_test(NAME deb_package
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/deb_package_test.sh ${PROJECT_BINARY_DIR}
                   $<TARGET_FILE:make_sample_recordings> ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR})
  set_tests_properties(deb_package PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
                                              RESOURCE_LOCK system_packages)
endif()

# The version resource and the icon of both Windows programs, read from the built .exe files,
# against what motion-export-cli --version says (run through the emulator, Wine).
if(WIN32 AND CMAKE_CROSSCOMPILING)
  add_test(NAME windows_version_resource
           COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/windows/version_resource_test.py
                   $<TARGET_FILE:motion-export-cli> $<TARGET_FILE:motion-export>
                   ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(windows_version_resource PROPERTIES TIMEOUT 120)
  # The package's licence and notices (scripts/windows/notices.py), on a package made here; it
  # reads the notices of the build machine's MinGW-w64 packages, which only this build needs.
  add_test(NAME windows_package_notices
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/notices_test.sh
                   ${PROJECT_SOURCE_DIR}/scripts/windows/notices.py)
  set_tests_properties(windows_package_notices PROPERTIES TIMEOUT 120)
  # The package's DLL collection (scripts/windows/collect-dlls.sh), on a probe program that
  # imports a DLL of its own: copied when found, named as missing when not.
  add_library(imported_probe SHARED windows/probe/imported_probe.cpp)
  add_executable(imports_probe windows/probe/imports_probe.cpp)
  target_link_libraries(imports_probe PRIVATE imported_probe)
  add_test(NAME windows_package_dlls
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/collect_dlls_test.sh
                   ${PROJECT_SOURCE_DIR}/scripts/windows/collect-dlls.sh
                   $<TARGET_FILE:imports_probe> $<TARGET_FILE:imported_probe>)
  set_tests_properties(windows_package_dlls PROPERTIES TIMEOUT 120)
else()
  message(STATUS "Not in this build: windows_version_resource, windows_package_notices and "
                 "windows_package_dlls (the resources of the Windows programs, the package's "
                 "notices and DLLs, in the Windows build only)")
endif()
