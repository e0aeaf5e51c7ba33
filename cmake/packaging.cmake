# The project's version for the programs, and how Pellinor is installed and packaged: a Debian
# package (CPack DEB) on Linux; a portable zip and an NSIS setup program for Windows (install.cmake
# and windows-packages.cmake).

# pellinor_version.h: kPellinorVersion, the one version string every program shows.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
               ${CMAKE_BINARY_DIR}/generated/pellinor_version.h @ONLY)
add_library(pellinor_version INTERFACE)
target_include_directories(pellinor_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
# The tests that check the about box see it too.
foreach(target IN ITEMS pellinor-cli pellinor_ui pellinor_win32_app dialogs_test win32_app_test)
  if(TARGET ${target})
    target_link_libraries(${target} PRIVATE pellinor_version)
  endif()
endforeach()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows-packages.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/install.cmake)
endif()
