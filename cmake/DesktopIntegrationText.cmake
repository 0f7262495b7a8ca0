# The texts of the installed files that name installed programs: the browser
# manifests (the host's path, the extensions allowed to start it) and the
# desktop entry (the program it starts). Configuring writes them for the
# configured prefix into the build folder, which installing copies; an
# install to another prefix (`cmake --install ... --prefix`, cpack's /usr)
# then sets that prefix's paths in the installed copies. Installing writes
# nothing into the build folder, which may belong to another user or be
# read-only.
#   orvane_manifest_text(OUT BROWSER BIN CHROMIUM_IDS FIREFOX_IDS)
#   orvane_desktop_entry_text(OUT BIN)
#   orvane_write_if_changed(FILE TEXT)
# BIN is the absolute folder of the installed programs; the ids are lists
# (checked when configuring).
set(orvane_desktop_integration_resources "${CMAKE_CURRENT_LIST_DIR}/../resources")

function(orvane_manifest_text out browser bin chromium_ids firefox_ids)
  set(origins "")
  foreach(id IN LISTS chromium_ids)
    list(APPEND origins "\"chrome-extension://${id}/\"")
  endforeach()
  set(extensions "")
  foreach(id IN LISTS firefox_ids)
    list(APPEND extensions "\"${id}\"")
  endforeach()
  list(JOIN origins ", " origins)
  list(JOIN extensions ", " extensions)
  file(READ "${orvane_desktop_integration_resources}/native-messaging/${browser}/name.tirl.orvane.brimble_safari_extension.json" text)
  string(REPLACE "\"allowed_origins\": []" "\"allowed_origins\": [${origins}]" text "${text}")
  string(REPLACE "\"allowed_extensions\": []" "\"allowed_extensions\": [${extensions}]" text "${text}")
  string(REPLACE "/usr/local/bin/brimble-extension" "${bin}/brimble-extension" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The entry starts the installed program by its path, so the menu and
# xdg-open find it even before ~/.local/bin is on the PATH. A path with a
# character the entry would have to escape keeps the plain name.
function(orvane_desktop_entry_text out bin)
  set(exec "${bin}/orvane")
  if(exec MATCHES "^[A-Za-z0-9/._+-]+$")
  elseif(exec MATCHES "^[A-Za-z0-9/._+ -]+$")
    set(exec "\"${exec}\"")
  else()
    set(exec orvane)
  endif()
  file(READ "${orvane_desktop_integration_resources}/name.tirl.Orvane.desktop" text)
  string(REPLACE "Exec=orvane %u" "Exec=${exec} %u" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Leaves a file that already holds TEXT alone (its time too, so an install
# finds the copy it made up to date).
function(orvane_write_if_changed file text)
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${text}")
endfunction()
