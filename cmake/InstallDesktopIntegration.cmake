# Runs when installing (cmake --install, cpack), so CMAKE_INSTALL_PREFIX is
# the prefix given then: `cmake --install build/release --prefix ~/.local`
# installs for that user without root. Set by src/CMakeLists.txt before it:
# ORVANE_MANIFEST_SOURCE_DIR (the manifests with the extension ids, the host
# path still the placeholder), ORVANE_MANIFEST_STAGING_DIR (a folder of the
# build for the files written here), ORVANE_DESKTOP_ENTRY_SOURCE, ORVANE_BINDIR,
# ORVANE_DATADIR, ORVANE_CHROMIUM_MANIFEST_DIR and ORVANE_FIREFOX_MANIFEST_DIR
# (empty: chosen by the prefix).
set(orvane_home "$ENV{HOME}")
set(orvane_user_install FALSE)
if(orvane_home AND NOT orvane_home STREQUAL "/")
  cmake_path(IS_PREFIX orvane_home "${CMAKE_INSTALL_PREFIX}" NORMALIZE orvane_user_install)
endif()

# Browser manifests: a prefix in the home folder installs them for that user,
# any other prefix for the whole system (Firefox reads system manifests only
# from /usr/lib/mozilla, whatever the prefix). They name the host by its
# installed path.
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
foreach(browser chromium firefox)
  list(POP_FRONT orvane_manifest_dirs orvane_destination)
  set(orvane_manifest "name.tirl.orvane.brimble_safari_extension.json")
  file(READ "${ORVANE_MANIFEST_SOURCE_DIR}/${browser}/${orvane_manifest}" orvane_text)
  string(REPLACE "/usr/local/bin/brimble-extension" "${orvane_bin}/brimble-extension" orvane_text "${orvane_text}")
  file(WRITE "${ORVANE_MANIFEST_STAGING_DIR}/${browser}/${orvane_manifest}" "${orvane_text}")
  # file(INSTALL) puts $DESTDIR in front, as every other install rule does.
  file(INSTALL "${ORVANE_MANIFEST_STAGING_DIR}/${browser}/${orvane_manifest}" DESTINATION "${orvane_destination}")
endforeach()

# The desktop entry starts the installed program by its path, so the menu and
# xdg-open find it even before ~/.local/bin is on the PATH. A path with a
# character the entry would have to escape keeps the plain name.
cmake_path(ABSOLUTE_PATH ORVANE_DATADIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE OUTPUT_VARIABLE orvane_data)
set(orvane_exec "${orvane_bin}/orvane")
if(orvane_exec MATCHES "^[A-Za-z0-9/._+-]+$")
elseif(orvane_exec MATCHES "^[A-Za-z0-9/._+ -]+$")
  set(orvane_exec "\"${orvane_exec}\"")
else()
  set(orvane_exec orvane)
endif()
file(READ "${ORVANE_DESKTOP_ENTRY_SOURCE}" orvane_text)
string(REPLACE "Exec=orvane %u" "Exec=${orvane_exec} %u" orvane_text "${orvane_text}")
file(WRITE "${ORVANE_MANIFEST_STAGING_DIR}/name.tirl.Orvane.desktop" "${orvane_text}")
file(INSTALL "${ORVANE_MANIFEST_STAGING_DIR}/name.tirl.Orvane.desktop" DESTINATION "${orvane_data}/applications")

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
