# The layers of the source tree as build targets, and a check run with every build of a checked
# target: its files may include only headers of the targets it links (what the build would also
# let it link against), so an upward or undeclared include fails the build, not a later review.
#
#   pellinor_layer(TARGET PREFIXES board/ [platform/win32/win32_text ...] [CHECK] [NO_SYSTEM_UI])
#
# PREFIXES are the include paths (a folder with a trailing slash, or the start of a file name)
# whose headers belong to TARGET; the longest matching prefix names a header's owner. CHECK adds
# the check for TARGET; NO_SYSTEM_UI also forbids X11, XCB, Win32 and Qt headers (logic folders).
# pellinor_check_layers() creates the checks once every target exists.

set(PELLINOR_LAYER_CHECKER ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)

function(pellinor_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "CHECK;NO_SYSTEM_UI" "" "PREFIXES")
  set_property(TARGET ${target} PROPERTY PELLINOR_LAYER_PREFIXES ${LAYER_PREFIXES})
  set_property(TARGET ${target} PROPERTY PELLINOR_LAYER_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(TARGET ${target} PROPERTY PELLINOR_LAYER_NO_SYSTEM_UI ${LAYER_NO_SYSTEM_UI})
  set_property(GLOBAL APPEND PROPERTY PELLINOR_LAYERS ${target})
  if(LAYER_CHECK)
    set_property(GLOBAL APPEND PROPERTY PELLINOR_CHECKED_LAYERS ${target})
  endif()
endfunction()

# The layer targets that `target`'s files may use: what it links, and what those pass on publicly.
function(_pellinor_usable target out)
  get_property(layers GLOBAL PROPERTY PELLINOR_LAYERS)
  get_target_property(pending ${target} LINK_LIBRARIES)
  if(NOT pending)
    get_target_property(pending ${target} INTERFACE_LINK_LIBRARIES)
  endif()
  set(usable)
  while(pending)
    list(POP_FRONT pending item)
    if(NOT item OR item MATCHES "^\\$<LINK_ONLY:" OR NOT TARGET ${item})
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    if(item IN_LIST usable)
      continue()
    endif()
    list(APPEND usable ${item})
    get_target_property(passed ${item} INTERFACE_LINK_LIBRARIES)
    if(passed)
      list(APPEND pending ${passed})
    endif()
  endwhile()
  list(FILTER usable INCLUDE REGEX ".")
  set(result)
  foreach(item IN LISTS usable)
    if(item IN_LIST layers)
      list(APPEND result ${item})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(pellinor_check_layers)
  get_property(layers GLOBAL PROPERTY PELLINOR_LAYERS)
  get_property(checked GLOBAL PROPERTY PELLINOR_CHECKED_LAYERS)
  # prefix=owner pairs of every layer, for the checker.
  set(owners)
  foreach(layer IN LISTS layers)
    get_target_property(prefixes ${layer} PELLINOR_LAYER_PREFIXES)
    foreach(prefix IN LISTS prefixes)
      list(APPEND owners "${prefix}=${layer}")
    endforeach()
  endforeach()
  # The top-level folders of the source tree: an include into one of them names a project header.
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*)
  set(folders)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${entry} AND NOT entry MATCHES "^(\\.|build)")
      list(APPEND folders ${entry})
    endif()
  endforeach()

  foreach(target IN LISTS checked)
    _pellinor_usable(${target} usable)
    get_target_property(prefixes ${target} PELLINOR_LAYER_PREFIXES)
    get_target_property(dir ${target} PELLINOR_LAYER_DIR)
    get_target_property(no_system_ui ${target} PELLINOR_LAYER_NO_SYSTEM_UI)
    # The target's own sources and every file in the folders it owns.
    get_target_property(sources ${target} SOURCES)
    set(files)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE source)
      if(source MATCHES "\\.(h|hpp|cpp|cc)$")
        list(APPEND files ${source})
      endif()
    endforeach()
    foreach(prefix IN LISTS prefixes)
      if(prefix MATCHES "/$")
        file(GLOB owned CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${prefix}*.h
             ${CMAKE_SOURCE_DIR}/${prefix}*.cpp)
        list(APPEND files ${owned})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES files)

    set(config ${CMAKE_BINARY_DIR}/layers/${target}.cmake)
    file(CONFIGURE OUTPUT ${config} CONTENT [[
set(TARGET "@target@")
set(SOURCE_DIR "@CMAKE_SOURCE_DIR@")
set(FILES "@files@")
set(OWNERS "@owners@")
set(FOLDERS "@folders@")
set(USABLE "@target@;@usable@")
set(NO_SYSTEM_UI "@no_system_ui@")
]] @ONLY)
    set(stamp ${CMAKE_BINARY_DIR}/layers/${target}.checked)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DCONFIG=${config} -DSTAMP=${stamp} -P ${PELLINOR_LAYER_CHECKER}
      DEPENDS ${files} ${config} ${PELLINOR_LAYER_CHECKER}
      COMMENT "Checking the includes of ${target}"
      VERBATIM)
    add_custom_target(${target}_includes DEPENDS ${stamp})
    add_dependencies(${target} ${target}_includes)
  endforeach()
endfunction()
