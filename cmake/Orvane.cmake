# One static library per source folder: every .cpp/.h below the folder (not in
# subfolders listed in EXCLUDE) is compiled into it.
function(orvane_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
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
  else()
    # Folder without sources yet: a header-only interface library.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One test program per folder under tests/: every .cpp in it plus the shared
# test main. WIDGETS makes the main create a QApplication on the offscreen platform.
function(orvane_test area)
  cmake_parse_arguments(ARG "WIDGETS" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.h")
  if(NOT sources)
    return()
  endif()
  set(target test_${area})
  add_executable(${target} ${sources} "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp")
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(ARG_WIDGETS)
    target_compile_definitions(${target} PRIVATE ORVANE_TEST_WIDGETS=1)
    target_link_libraries(${target} PRIVATE Qt6::Widgets)
  endif()
  target_compile_definitions(${target} PRIVATE
    ORVANE_BINARY_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${area} COMMAND ${target})
  set_tests_properties(${area} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0"
    TIMEOUT 600)
endfunction()
