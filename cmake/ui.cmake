# Builds the front end (npm ci + vite build) into ui/dist, with the deployment settings as QH_* variables.
set(QH_UI_DIR "${CMAKE_SOURCE_DIR}/ui")
set(QH_UI_DIST "${CMAKE_BINARY_DIR}/ui-dist")
set(QH_UI_STAMP "${CMAKE_BINARY_DIR}/ui-build.stamp")

file(GLOB_RECURSE QH_UI_SOURCES CONFIGURE_DEPENDS
  "${QH_UI_DIR}/src/*" "${QH_UI_DIR}/public/*")
list(APPEND QH_UI_SOURCES "${QH_UI_DIR}/index.html" "${QH_UI_DIR}/package.json" "${QH_UI_DIR}/package-lock.json"
  "${QH_UI_DIR}/vite.config.ts")

if(QH_BUILD_UI)
  add_custom_command(
    OUTPUT "${QH_UI_STAMP}"
    COMMAND ${CMAKE_COMMAND} -E env
      QH_BACKEND_ORIGIN=${QH_BACKEND_ORIGIN} QH_SITE_ORIGIN=${QH_SITE_ORIGIN} QH_FILES_ORIGIN=${QH_FILES_ORIGIN}
      QH_VERSION=${PROJECT_VERSION} QH_OUT_DIR=${QH_UI_DIST}
      bash "${CMAKE_SOURCE_DIR}/scripts/build-ui"
    COMMAND ${CMAKE_COMMAND} -E touch "${QH_UI_STAMP}"
    DEPENDS ${QH_UI_SOURCES} "${CMAKE_SOURCE_DIR}/scripts/build-ui"
    WORKING_DIRECTORY "${QH_UI_DIR}"
    COMMENT "Building the front end"
    # npm's and vite's output reaches the terminal as it goes, not only when the step has ended.
    USES_TERMINAL
    VERBATIM)
else()
  add_custom_command(OUTPUT "${QH_UI_STAMP}" COMMAND ${CMAKE_COMMAND} -E touch "${QH_UI_STAMP}")
endif()
add_custom_target(qh_ui DEPENDS "${QH_UI_STAMP}")
