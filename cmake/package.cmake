# Packages: a .deb and a .tar.gz (`cpack` in the build folder) with the launcher and 7za in lib/quintara-hub,
# the command bin/quintara-hub, the desktop entry and the icons in the hicolor theme; and the self-contained
# installer that update packages carry (target `update-installer`).

set(QH_APP_DIR "lib/quintara-hub")
set(QH_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging")
set(QH_PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")

# The marker that tells the self-updater this folder is an installed copy it may replace.
file(WRITE "${QH_PACKAGING_OUT}/install-info" "product=Quintara Hub\nversion=${PROJECT_VERSION}\n")
# bin/quintara-hub -> ../lib/quintara-hub/quintara-launcher, relative so that the tree can live anywhere.
file(CREATE_LINK "../${QH_APP_DIR}/quintara-launcher" "${QH_PACKAGING_OUT}/quintara-hub" SYMBOLIC)

install(TARGETS quintara-launcher RUNTIME DESTINATION "${QH_APP_DIR}")
install(PROGRAMS "${CMAKE_BINARY_DIR}/7za" DESTINATION "${QH_APP_DIR}")
install(FILES "${QH_PACKAGING_OUT}/install-info" DESTINATION "${QH_APP_DIR}")
install(FILES "${QH_PACKAGING_OUT}/quintara-hub" DESTINATION bin)
install(FILES "${QH_PACKAGING_DIR}/quintara-hub.desktop" DESTINATION share/applications)
foreach(size 16 24 32 48 64 128 256 512)
  if(size EQUAL 512)
    set(icon "${CMAKE_SOURCE_DIR}/icons/icon.png")
  else()
    set(icon "${CMAKE_SOURCE_DIR}/icons/${size}x${size}.png")
  endif()
  install(FILES "${icon}" DESTINATION "share/icons/hicolor/${size}x${size}/apps" RENAME quintara-hub.png)
endforeach()

set(CPACK_PACKAGE_NAME "quintara-hub")
set(CPACK_PACKAGE_VENDOR "quintara")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quintara Hub: launcher and community portal for the Quintara game clients")
set(CPACK_PACKAGE_CONTACT "Quintara <support@quintara.example>")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "quintara-hub-${PROJECT_VERSION}-linux-x86_64")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")
# The .deb installs under /usr; the archive is a relocatable tree (bin/, lib/, share/) to unpack into a prefix
# such as ~/.local.
set(CPACK_PROJECT_CONFIG_FILE "${QH_PACKAGING_DIR}/cpack-options.cmake")
include(CPack)

set(QH_UPDATE_INSTALLER "${CMAKE_BINARY_DIR}/quintara-hub-${PROJECT_VERSION}-linux-x86_64.run")
add_custom_command(
  OUTPUT "${QH_UPDATE_INSTALLER}"
  COMMAND bash "${QH_PACKAGING_DIR}/make-installer" --launcher "$<TARGET_FILE:quintara-launcher>"
          --sevenzip /usr/bin/7zz --version "${PROJECT_VERSION}" --out "${QH_UPDATE_INSTALLER}"
  DEPENDS quintara-launcher "${QH_PACKAGING_DIR}/make-installer" "${QH_PACKAGING_DIR}/installer.sh"
          "${QH_PACKAGING_DIR}/quintara-hub.desktop"
  COMMENT "Building the update installer"
  VERBATIM)
add_custom_target(update-installer DEPENDS "${QH_UPDATE_INSTALLER}")
