# Build conventions shared by every Kestrel target.

# Warnings for Kestrel's own code (never for third-party headers).
function(kestrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(KESTREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# add_model_plugin(<name> DISPLAY_NAME <text> SOURCES <files...>)
#
# Builds one model plug-in the same way as every other: a MODULE library
# named <name>.so in the build's models/ folder, symbols hidden except the
# exports, angmom linked in, and unresolved symbols refused at link time so
# a broken plug-in fails the build rather than a user's session. The plug-in
# is listed in the default kestrel.ini in the order of the calls; DISPLAY_NAME
# must equal what the plug-in's Name() returns.
function(add_model_plugin name)
  cmake_parse_arguments(ARG "" "DISPLAY_NAME" "SOURCES" ${ARGN})
  if(NOT ARG_DISPLAY_NAME OR NOT ARG_SOURCES)
    message(FATAL_ERROR "add_model_plugin(${name}) needs DISPLAY_NAME and SOURCES")
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${KESTREL_PLUGIN_DIR}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${name} PRIVATE KESTREL_PLUGIN_SOURCE)
  target_link_libraries(${name} PRIVATE kestrel_plugin_api angmom)
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  kestrel_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY KESTREL_MODEL_TARGETS ${name})
  set_property(GLOBAL APPEND PROPERTY KESTREL_MODEL_NAMES "${ARG_DISPLAY_NAME}")
endfunction()

# kestrel_write_model_ini(<output> <plugin folder>)
# Writes a kestrel.ini listing every model plug-in that this build makes, in
# the order of the add_model_plugin calls, each library named as
# <plugin folder>/<file name> (a folder relative to the ini file's).
function(kestrel_write_model_ini output plugin_dir)
  get_property(targets GLOBAL PROPERTY KESTREL_MODEL_TARGETS)
  get_property(names GLOBAL PROPERTY KESTREL_MODEL_NAMES)
  set(models "[Models]\n")
  set(libs "[DllLibs]\n")
  set(n 0)
  foreach(target IN LISTS targets)
    list(GET names ${n} display)
    math(EXPR n "${n} + 1")
    string(APPEND models "lib${n}=${display}\n")
    string(APPEND libs "lib${n}=${plugin_dir}/$<TARGET_FILE_NAME:${target}>\n")
  endforeach()
  file(GENERATE OUTPUT ${output} CONTENT "${models}\n${libs}")
endfunction()

# Writes bin/kestrel.ini listing every model plug-in that this build makes,
# so a fresh checkout runs without set-up. Library paths are relative to the
# ini file's folder: the build folder can be as deep as it likes, and moved.
function(kestrel_write_default_ini)
  file(RELATIVE_PATH plugin_dir ${CMAKE_BINARY_DIR}/bin ${KESTREL_PLUGIN_DIR})
  kestrel_write_model_ini(${CMAKE_BINARY_DIR}/bin/kestrel.ini ${plugin_dir})
  set(KESTREL_DEFAULT_INI ${CMAKE_BINARY_DIR}/bin/kestrel.ini PARENT_SCOPE)
endfunction()

# add_test_plugin(<name> SOURCES <files...> [OUTPUT_DIR <dir>] [DEFINES <defs...>]
#                 [LIBS <targets...>])
#
# A model plug-in that only the tests load, built the way add_model_plugin
# builds the real ones (hidden symbols but the exports, unresolved symbols
# refused at link time) but never listed in the default kestrel.ini. The
# tests write their own ini files beside it, naming it by a relative path.
function(add_test_plugin name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR" "SOURCES;DEFINES;LIBS" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${CMAKE_BINARY_DIR}/testmodels)
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINES})
  target_link_libraries(${name} PRIVATE kestrel_plugin_api ${ARG_LIBS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  kestrel_warnings(${name})
endfunction()

# kestrel_add_test(<name> SOURCES <files...> LIBS <targets...>)
# A GoogleTest binary registered with CTest. Tests learn where the build put
# the plug-ins and the default kestrel.ini through compile definitions.
function(kestrel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KESTREL_PLUGIN_DIR="${KESTREL_PLUGIN_DIR}"
    KESTREL_BUILD_INI="${CMAKE_BINARY_DIR}/bin/kestrel.ini"
    KESTREL_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    KESTREL_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  kestrel_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# kestrel_add_bench(<name> SOURCES <files...> LIBS <targets...>)
function(kestrel_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
    KESTREL_PLUGIN_DIR="${KESTREL_PLUGIN_DIR}"
    KESTREL_BUILD_INI="${CMAKE_BINARY_DIR}/bin/kestrel.ini")
  kestrel_warnings(${name})
endfunction()
