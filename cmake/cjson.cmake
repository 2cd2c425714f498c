# Provides the target mervane_cjson: the installed cJSON, or cJSON compiled
# from Debian's source package when MERVANE_CJSON_SOURCE_DIR is set (or found
# where the set-up script unpacks it for a cross build).
if(NOT MERVANE_CJSON_SOURCE_DIR AND CMAKE_CROSSCOMPILING)
  file(GLOB _mervane_cjson_candidates "${CMAKE_SOURCE_DIR}/build/third_party/cjson-*/cJSON.c")
  if(_mervane_cjson_candidates)
    list(GET _mervane_cjson_candidates 0 _mervane_cjson_c)
    get_filename_component(MERVANE_CJSON_SOURCE_DIR "${_mervane_cjson_c}" DIRECTORY)
  endif()
endif()

if(MERVANE_CJSON_SOURCE_DIR)
  if(NOT EXISTS "${MERVANE_CJSON_SOURCE_DIR}/cJSON.c")
    message(FATAL_ERROR "no cJSON.c in ${MERVANE_CJSON_SOURCE_DIR}")
  endif()
  set(_mervane_cjson_include "${CMAKE_BINARY_DIR}/cjson_include")
  file(MAKE_DIRECTORY "${_mervane_cjson_include}/cjson")
  configure_file("${MERVANE_CJSON_SOURCE_DIR}/cJSON.h" "${_mervane_cjson_include}/cjson/cJSON.h" COPYONLY)
  add_library(mervane_cjson OBJECT "${MERVANE_CJSON_SOURCE_DIR}/cJSON.c")
  target_include_directories(mervane_cjson PUBLIC "${_mervane_cjson_include}")
  # Link statically into our own library; no cJSON symbol is exported.
  target_compile_definitions(mervane_cjson PUBLIC CJSON_HIDE_SYMBOLS)
  set_target_properties(mervane_cjson PROPERTIES C_VISIBILITY_PRESET hidden)
else()
  find_package(cJSON CONFIG REQUIRED)
  add_library(mervane_cjson INTERFACE)
  target_link_libraries(mervane_cjson INTERFACE cjson)
  # The installed config leaves the include folder to the system default.
endif()
