# Windows packages, made by the target pellinor_windows_packages (scripts/package.sh) into
# <build>/packages:
#   Pellinor-VERSION-windows-x64.zip   the portable folder: the programs, ReadMe.html, its pictures
#   Pellinor-VERSION-setup.exe         the NSIS setup program (packaging/pellinor.nsi)
if(NOT (TARGET pellinor_win32_app AND TARGET pellinor-cli AND TARGET win32-test-board))
  return()
endif()
find_program(PELLINOR_MAKENSIS makensis)
if(NOT PELLINOR_MAKENSIS)
  message(STATUS "makensis not found: no Windows setup program (Debian package nsis)")
  return()
endif()

set(package_name Pellinor-${PROJECT_VERSION})
set(generated_dir ${CMAKE_BINARY_DIR}/packaging)
set(stage ${generated_dir}/${package_name})
set(output_dir ${CMAKE_BINARY_DIR}/packages)
set(zip_file ${output_dir}/${package_name}-windows-x64.zip)
set(setup_file ${output_dir}/${package_name}-setup.exe)

set(programs Pellinor.exe pellinor-cli.exe win32-test-board.exe)
set(pictures main-dialog-record.png study-dialog.png)

# The setup installs exactly these files and its uninstaller removes exactly these.
set(files_nsh "!macro InstallFiles\n")
foreach(file IN LISTS programs ITEMS ReadMe.html)
  string(APPEND files_nsh "  File \"${stage}/${file}\"\n")
endforeach()
string(APPEND files_nsh "  SetOutPath \"$INSTDIR\\images\"\n")
foreach(file IN LISTS pictures)
  string(APPEND files_nsh "  File \"${stage}/images/${file}\"\n")
endforeach()
string(APPEND files_nsh "  SetOutPath \"$INSTDIR\"\n!macroend\n!macro RemoveFiles\n")
foreach(file IN LISTS programs ITEMS ReadMe.html)
  string(APPEND files_nsh "  Delete \"$INSTDIR\\${file}\"\n")
endforeach()
foreach(file IN LISTS pictures)
  string(APPEND files_nsh "  Delete \"$INSTDIR\\images\\${file}\"\n")
endforeach()
string(APPEND files_nsh "  RMDir \"$INSTDIR\\images\"\n!macroend\n")
file(WRITE ${generated_dir}/files.nsh "${files_nsh}")

set(copy_pictures)
foreach(file IN LISTS pictures)
  list(APPEND copy_pictures COMMAND ${CMAKE_COMMAND} -E copy
       ${CMAKE_SOURCE_DIR}/ui/images/${file} ${stage}/images/${file})
endforeach()

add_custom_target(pellinor_windows_packages
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${zip_file} ${setup_file}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/images ${output_dir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:pellinor_win32_app> $<TARGET_FILE:pellinor-cli>
          $<TARGET_FILE:win32-test-board> ${CMAKE_SOURCE_DIR}/ui/ReadMe.html ${stage}
  ${copy_pictures}
  COMMAND ${CMAKE_STRIP} ${stage}/Pellinor.exe ${stage}/pellinor-cli.exe
          ${stage}/win32-test-board.exe
  COMMAND ${CMAKE_COMMAND} -E chdir ${generated_dir}
          ${CMAKE_COMMAND} -E tar cf ${zip_file} --format=zip ${package_name}
  COMMAND ${PELLINOR_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION}
          -DFILES=${generated_dir}/files.nsh -DOUTFILE=${setup_file}
          -DICON=${CMAKE_SOURCE_DIR}/ui/win32/pellinor.ico ${CMAKE_SOURCE_DIR}/packaging/pellinor.nsi
  DEPENDS pellinor_win32_app pellinor-cli win32-test-board
  COMMENT "Windows zip and setup program in ${output_dir}"
  VERBATIM)
