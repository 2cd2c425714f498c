# Versioning of the shared library and everything `cmake --install` puts in
# place: the library, its header, the CMake package (mervane::mervane), the
# pkg-config file, the command-line tool with its manual page, the bundled
# examples and the JSON Schemas of the two input files. Tests, benchmarks, fuzz targets and the static internals stay in
# the build tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The number of the library's binary interface, the one digit of its soname
# (libmervane.so.0). It moves only when a program built against an earlier
# library would no longer run against a newer one (the signature of mervane
# or of the callback, the meaning of a level); a release that keeps the
# interface keeps the number, whatever the project version does. The file
# name adds the project's minor and patch numbers after it, so that the
# files of two releases with one interface are told apart.
set(MERVANE_SOVERSION 0)
set_target_properties(mervane PROPERTIES
  VERSION "${MERVANE_SOVERSION}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}"
  SOVERSION "${MERVANE_SOVERSION}")

set(MERVANE_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/mervane")

install(TARGETS mervane EXPORT mervaneTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/include/mervane/mervane.h"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/mervane")

install(EXPORT mervaneTargets NAMESPACE mervane:: DESTINATION "${MERVANE_CMAKE_DIR}")
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/mervaneConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/mervaneConfig.cmake" INSTALL_DESTINATION "${MERVANE_CMAKE_DIR}")
# The interface may grow within a major version, never break.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/mervaneConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/mervaneConfig.cmake" "${PROJECT_BINARY_DIR}/mervaneConfigVersion.cmake"
  DESTINATION "${MERVANE_CMAKE_DIR}")

# mervane.pc names the prefix it is installed under, which `cmake --install
# --prefix` may change after configuring: the folders below the prefix are
# filled in now, the prefix itself when the file is installed.
foreach(_mervane_dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_mervane_dir}}")
    set(MERVANE_PC_${_mervane_dir} "${CMAKE_INSTALL_${_mervane_dir}}")
  else()
    set(MERVANE_PC_${_mervane_dir} "\${prefix}/${CMAKE_INSTALL_${_mervane_dir}}")
  endif()
endforeach()
set(MERVANE_PC_PREFIX "@MERVANE_PC_PREFIX@")
configure_file("${CMAKE_CURRENT_LIST_DIR}/mervane.pc.in" "${PROJECT_BINARY_DIR}/mervane.pc.in" @ONLY)
install(CODE "
  set(MERVANE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/mervane.pc.in\" \"${PROJECT_BINARY_DIR}/mervane.pc\" @ONLY)")
install(FILES "${PROJECT_BINARY_DIR}/mervane.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

if(TARGET mervane_cli)
  install(TARGETS mervane_cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(FILES "${PROJECT_SOURCE_DIR}/docs/mervane.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  if(MERVANE_COMPLETIONS)
    install(FILES "${MERVANE_COMPLETIONS}/mervane" DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
    install(FILES "${MERVANE_COMPLETIONS}/_mervane" DESTINATION "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions")
    install(FILES "${MERVANE_COMPLETIONS}/mervane.fish"
      DESTINATION "${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d")
  endif()
endif()

install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/mervane/examples")
install(FILES "${PROJECT_SOURCE_DIR}/schemas/topology.schema.json" "${PROJECT_SOURCE_DIR}/schemas/resource.schema.json"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/mervane/schemas")
