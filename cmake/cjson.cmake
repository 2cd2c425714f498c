# Provides the target mervane_cjson: the installed cJSON, or cJSON compiled
# from Debian's source package when MERVANE_CJSON_SOURCE_DIR is set (or found
# where the set-up scripts unpack it for a cross build or a fuzz build; the
# installed libcjson.so carries no coverage instrumentation).
if(NOT MERVANE_CJSON_SOURCE_DIR AND (CMAKE_CROSSCOMPILING OR MERVANE_BUILD_FUZZ))
  get_filename_component(_mervane_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  file(GLOB _mervane_cjson_candidates "${_mervane_root}/build/third_party/cjson-*/cJSON.c")
  if(_mervane_cjson_candidates)
    # In natural order the newest version comes last.
    list(SORT _mervane_cjson_candidates COMPARE NATURAL)
    list(GET _mervane_cjson_candidates -1 _mervane_cjson_c)
    get_filename_component(MERVANE_CJSON_SOURCE_DIR "${_mervane_cjson_c}" DIRECTORY)
  elseif(WIN32 OR MERVANE_BUILD_FUZZ)
    if(MERVANE_BUILD_FUZZ)
      message(FATAL_ERROR "the fuzz build compiles cJSON from source: run scripts/fuzz.sh, "
                          "or set MERVANE_CJSON_SOURCE_DIR")
    else()
      # Windows has no cJSON of its own to find.
      message(FATAL_ERROR "no cJSON source for the cross build: run scripts/windows.sh once "
                          "(it unpacks Debian's cjson source package into build/third_party/) "
                          "or set MERVANE_CJSON_SOURCE_DIR")
    endif()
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
  if(MINGW)
    # cJSON prints and scans numbers with sprintf/sscanf: use mingw's C99
    # stdio, as the library does, so that numbers read and print as on Linux.
    target_compile_definitions(mervane_cjson PRIVATE __USE_MINGW_ANSI_STDIO=1)
  endif()
  message(STATUS "cJSON compiled from ${MERVANE_CJSON_SOURCE_DIR}")
else()
  find_package(cJSON CONFIG REQUIRED)
  add_library(mervane_cjson INTERFACE)
  target_link_libraries(mervane_cjson INTERFACE cjson)
  # The installed config leaves the include folder to the system default.
endif()
