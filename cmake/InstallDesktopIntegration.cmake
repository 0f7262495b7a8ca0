# Runs when installing (cmake --install, cpack), so CMAKE_INSTALL_PREFIX is
# the prefix given then: `cmake --install build/release --prefix ~/.local`
# installs for that user without root. Set by src/CMakeLists.txt before it:
# ORVANE_DESKTOP_INTEGRATION_DIR (the manifests and the desktop entry made when
# configuring, for the configured prefix), ORVANE_CHROMIUM_EXTENSION_IDS,
# ORVANE_FIREFOX_EXTENSION_IDS, ORVANE_BINDIR, ORVANE_DATADIR,
# ORVANE_CHROMIUM_MANIFEST_DIR and ORVANE_FIREFOX_MANIFEST_DIR (empty: chosen by
# the prefix). It writes nothing into the build folder: the installing user
# may not own it, or be unable to write it.
include("${CMAKE_CURRENT_LIST_DIR}/DesktopIntegrationText.cmake")

set(orvane_home "$ENV{HOME}")
set(orvane_user_install FALSE)
if(orvane_home AND NOT orvane_home STREQUAL "/")
  cmake_path(IS_PREFIX orvane_home "${CMAKE_INSTALL_PREFIX}" NORMALIZE orvane_user_install)
endif()

# Browser manifests: a prefix in the home folder installs them for that user,
# any other prefix for the whole system (Firefox reads system manifests only
# from /usr/lib/mozilla, whatever the prefix).
if(orvane_user_install)
  set(orvane_manifest_dirs "${orvane_home}/.config/chromium/NativeMessagingHosts"
                           "${orvane_home}/.mozilla/native-messaging-hosts")
else()
  set(orvane_manifest_dirs "/etc/chromium/native-messaging-hosts" "/usr/lib/mozilla/native-messaging-hosts")
endif()
if(ORVANE_CHROMIUM_MANIFEST_DIR)
  list(REMOVE_AT orvane_manifest_dirs 0)
  list(INSERT orvane_manifest_dirs 0 "${ORVANE_CHROMIUM_MANIFEST_DIR}")
endif()
if(ORVANE_FIREFOX_MANIFEST_DIR)
  list(REMOVE_AT orvane_manifest_dirs 1)
  list(APPEND orvane_manifest_dirs "${ORVANE_FIREFOX_MANIFEST_DIR}")
endif()
cmake_path(ABSOLUTE_PATH ORVANE_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE OUTPUT_VARIABLE orvane_bin)
cmake_path(ABSOLUTE_PATH ORVANE_DATADIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE OUTPUT_VARIABLE orvane_data)

# Copies SOURCE (of the folder made when configuring) into the folder
# DESTINATION, where file(INSTALL) puts $DESTDIR in front as every other
# install rule does; an install to another prefix than the configured one then
# gives the copy TEXT, which names that prefix's paths.
function(orvane_install_named source destination text)
  file(INSTALL "${ORVANE_DESKTOP_INTEGRATION_DIR}/${source}" DESTINATION "${destination}")
  get_filename_component(name "${source}" NAME)
  orvane_write_if_changed("$ENV{DESTDIR}${destination}/${name}" "${text}")
endfunction()

# The manifests name the host by its installed path.
foreach(browser chromium firefox)
  list(POP_FRONT orvane_manifest_dirs orvane_destination)
  orvane_manifest_text(orvane_text ${browser} "${orvane_bin}" "${ORVANE_CHROMIUM_EXTENSION_IDS}" "${ORVANE_FIREFOX_EXTENSION_IDS}")
  orvane_install_named("${browser}/name.tirl.orvane.brimble_safari_extension.json" "${orvane_destination}" "${orvane_text}")
endforeach()
orvane_desktop_entry_text(orvane_text "${orvane_bin}")
orvane_install_named(name.tirl.Orvane.desktop "${orvane_data}/applications" "${orvane_text}")

# A user install registers the desktop entry, its orvane:// scheme and the
# icon with the desktop at once (a system install leaves that to the package
# manager's triggers), with whichever of the tools the system has.
if(orvane_user_install AND "$ENV{DESTDIR}" STREQUAL "")
  find_program(orvane_update_desktop_database update-desktop-database)
  if(orvane_update_desktop_database)
    message(STATUS "Registering the desktop entry: update-desktop-database ${orvane_data}/applications")
    execute_process(COMMAND "${orvane_update_desktop_database}" "${orvane_data}/applications")
  endif()
  find_program(orvane_xdg_mime xdg-mime)
  if(orvane_xdg_mime)
    message(STATUS "Registering the orvane:// scheme: xdg-mime default name.tirl.Orvane.desktop x-scheme-handler/orvane")
    execute_process(COMMAND "${orvane_xdg_mime}" default name.tirl.Orvane.desktop x-scheme-handler/orvane)
  endif()
  find_program(orvane_gtk_update_icon_cache gtk-update-icon-cache)
  if(orvane_gtk_update_icon_cache AND EXISTS "${orvane_data}/icons/hicolor/index.theme")
    execute_process(COMMAND "${orvane_gtk_update_icon_cache}" -q -f "${orvane_data}/icons/hicolor")
  endif()
endif()
