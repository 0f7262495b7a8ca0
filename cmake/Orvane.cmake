# The layers: which source folders each library holds and which libraries it
# links. scripts/check-layers.sh reads the table orvane_write_layer_table makes
# of them, so a folder may include exactly the folders its library reaches
# through the build's own dependencies.
function(orvane_layer name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ORVANE_LAYERS ${name})
  set_property(GLOBAL PROPERTY ORVANE_LAYER_DIRS_${name} ${ARG_DIRS})
  set_property(GLOBAL PROPERTY ORVANE_LAYER_DEPS_${name} ${ARG_DEPS})
endfunction()

# Writes FILE: one line per folder, "folder|folders it may include|widgets",
# where the folders are those of every project library the folder's library
# reaches, and widgets says whether it reaches Qt Widgets at all.
function(orvane_write_layer_table file)
  get_property(layers GLOBAL PROPERTY ORVANE_LAYERS)
  set(lines "")
  foreach(layer ${layers})
    set(reached "")
    set(widgets no)
    set(queue ${layer})
    while(queue)
      list(POP_FRONT queue current)
      get_property(deps GLOBAL PROPERTY ORVANE_LAYER_DEPS_${current})
      foreach(dep ${deps})
        if(dep STREQUAL "Qt6::Widgets")
          set(widgets yes)
        endif()
        if(dep IN_LIST layers AND NOT dep IN_LIST reached AND NOT dep STREQUAL layer)
          list(APPEND reached ${dep})
          list(APPEND queue ${dep})
        endif()
      endforeach()
    endwhile()
    set(folders "")
    foreach(dep ${reached})
      get_property(dirs GLOBAL PROPERTY ORVANE_LAYER_DIRS_${dep})
      list(APPEND folders ${dirs})
    endforeach()
    list(SORT folders)
    list(JOIN folders " " folders)
    get_property(dirs GLOBAL PROPERTY ORVANE_LAYER_DIRS_${layer})
    foreach(dir ${dirs})
      string(APPEND lines "${dir}|${folders}|${widgets}\n")
    endforeach()
  endforeach()
  file(WRITE "${file}" "${lines}")
endfunction()

# One static library per source folder: every .cpp/.h directly in the folder
# is compiled into it. DEPS are what its public headers include (linked
# PUBLIC); PRIVATE_DEPS what only its sources include.
function(orvane_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  orvane_layer(${name} DIRS ${ARG_DIRS} DEPS ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
    list(APPEND sources ${found})
  endforeach()
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX ".*\\.cpp$")
  if(cpp_sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(ARG_PRIVATE_DEPS)
      target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
    endif()
  else()
    # Folder without sources yet: a header-only interface library.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# The shared test main, compiled once for each kind of test program (with or
# without a QApplication, in the test desktop or not) instead of once per program.
function(_orvane_test_main out variant)
  set(name orvane_test_main${variant})
  set(${out} ${name} PARENT_SCOPE)
  if(TARGET ${name})
    return()
  endif()
  add_library(${name} OBJECT "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp")
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE GTest::gtest Qt6::Core)
  if(variant MATCHES "_widgets")
    target_compile_definitions(${name} PRIVATE ORVANE_TEST_WIDGETS=1)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
  endif()
  if(variant MATCHES "_desktop")
    target_compile_definitions(${name} PRIVATE ORVANE_DESKTOP_TEST=1)
  endif()
endfunction()

# The build's paths (tests/support/BuildPaths.h) for the test programs and
# benchmarks: the only object whose compile flags name the checkout's folder,
# so a clone elsewhere recompiles it alone. Sets ${out} to its target.
function(orvane_build_paths out)
  set(name orvane_build_paths)
  set(${out} ${name} PARENT_SCOPE)
  if(TARGET ${name})
    return()
  endif()
  add_library(${name} OBJECT "${PROJECT_SOURCE_DIR}/tests/support/BuildPaths.cpp")
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE Qt6::Core)
  target_compile_definitions(${name} PRIVATE
    ORVANE_BINARY_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# The test program of one folder under tests/: every .cpp in it plus the shared
# test main. WIDGETS makes the main create a QApplication. Sets ${out} to the
# target, or to nothing when the folder has no sources.
function(_orvane_test_program out area widgets)
  set(${out} "" PARENT_SCOPE)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.h")
  if(NOT sources)
    return()
  endif()
  set(target test_${area})
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gmock)
  set(main_variant "")
  if(widgets)
    target_compile_definitions(${target} PRIVATE ORVANE_TEST_WIDGETS=1)
    target_link_libraries(${target} PRIVATE Qt6::Widgets)
    set(main_variant "${main_variant}_widgets")
  endif()
  if(area MATCHES "^desktop_")
    set(main_variant "${main_variant}_desktop")
  endif()
  _orvane_test_main(main "${main_variant}")
  orvane_build_paths(paths)
  target_link_libraries(${target} PRIVATE ${main} ${paths})
  set(${out} ${target} PARENT_SCOPE)
