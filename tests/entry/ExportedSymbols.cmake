# Checks that the shared library exports the entry point and nothing else.
# Run as: cmake -DNM=<nm> -DLIBRARY=<libmervane.so> -P ExportedSymbols.cmake
# Script mode starts with old policies; IN_LIST below needs the new ones.
cmake_minimum_required(VERSION 3.25)
if(NOT NM OR NOT LIBRARY)
  message(FATAL_ERROR "usage: cmake -DNM=<nm> -DLIBRARY=<library> -P ExportedSymbols.cmake")
endif()

execute_process(
  COMMAND "${NM}" -D --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed (${status}): ${errors}")
endif()

# Names the linker itself may define in any shared object; none of them is
# code or data of ours.
set(linker_names _init _fini _edata _end __bss_start)

string(REPLACE "\n" ";" lines "${listing}")
set(exported "")
set(unexpected "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  # "<address> <kind> <name>[@version]"; the name is the last field.
  string(REGEX REPLACE "^.*[ \t]" "" name "${line}")
  string(REGEX REPLACE "@.*$" "" plain "${name}")
  if(plain STREQUAL "mervane")
    list(APPEND exported "${name}")
  elseif(NOT plain IN_LIST linker_names)
    list(APPEND unexpected "${line}")
  endif()
endforeach()

if(NOT exported STREQUAL "mervane")
  message(FATAL_ERROR "expected exactly one unversioned 'mervane', found: '${exported}'\n${listing}")
endif()
list(LENGTH unexpected count)
if(count GREATER 0)
  list(JOIN unexpected "\n  " shown)
  message(FATAL_ERROR "${count} further exported symbol(s):\n  ${shown}")
endif()
message(STATUS "only mervane is exported")
