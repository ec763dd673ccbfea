# The programs' icon, drawn once as SVG (app/icons/motion-export.svg) and rendered with
# rsvg-convert into the sizes the platforms take, as NN-motion-export.png in program_icon_folder:
# the Windows icon resource of both programs (ecm_add_app_icon needs the images when it is
# called, so they are rendered while configuring, and again whenever the SVG changes), the
# window's icon (a Qt resource) and the Linux icon theme.
set(program_icon_svg ${PROJECT_SOURCE_DIR}/app/icons/motion-export.svg)
set(program_icon_sizes 16 24 32 48 64 128 256)
set(program_icon_folder ${PROJECT_BINARY_DIR}/program-icon)
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert is missing (Debian: librsvg2-bin); it renders the icon")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${program_icon_svg})
file(MAKE_DIRECTORY ${program_icon_folder})
set(program_icon_pngs)
foreach(size IN LISTS program_icon_sizes)
  set(png ${program_icon_folder}/${size}-motion-export.png)
  if(NOT EXISTS ${png} OR ${program_icon_svg} IS_NEWER_THAN ${png})
    execute_process(COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
                            ${program_icon_svg}
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "rsvg-convert could not render ${program_icon_svg} at ${size} pixels")
    endif()
  endif()
  list(APPEND program_icon_pngs ${png})
endforeach()

# Adds the window's icon to `target` as a Qt resource: :/motion-export/NN.png for each size.
function(add_program_icon_resource target)
  set(files)
  foreach(size IN LISTS program_icon_sizes)
    set(alias ${program_icon_folder}/${size}.png)
    configure_file(${program_icon_folder}/${size}-motion-export.png ${alias} COPYONLY)
    list(APPEND files ${alias})
  endforeach()
  qt_add_resources(${target} program_icon PREFIX /motion-export BASE ${program_icon_folder}
                   FILES ${files})
endfunction()
