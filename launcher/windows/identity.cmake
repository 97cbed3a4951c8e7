# The Windows executable's identity (version resource, icon group 32512, manifest) as one resource
# script, which tovrel_windows_identity(TARGET) adds to a program. The icon's six PNG images
# (TOVREL_IDENTITY_DIR/tovrel-EDGE.png) are made at build time from the 256 px application icon,
# and a build-machine program packs them into the ICO file the script names.
# Cache entries, so that programs in other folders (the tests) can be given the identity too.
set(TOVREL_IDENTITY_DIR ${CMAKE_CURRENT_BINARY_DIR}/identity CACHE INTERNAL "")
set(TOVREL_ICON_FILE ${TOVREL_IDENTITY_DIR}/tovrel.ico CACHE INTERNAL "")
set(TOVREL_MANIFEST_FILE ${CMAKE_CURRENT_LIST_DIR}/tovrel.manifest CACHE INTERNAL "")
set(TOVREL_IDENTITY_RC ${TOVREL_IDENTITY_DIR}/tovrel.rc CACHE INTERNAL "")
set(TOVREL_ICON_SOURCE ${PROJECT_SOURCE_DIR}/launcher/icons/128x128@2x.png)

find_program(TOVREL_CONVERT convert REQUIRED)
# Build-time programs run here, so they are built with this machine's compiler, not the cross one.
find_program(TOVREL_HOST_CXX NAMES c++ g++ REQUIRED)

set(TOVREL_ICON_GROUP_TOOL ${TOVREL_IDENTITY_DIR}/tovrel-icon-group)
add_custom_command(
  OUTPUT ${TOVREL_ICON_GROUP_TOOL}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TOVREL_IDENTITY_DIR}
  COMMAND ${TOVREL_HOST_CXX} -std=c++20 -O1 -o ${TOVREL_ICON_GROUP_TOOL}
          ${PROJECT_SOURCE_DIR}/launcher/tools/icon_group.cpp
  DEPENDS ${PROJECT_SOURCE_DIR}/launcher/tools/icon_group.cpp
          ${PROJECT_SOURCE_DIR}/launcher/tools/ico_file.hpp
  COMMENT "Building the icon group packer for this machine"
  VERBATIM)

set(images "")
set(resize_commands "")
foreach(edge 16 24 32 48 64 256)
  set(image ${TOVREL_IDENTITY_DIR}/tovrel-${edge}.png)
  list(APPEND images ${image})
  # PNG32 keeps every image 8-bit RGBA; without the date chunks the build makes the same bytes
  # each time.
  list(APPEND resize_commands COMMAND ${TOVREL_CONVERT} ${TOVREL_ICON_SOURCE} -resize ${edge}x${edge}
       -strip -define png:exclude-chunks=date,time PNG32:${image})
endforeach()
add_custom_command(
  OUTPUT ${TOVREL_ICON_FILE} ${images}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TOVREL_IDENTITY_DIR}
  ${resize_commands}
  COMMAND ${TOVREL_ICON_GROUP_TOOL} ${TOVREL_ICON_FILE} ${images}
  DEPENDS ${TOVREL_ICON_SOURCE} ${TOVREL_ICON_GROUP_TOOL}
  COMMENT "Making the application icon's six images"
  VERBATIM)

add_custom_target(tovrel_identity_icon DEPENDS ${TOVREL_ICON_FILE})

configure_file(${CMAKE_CURRENT_LIST_DIR}/tovrel.rc.in ${TOVREL_IDENTITY_RC} @ONLY)

function(tovrel_windows_identity target)
  target_sources(${target} PRIVATE ${TOVREL_IDENTITY_RC})
  # The resource compiler reports no dependencies of its own.
  set_source_files_properties(${TOVREL_IDENTITY_RC} TARGET_DIRECTORY ${target} PROPERTIES
    OBJECT_DEPENDS "${TOVREL_ICON_FILE};${TOVREL_MANIFEST_FILE}")
  add_dependencies(${target} tovrel_identity_icon)
endfunction()
