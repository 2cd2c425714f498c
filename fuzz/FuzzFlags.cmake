# Compiler flags of the fuzz build, included before any target exists so that
# every unit, cJSON included, is built with coverage instrumentation and the
# sanitizers. The installed libcjson.so carries no instrumentation, so cJSON
# is compiled from Debian's source package (scripts/fuzz.sh fetches it into
# build/third_party, the folder the Windows build uses too).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "MERVANE_BUILD_FUZZ needs clang (libFuzzer); configure with CC=clang CXX=clang++")
endif()

if(NOT MERVANE_CJSON_SOURCE_DIR)
  file(GLOB _mervane_fuzz_cjson "${CMAKE_SOURCE_DIR}/build/third_party/cjson-*/cJSON.c")
  if(NOT _mervane_fuzz_cjson)
    message(FATAL_ERROR "the fuzz build compiles cJSON from source: run scripts/fuzz.sh, "
                        "or set MERVANE_CJSON_SOURCE_DIR")
  endif()
  list(GET _mervane_fuzz_cjson 0 _mervane_fuzz_cjson)
  get_filename_component(_mervane_fuzz_cjson_dir "${_mervane_fuzz_cjson}" DIRECTORY)
  set(MERVANE_CJSON_SOURCE_DIR "${_mervane_fuzz_cjson_dir}" CACHE PATH "Folder with cJSON.c and cJSON.h to compile in" FORCE)
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
