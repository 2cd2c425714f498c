# Builds that give the same bytes from the same sources, wherever and
# whenever they are built (scripts/release.sh turns this on):
#
#   - the source and build folders are written as "." in whatever the
#     compiler records of a file's path (__FILE__, debug information);
#   - the Windows linker writes no time stamp into the PE header of the DLL
#     and the programs;
#   - the build line of each call (__DATE__, __TIME__) gives the time that
#     SOURCE_DATE_EPOCH names, which GCC reads from the environment by itself.
option(MERVANE_REPRODUCIBLE "Leave build paths and link times out of the binaries" OFF)

if(MERVANE_REPRODUCIBLE)
  # The last map that matches wins: the build folder may lie inside the
  # source folder.
  add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
  if(MINGW)
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
  if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    message(WARNING "MERVANE_REPRODUCIBLE without SOURCE_DATE_EPOCH: the build line names the time of the build")
  endif()
endif()
