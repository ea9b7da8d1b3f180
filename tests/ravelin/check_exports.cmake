# SPDX-License-Identifier: MIT
# cmake -DLISTER=<tool> -DOPTIONS=<options> -DLIBRARY=<library> -P check_exports.cmake
# with "objdump" and "-p" for a DLL, "nm" and "-D" for an ELF library.
# Fails unless the library exports each JNI entry point under its plain name, and
# nothing else under a JNI name, and JNI_OnLoad, which binds the class of the named
# package.
execute_process(COMMAND ${LISTER} ${OPTIONS} ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${LISTER} ${OPTIONS} ${LIBRARY} failed")
endif()
set(names
  cpt_1decompression cpt_1compression drp_1decompression drp_1compression
  dumpRein_1init dumpRein_1dump dumpRein_1rein dumpRein_1close
  imageCD_1testDrive imageCD_1init imageCD_1nbSectors imageCD_1readSector imageCD_1close
  ips_1appliquer)
foreach(name IN LISTS names)
  if(NOT table MATCHES "[ \t]Java_Librairie_${name}\n")
    message(FATAL_ERROR "export Java_Librairie_${name} missing or decorated")
  endif()
endforeach()
if(NOT table MATCHES "[ \t]JNI_OnLoad\n")
  message(FATAL_ERROR "export JNI_OnLoad missing or decorated")
endif()
string(REGEX MATCHALL "Java_[A-Za-z0-9_@]+" exported "${table}")
list(REMOVE_DUPLICATES exported)
list(LENGTH exported count)
if(NOT count EQUAL 14)
  message(FATAL_ERROR "expected 14 JNI exports, found ${count}: ${exported}")
endif()
message(STATUS "14 JNI exports, undecorated")
