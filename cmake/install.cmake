# Installation on Linux (cmake --install, and the Debian package that CPack makes from it):
#   bin/pellinor, bin/pellinor-cli, bin/pellinor-demo-board
#   share/man/man1 (a page for each), share/applications, share/metainfo, share/icons/hicolor (PNGs drawn by the application's own
#   icon code at build time), share/doc/pellinor (ReadMe.html and its pictures, copyright,
#   changelog)
# An installed copy keeps its schemes in the user's data folder (platform/paths.cpp).
if(NOT (TARGET pellinor_app AND TARGET demo-board AND TARGET pellinor-cli))
  return()
endif()
include(GNUInstallDirs)

set(PELLINOR_APP_ID org.example.pellinor)
set(packaging_dir ${CMAKE_SOURCE_DIR}/packaging)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/pellinor)
set(generated_dir ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS pellinor_app pellinor-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS $<TARGET_FILE:demo-board> DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME pellinor-demo-board)
# install(PROGRAMS) is not stripped with the targets.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/pellinor-demo-board\")
  endif()")

# The icon in the sizes the dialogs draw it.
add_executable(pellinor_render_icons ${packaging_dir}/render_icons.cpp)
target_link_libraries(pellinor_render_icons PRIVATE pellinor_ui)
set(icon_sizes 16 24 32 48 64 128)
set(icon_files)
foreach(size IN LISTS icon_sizes)
  list(APPEND icon_files ${generated_dir}/icons/${size}x${size}/apps/${PELLINOR_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:pellinor_render_icons> ${generated_dir}/icons ${PELLINOR_APP_ID}
          ${icon_sizes}
  DEPENDS pellinor_render_icons
  VERBATIM)

# Debian keeps the changelog (of a native package: changelog.gz) compressed, without a timestamp.
set(changelog ${generated_dir}/changelog.gz)
configure_file(${packaging_dir}/changelog.Debian.in ${generated_dir}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9nc ${generated_dir}/changelog.Debian > ${changelog}
  DEPENDS ${generated_dir}/changelog.Debian
  VERBATIM)
set(man_pages)
foreach(page IN ITEMS pellinor pellinor-cli pellinor-demo-board)
  configure_file(${packaging_dir}/man/${page}.1 ${generated_dir}/man/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${generated_dir}/man/${page}.1.gz
    COMMAND gzip -9nc ${generated_dir}/man/${page}.1 > ${generated_dir}/man/${page}.1.gz
    DEPENDS ${generated_dir}/man/${page}.1
    VERBATIM)
  list(APPEND man_pages ${generated_dir}/man/${page}.1.gz)
endforeach()
add_custom_target(pellinor_install_files ALL DEPENDS ${icon_files} ${changelog} ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

foreach(size IN LISTS icon_sizes)
  install(FILES ${generated_dir}/icons/${size}x${size}/apps/${PELLINOR_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${packaging_dir}/${PELLINOR_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${packaging_dir}/${PELLINOR_APP_ID}.metainfo.xml.in
               ${generated_dir}/${PELLINOR_APP_ID}.metainfo.xml @ONLY)
install(FILES ${generated_dir}/${PELLINOR_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/ui/ReadMe.html ${packaging_dir}/copyright ${changelog}
        DESTINATION ${doc_dir})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/ui/images DESTINATION ${doc_dir})

# The Debian package: cpack --config build/release/CPackConfig.cmake (scripts/package.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellinor)
set(CPACK_PACKAGE_VENDOR "Pellinor developers")
set(CPACK_PACKAGE_CONTACT "Pellinor developers <pellinor@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion for xiangqi programs: follows, records, relays")
set(CPACK_PACKAGE_DESCRIPTION
    "Pellinor reads the xiangqi (Chinese chess) board that another program draws\n"
    "in its window, follows the game, replays the moves into a second program's\n"
    "board by mouse clicks and saves the game as an XQF record. It does not play\n"
    "itself. Its interface is Chinese.\n"
    "\n"
    "The package holds the dialog application (pellinor), a command-line tool for\n"
    "scripts (pellinor-cli) and a small board program to learn from and try it on\n"
    "(pellinor-demo-board).")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": that section's programs live in /usr/games, and Pellinor plays no game itself.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The dialogs' texts are Chinese: without a CJK font they show boxes; without Qt's translations
# the file dialogs and standard buttons speak English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-arphic-uming, qt6-translations-l10n")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
