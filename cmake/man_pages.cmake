# The manual pages motion-export(1) and motion-export-cli(1), written in app/linux/man/ and
# completed in two steps: configuring sets what the build decides (the version, the dialog's start
# folder, the figure module's folder); building puts motion-export-cli's options into its page as
# its --help gives them (scripts/man-page.py), so that the page and the help are one text. Both go
# gzip'd (gzip -9n, as Debian wants them) into share/man/man1.
# (Included by app/CMakeLists.txt on Linux, where module_folder names the figure module's folder.)

# Roff takes a backslash as an escape and prints a plain - as a hyphen; paths are written with
# minus signs (\-), which a reader can copy.
function(roff_path variable path)
  string(REPLACE "\\" "\\e" path "${path}")
  string(REPLACE "-" "\\-" path "${path}")
  set(${variable} "${path}" PARENT_SCOPE)
endfunction()
roff_path(MOTION_EXPORT_INITIAL_FOLDER_roff "${MOTION_EXPORT_INITIAL_FOLDER}")
roff_path(module_folder_roff "${module_folder}")

set(man_sources ${PROJECT_SOURCE_DIR}/app/linux/man)
set(man_folder ${PROJECT_BINARY_DIR}/man)
set(man_page_files)
foreach(program IN ITEMS motion-export motion-export-cli)
  configure_file(${man_sources}/${program}.1.in ${man_folder}/${program}.1.configured @ONLY)
  set(page ${man_folder}/${program}.1)
  # The desktop program takes no options; the command-line program is asked for its own.
  set(options_of)
  if(program STREQUAL "motion-export-cli")
    set(options_of motion-export-cli)
  endif()
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/man-page.py ${page}.configured ${page}
            "$<$<BOOL:${options_of}>:$<TARGET_FILE:motion-export-cli>>"
    DEPENDS ${page}.configured ${PROJECT_SOURCE_DIR}/scripts/man-page.py ${options_of}
    COMMAND_EXPAND_LISTS
    COMMENT "Writing the manual page ${program}(1)"
    VERBATIM)
  list(APPEND man_page_files ${page}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_page_files})
install(FILES ${man_page_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
