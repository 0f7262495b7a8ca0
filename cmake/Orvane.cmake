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
  target_link_libraries(${target} PRIVATE ${main})
  target_compile_definitions(${target} PRIVATE
    ORVANE_BINARY_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(${out} ${target} PARENT_SCOPE)
endfunction()

# One test program per folder under tests/, run on the offscreen platform.
function(orvane_test area)
  cmake_parse_arguments(ARG "WIDGETS" "" "DEPS" ${ARGN})
  _orvane_test_program(target ${area} "${ARG_WIDGETS}" ${ARG_DEPS})
  if(NOT target)
    return()
  endif()
  add_test(NAME ${area} COMMAND ${target})
  set_tests_properties(${area} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0"
    TIMEOUT 600)
endfunction()

# A test folder tests/desktop_<name> whose program runs inside the test desktop
# (tests/desktop/run-in-test-desktop.sh: its own X server, window manager,
# session bus, notification server, tray and accessibility bus) on the xcb platform.
# ENV adds variables of the run (such as ORVANE_TEST_DESKTOP_SCREENS), FILTER
# picks its tests (a gtest filter). A desktop test program fails when a test
# skips itself: a skip there means the desktop lacked what the test checks.
function(orvane_desktop_test area)
  cmake_parse_arguments(ARG "WIDGETS" "FILTER" "DEPS;ENV" ${ARGN})
  if(NOT area MATCHES "^desktop_")
    message(FATAL_ERROR "desktop test folders are named desktop_<name>: ${area}")
  endif()
  _orvane_test_program(target ${area} "${ARG_WIDGETS}" ${ARG_DEPS})
  if(NOT target)
    return()
  endif()
  target_compile_definitions(${target} PRIVATE ORVANE_DESKTOP_TEST=1)
  orvane_desktop_test_run(${area} ${target} FILTER "${ARG_FILTER}" ENV ${ARG_ENV})
endfunction()

# One more run of a desktop test program, in a desktop set up by ENV.
function(orvane_desktop_test_run name target)
  cmake_parse_arguments(ARG "" "FILTER" "ENV" ${ARGN})
  set(arguments)
  set(environment "ASAN_OPTIONS=detect_leaks=0" ${ARG_ENV})
  if(ARG_FILTER)
    set(arguments "--gtest_filter=${ARG_FILTER}")
  endif()
  add_test(NAME ${name}
    COMMAND "${PROJECT_SOURCE_DIR}/tests/desktop/run-in-test-desktop.sh" $<TARGET_FILE:${target}> ${arguments})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${environment}"
    LABELS desktop
    # One desktop at a time: focus and window-manager timing are what these
    # tests watch, and a machine busy with several desktops at once starves them.
    RESOURCE_LOCK test_desktop
    TIMEOUT 600)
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