endfunction()

# The ctest entries of one run of a test program: NAME alone, or with SHARDS n
# NAME_1 ... NAME_n, each running every n-th test of the program (gtest's own
# sharding, so a test added anywhere lands in some shard). Shorter entries
# keep each well clear of its time-out on a slow machine and let ctest spread
# a long program over the cores. COST (about the seconds on an idle 8-core
# machine; more for the desktops) lets ctest start the longest entries first
# before it has timings of its own.
# Sets ${out} to the entries' names.
function(_orvane_test_entries out name shards)
  cmake_parse_arguments(ARG "" "" "COMMAND" ${ARGN})
  if(NOT shards OR shards LESS 2)
    add_test(NAME ${name} COMMAND ${ARG_COMMAND})
    set(${out} ${name} PARENT_SCOPE)
    return()
  endif()
  set(names)
  foreach(index RANGE 1 ${shards})
    math(EXPR shard "${index} - 1")
    add_test(NAME ${name}_${index} COMMAND ${ARG_COMMAND})
    set_property(TEST ${name}_${index} APPEND PROPERTY ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${shards}" "GTEST_SHARD_INDEX=${shard}")
    list(APPEND names ${name}_${index})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# One test program per folder under tests/, run on the offscreen platform.
function(orvane_test area)
  cmake_parse_arguments(ARG "WIDGETS" "SHARDS;COST" "DEPS" ${ARGN})
  _orvane_test_program(target ${area} "${ARG_WIDGETS}" ${ARG_DEPS})
  if(NOT target)
    return()
  endif()
  _orvane_test_entries(tests ${area} "${ARG_SHARDS}" COMMAND ${target})
  foreach(test ${tests})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen" "ASAN_OPTIONS=detect_leaks=0")
    set_tests_properties(${test} PROPERTIES TIMEOUT 600)
    if(ARG_COST)
      set_tests_properties(${test} PROPERTIES COST ${ARG_COST})
    endif()
  endforeach()
endfunction()

# A test folder tests/desktop_<name> whose program runs inside the test desktop
# (tests/desktop/run-in-test-desktop.sh: its own X server, window manager,
# session bus, notification server, tray and accessibility bus) on the xcb platform.
# ENV adds variables of the run (such as ORVANE_TEST_DESKTOP_SCREENS), FILTER
# picks its tests (a gtest filter), SHARDS and COST as for orvane_test. A
# desktop test program fails when a test skips itself: a skip there means the
# desktop lacked what the test checks.
function(orvane_desktop_test area)
  cmake_parse_arguments(ARG "WIDGETS" "FILTER;SHARDS;COST" "DEPS;ENV" ${ARGN})
  if(NOT area MATCHES "^desktop_")
    message(FATAL_ERROR "desktop test folders are named desktop_<name>: ${area}")
  endif()
  _orvane_test_program(target ${area} "${ARG_WIDGETS}" ${ARG_DEPS})
  if(NOT target)
    return()
  endif()
  target_compile_definitions(${target} PRIVATE ORVANE_DESKTOP_TEST=1)
  orvane_desktop_test_run(${area} ${target} FILTER "${ARG_FILTER}" SHARDS "${ARG_SHARDS}" COST "${ARG_COST}"
    ENV ${ARG_ENV})
endfunction()

# One more run of a desktop test program, in a desktop set up by ENV; each
# shard runs in a desktop of its own.
function(orvane_desktop_test_run name target)
  cmake_parse_arguments(ARG "" "FILTER;SHARDS;COST" "ENV" ${ARGN})
  set(arguments)
  if(ARG_FILTER)
    set(arguments "--gtest_filter=${ARG_FILTER}")
  endif()
  _orvane_test_entries(tests ${name} "${ARG_SHARDS}"
    COMMAND "${PROJECT_SOURCE_DIR}/tests/desktop/run-in-test-desktop.sh" $<TARGET_FILE:${target}> ${arguments})
  foreach(test ${tests})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0" ${ARG_ENV})
    set_tests_properties(${test} PROPERTIES
      LABELS desktop
      # Each entry has a desktop of its own (its own X server, buses, home and
      # runtime folders), so several run side by side; how many at once is the
      # size of the "desktops" pool in ctest's resource spec, which
      # scripts/test.sh writes for the machine (ctest --resource-spec-file).
      # A desktop mostly waits for its X server and the app, so it takes one
      # slot of ctest -j.
      RESOURCE_GROUPS desktops:1
      PROCESSORS 1
      TIMEOUT 600)
    # Desktops first: they are the longest entries, and the pool of desktops
    # is the narrowest road through the run.
    if(NOT ARG_COST)
      set(ARG_COST 150)
    endif()
    set_tests_properties(${test} PROPERTIES COST ${ARG_COST})
  endforeach()
endfunction()

# Ships text files inside the program: writes HEADER with a table TABLE of
# STRUCT {name, FIELD}, one entry per file matching GLOB (sorted): the file's
# name without its extension and its text (without blank lines around it) as a
# raw string delimited by DELIMITER. An edited file regenerates the table, not
# only an added one.
function(orvane_text_table)
  cmake_parse_arguments(ARG "" "HEADER;GLOB;STRUCT;FIELD;TABLE;DELIMITER;SOURCE" "" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS "${ARG_GLOB}")
  list(SORT files)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})
  set(entries "")
  foreach(file ${files})
    get_filename_component(name "${file}" NAME_WLE)
    file(READ "${file}" text)
    # Blank lines around the text go; leading blanks can be layout (a centred title).
    string(REGEX REPLACE "^[\r\n]+" "" text "${text}")
    string(REGEX REPLACE "[ \t\r\n]+$" "" text "${text}")
    string(APPEND entries "    {\"${name}\", R\"${ARG_DELIMITER}(${text})${ARG_DELIMITER}\"},\n")
  endforeach()
  file(CONFIGURE OUTPUT "${ARG_HEADER}"
    CONTENT "#pragma once\n// Generated from ${ARG_SOURCE}.\nstruct ${ARG_STRUCT} {\n  const char* name;\n  const char* ${ARG_FIELD};\n};\ninline constexpr ${ARG_STRUCT} ${ARG_TABLE}[] = {\n${entries}};\n" @ONLY)
