# Compiler flags of the fuzz build, included before any target exists so that
# every unit, cJSON included, is built with coverage instrumentation and the
# sanitizers. The installed libcjson.so carries no instrumentation, so
# cmake/cjson.cmake (included after this file) compiles cJSON from Debian's
# source package, which scripts/fuzz.sh fetches into build/third_party, the
# folder the Windows build uses too.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "MERVANE_BUILD_FUZZ needs clang (libFuzzer); configure with CC=clang CXX=clang++")
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
