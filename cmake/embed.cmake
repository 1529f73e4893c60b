# The embed tool (a host program) turns ui/dist, the configuration and the default icon into one generated
# C++ source: every front-end file Brotli-compressed in a table keyed by path.
add_executable(qh_embed tools/embed.cpp)
target_link_libraries(qh_embed PRIVATE PkgConfig::BROTLI)

configure_file("${CMAKE_SOURCE_DIR}/config/app.json" "${CMAKE_BINARY_DIR}/config/app.json" @ONLY)
# The access list's fetch scope is the backend origin's, filled in here.
configure_file("${CMAKE_SOURCE_DIR}/config/capabilities/main-access.json"
               "${CMAKE_BINARY_DIR}/config/capabilities/main-access.json" @ONLY)
set(QH_EMBED_OUT "${CMAKE_BINARY_DIR}/generated/embedded_data.cpp")
set(QH_ACCESS_JSON "${CMAKE_BINARY_DIR}/config/capabilities/main-access.json")
set(QH_ICON_RGBA "${CMAKE_SOURCE_DIR}/icons/32x32.rgba")

add_custom_command(
  OUTPUT "${QH_EMBED_OUT}"
  COMMAND qh_embed --out "${QH_EMBED_OUT}" --assets "${QH_UI_DIST}"
          --text app_json "${CMAKE_BINARY_DIR}/config/app.json"
          --text access_json "${QH_ACCESS_JSON}"
          --bytes icon_rgba "${QH_ICON_RGBA}"
  DEPENDS qh_embed "${QH_UI_STAMP}" "${CMAKE_BINARY_DIR}/config/app.json" "${QH_ACCESS_JSON}" "${QH_ICON_RGBA}"
  COMMENT "Embedding the front end"
  VERBATIM)
add_custom_target(qh_embedded DEPENDS "${QH_EMBED_OUT}")