endfunction()

# Sets ${out} to the targets defined in the folders of ARGN and their subfolders.
function(_orvane_targets_in out)
  set(dirs ${ARGN})
  set(targets)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(in_dir DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND targets ${in_dir})
    list(APPEND dirs ${subdirs})
  endwhile()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The sanitizer build: every program of the folders DIRS (and their
# subfolders) registers its globals with the address sanitizer through
# cmake/AsanGlobals.cpp, which, where GCC built them, leaves out the undefined
# behaviour sanitizer's check data (most of a start's processor time otherwise;
# see there).
function(orvane_sanitizer_globals)
  if(NOT ORVANE_SANITIZE)
    return()
  endif()
  _orvane_targets_in(targets ${ARGN})
  add_library(orvane_asan_globals OBJECT "${PROJECT_SOURCE_DIR}/cmake/AsanGlobals.cpp")
  set_target_properties(orvane_asan_globals PROPERTIES AUTOMOC OFF)
  target_compile_options(orvane_asan_globals PRIVATE -fno-sanitize=all)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE orvane_asan_globals)
      target_link_options(${target} PRIVATE
        "LINKER:--wrap=__asan_register_globals,--wrap=__asan_unregister_globals")
    endif()
  endforeach()
endfunction()

# Sets ${out} to TARGET and every target it links, directly or through others.
function(_orvane_links_closure out target)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen OR NOT TARGET ${item})
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND seen ${aliased})
      set(item ${aliased})
    endif()
    get_target_property(type ${item} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${item} LINK_LIBRARIES)
      if(links)
        list(APPEND queue ${links})
      endif()
    endif()
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND queue ${interface})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Precompiled headers: the Qt, standard library and GoogleTest headers nearly
# every source includes, parsed once per target instead of once per source,
# for the targets of DIRS (and their subfolders) with at least four sources.
# A target gets the Qt modules it links (directly or through its libraries).
function(orvane_precompiled_headers)
  if(NOT ORVANE_PRECOMPILED_HEADERS)
    return()
  endif()
  _orvane_targets_in(targets ${ARGN})
  set(standard <algorithm> <functional> <map> <memory> <optional> <set> <string> <utility> <variant> <vector>)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count LESS 4)
      continue()
    endif()
    _orvane_links_closure(links ${target})
    set(headers ${standard} <QtCore/QtCore>)
    if("Qt6::Widgets" IN_LIST links)
      list(APPEND headers <QtWidgets/QtWidgets>)
    elseif("Qt6::Gui" IN_LIST links)
      list(APPEND headers <QtGui/QtGui>)
    endif()
    if("GTest::gmock" IN_LIST links)
      list(APPEND headers <gmock/gmock.h>)
    endif()
    if("GTest::gtest" IN_LIST links)
      list(APPEND headers <gtest/gtest.h>)
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      # Without the header's time inside it the compiler cache can reuse
      # everything compiled against it.
      target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
  endforeach()
endfunction()
