# The built-in font: printable ASCII rasterised at build time from DejaVu Sans Bold (Debian package
# fonts-dejavu-core, installed by scripts/deps.sh) into generated C++ data linked into gamelib, so the
# game needs no font file at run time.
set(GAMELIB_DEFAULT_FONT_TTF "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
    CACHE FILEPATH "TrueType font the built-in default font is generated from")
set(GAMELIB_DEFAULT_FONT_SIZE 32)
if(NOT EXISTS "${GAMELIB_DEFAULT_FONT_TTF}")
  message(FATAL_ERROR "gamelib: ${GAMELIB_DEFAULT_FONT_TTF} is missing; install fonts-dejavu-core (scripts/deps.sh) "
                      "or point GAMELIB_DEFAULT_FONT_TTF at another TrueType font")
endif()

add_executable(gamelib_default_font_gen ${CMAKE_CURRENT_LIST_DIR}/default_font_gen.cpp
                                        ${CMAKE_CURRENT_SOURCE_DIR}/font_raster.cpp)
target_link_libraries(gamelib_default_font_gen PRIVATE PkgConfig::STB)

set(GAMELIB_DEFAULT_FONT_DATA ${CMAKE_CURRENT_BINARY_DIR}/default_font_data.cpp)
add_custom_command(
  OUTPUT ${GAMELIB_DEFAULT_FONT_DATA}
  COMMAND gamelib_default_font_gen ${GAMELIB_DEFAULT_FONT_TTF} ${GAMELIB_DEFAULT_FONT_SIZE} ${GAMELIB_DEFAULT_FONT_DATA}
  DEPENDS gamelib_default_font_gen ${GAMELIB_DEFAULT_FONT_TTF}
  COMMENT "Generating the built-in font from ${GAMELIB_DEFAULT_FONT_TTF}"
  VERBATIM)
target_sources(gamelib PRIVATE ${GAMELIB_DEFAULT_FONT_DATA})
