# The printer icon of kavri-printer-app: icons/kavri-printer.svg rendered by
# rsvg-convert at PAPPL's three sizes and built into the program, so that the web
# pages and printer-icons show it wherever the program is installed.
find_program(RSVG_CONVERT_EXECUTABLE rsvg-convert)
if(RSVG_CONVERT_EXECUTABLE)
  set(KAVRI_ICON_SVG ${CMAKE_CURRENT_SOURCE_DIR}/icons/kavri-printer.svg)
  set(KAVRI_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
  set(KAVRI_ICON_PNGS)
  foreach(size 48 128 512)
    add_custom_command(OUTPUT ${KAVRI_ICON_DIR}/kavri-printer-${size}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KAVRI_ICON_DIR}
      COMMAND ${RSVG_CONVERT_EXECUTABLE} -w ${size} -h ${size} -o ${KAVRI_ICON_DIR}/kavri-printer-${size}.png
              ${KAVRI_ICON_SVG}
      DEPENDS ${KAVRI_ICON_SVG}
      COMMENT "Rendering the printer icon at ${size} pixels")
    list(APPEND KAVRI_ICON_PNGS ${KAVRI_ICON_DIR}/kavri-printer-${size}.png)
  endforeach()
  add_custom_command(OUTPUT ${KAVRI_ICON_DIR}/icon_data.cpp
    COMMAND ${CMAKE_COMMAND} -DKAVRI_ICON_DIR=${KAVRI_ICON_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/icons/embed_icons.cmake
    DEPENDS ${KAVRI_ICON_PNGS} ${CMAKE_CURRENT_SOURCE_DIR}/icons/embed_icons.cmake
    COMMENT "Building the printer icons into the program")
  target_sources(kavri-printer-app PRIVATE ${KAVRI_ICON_DIR}/icon_data.cpp)
  target_compile_definitions(kavri-printer-app PRIVATE KAVRI_HAVE_ICONS)
else()
  message(STATUS "rsvg-convert not found (librsvg2-bin): kavri-printer-app shows PAPPL's default printer icon")
endif()
