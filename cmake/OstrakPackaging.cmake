# SPDX-License-Identifier: MIT
# Release packages with CPack, from what `cmake --install` puts in place: a .zip for
# Windows (every file at the top of one folder, so that a player copies a program
# beside the disc images), a .tar.gz and a .deb for Linux (programs in bin/). The
# version is project(VERSION) of the top CMakeLists.txt; the package target also
# writes SHA256SUMS beside the packages.
#
# ostrak_install_program(<target> <description>) installs a program or tool where
# the packages want it (OSTRAK_INSTALL_BINDIR) with what a release gives each
# program: on Windows its version resource, elsewhere its manual page, made by
# help2man from the program's --help. The world generator is a build tool and is not
# installed.
#
# ostrak_version_info(<target> <description>) gives a Windows program or DLL its
# version resource (product, version, description, copyright and licence), seen in
# the file's Properties; elsewhere it does nothing.
#
# The JNI library goes to OSTRAK_INSTALL_JNIDIR (on Linux the multiarch folder of
# JNI libraries, which Debian's JDK searches by itself), its jar to
# OSTRAK_INSTALL_JAVADIR and its Maven files to OSTRAK_INSTALL_MAVENDIR.

include_guard(GLOBAL)
include(GNUInstallDirs)

set(OSTRAK_PRODUCT Ostrak)
set(OSTRAK_AUTHORS "The Ostrak developers")
# The address Debian's Maintainer field and the pom give.
set(OSTRAK_CONTACT "Ostrak developers <developers@ostrak.org>")
# The Maven group of the Java artefacts.
set(OSTRAK_MAVEN_GROUP org.ostrak)
# The Debian revision of the packaging of this release.
set(OSTRAK_DEBIAN_REVISION 1)

if(WIN32)
  set(OSTRAK_INSTALL_BINDIR .)
  set(OSTRAK_INSTALL_JNIDIR .)
  set(OSTRAK_INSTALL_JAVADIR .)
  set(OSTRAK_INSTALL_MAVENDIR .)
  set(OSTRAK_INSTALL_DOCDIR .)
else()
  set(OSTRAK_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  if(CMAKE_LIBRARY_ARCHITECTURE)
    set(OSTRAK_INSTALL_JNIDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/jni)
  else()
    set(OSTRAK_INSTALL_JNIDIR lib/jni)
  endif()
  set(OSTRAK_INSTALL_JAVADIR ${CMAKE_INSTALL_DATADIR}/java)
  string(REPLACE "." "/" group_path ${OSTRAK_MAVEN_GROUP})
  set(OSTRAK_INSTALL_MAVENDIR ${CMAKE_INSTALL_DATADIR}/maven-repo/${group_path})
  set(OSTRAK_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/ostrak)
  set(OSTRAK_INSTALL_MANDIR ${CMAKE_INSTALL_DATADIR}/man/man1)
  if(NOT CMAKE_CROSSCOMPILING)
    find_program(OSTRAK_HELP2MAN help2man REQUIRED)
    find_program(OSTRAK_GZIP gzip REQUIRED)
  endif()
endif()

function(ostrak_version_info target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(suffix .exe)
    set(file_type 1) # VFT_APP
  else()
    set(suffix .dll)
    set(file_type 2) # VFT_DLL
  endif()
  set(numbers ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} 0)
  list(JOIN numbers "," version_numbers)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  # File OS 0x40004 is VOS_NT_WINDOWS32; 0x409/1200 (US English, UTF-16) is the
  # language the strings are given in.
  file(CONFIGURE OUTPUT ${rc} @ONLY CONTENT [[
1 VERSIONINFO
FILEVERSION @version_numbers@
PRODUCTVERSION @version_numbers@
FILEFLAGSMASK 0x3f
FILEFLAGS 0
FILEOS 0x40004
FILETYPE @file_type@
FILESUBTYPE 0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "CompanyName", "@OSTRAK_AUTHORS@"
      VALUE "FileDescription", "@description@"
      VALUE "FileVersion", "@PROJECT_VERSION@"
      VALUE "InternalName", "@target@"
      VALUE "LegalCopyright", "Copyright (c) @OSTRAK_AUTHORS@. MIT licence."
      VALUE "OriginalFilename", "@target@@suffix@"
      VALUE "ProductName", "@OSTRAK_PRODUCT@"
      VALUE "ProductVersion", "@PROJECT_VERSION@"
      VALUE "Comments", "Released under the MIT licence: see LICENSE.txt."
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
]])
  add_custom_command(
    OUTPUT ${rc}.obj
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${rc} -o ${rc}.obj
    DEPENDS ${rc}
    COMMENT "Compiling the version resource of ${target}"
    VERBATIM)
  set_source_files_properties(${rc}.obj PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE ${rc}.obj)
endfunction()

# The manual page of a program, from its --help; built with the program.
function(_ostrak_manual_page target description)
  if(WIN32 OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${target}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${OSTRAK_HELP2MAN} --no-info --locale=C.UTF-8 --name=${description}
            --version-string=${PROJECT_VERSION}
            --output=${page} $<TARGET_FILE:${target}>
    COMMAND ${OSTRAK_GZIP} -9nf ${page}
    DEPENDS ${target}
    COMMENT "Writing the manual page of ${target}"
    VERBATIM)
  add_custom_target(${target}_manual_page ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${OSTRAK_INSTALL_MANDIR})
endfunction()

function(ostrak_install_program target description)
  install(TARGETS ${target} RUNTIME DESTINATION ${OSTRAK_INSTALL_BINDIR})
  ostrak_version_info(${target} "${description}")
  _ostrak_manual_page(${target} "${description}")
endfunction()

# A text file installed as <name>: the version, the system's path separator (SEP) and
# the names of the licence files filled in, then the files named after APPEND; with
# CR LF line ends and a .txt extension for Windows's editors.
function(_ostrak_install_text source name)
  cmake_parse_arguments(arg "" "" "APPEND" ${ARGN})
  set(OSTRAK_VERSION ${PROJECT_VERSION})
  if(WIN32)
    set(SEP "\\")
    set(LICENSE_FILE LICENSE.txt)
    set(THIRD_PARTY_FILE THIRD-PARTY.txt)
  else()
    set(SEP /)
    set(LICENSE_FILE copyright)
    set(THIRD_PARTY_FILE THIRD-PARTY)
  endif()
  file(READ ${source} text)
  string(CONFIGURE "${text}" text @ONLY)
  foreach(appended IN LISTS arg_APPEND)
    if(NOT EXISTS ${appended})
      message(FATAL_ERROR "${name} must carry ${appended}, which this machine lacks")
    endif()
    file(READ ${appended} more)
    string(APPEND text "\n==== ${appended}\n\n${more}")
  endforeach()
  set(file ${CMAKE_BINARY_DIR}/packaging/${name})
  if(WIN32)
    string(APPEND file .txt)
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  file(WRITE ${file} "${text}")
  install(FILES ${file} DESTINATION ${OSTRAK_INSTALL_DOCDIR})
endfunction()

# The Debian copyright file in its machine-readable form, the licence text taken
# from LICENSE; the top entry of packaging/debian/changelog must be this release's,
# signed with OSTRAK_CONTACT.
function(_ostrak_debian_files)
  file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
  string(REGEX REPLACE "\n+$" "" licence "${licence}")
  string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REGEX REPLACE "\n" "\n " licence "${licence}")
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" notice "${licence}")
  set(holder "${CMAKE_MATCH_1}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY CONTENT [[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ostrak
Upstream-Contact: @OSTRAK_CONTACT@

Files: *
Copyright: @holder@
License: MIT

License: MIT
 @licence@
]])
  install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright DESTINATION ${OSTRAK_INSTALL_DOCDIR})

  set(changelog ${CMAKE_SOURCE_DIR}/packaging/debian/changelog)
  file(STRINGS ${changelog} top LIMIT_COUNT 1)
  set(expected "ostrak (${PROJECT_VERSION}-${OSTRAK_DEBIAN_REVISION})")
  file(STRINGS ${changelog} signature REGEX "^ -- " LIMIT_COUNT 1)
  if(NOT top MATCHES "^ostrak \\(${PROJECT_VERSION}-${OSTRAK_DEBIAN_REVISION}\\) "
     OR NOT signature MATCHES "^ -- ${OSTRAK_CONTACT}  ")
    message(FATAL_ERROR "${changelog} must begin with an entry for ${expected}, signed by ${OSTRAK_CONTACT}")
  endif()
  set(gz ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND ${OSTRAK_GZIP} -9nc ${changelog} > ${gz}
    DEPENDS ${changelog}
    COMMENT "Compressing the Debian changelog")
  add_custom_target(ostrak_debian_changelog ALL DEPENDS ${gz})
  install(FILES ${gz} DESTINATION ${OSTRAK_INSTALL_DOCDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ostrak)
endfunction()

function(ostrak_packaging)
  if(WIN32)
    _ostrak_install_text(${CMAKE_SOURCE_DIR}/packaging/README-players.txt LISEZMOI-README)
    # The licences of the libraries linked into the Windows programs, some of which
    # ask that binaries carry their notices.
    _ostrak_install_text(${CMAKE_SOURCE_DIR}/packaging/third-party-windows.txt THIRD-PARTY
      APPEND /usr/share/doc/mingw-w64-common/copyright /usr/share/doc/libz-mingw-w64/copyright)
    _ostrak_install_text(${CMAKE_SOURCE_DIR}/LICENSE LICENSE)
  else()
    _ostrak_install_text(${CMAKE_SOURCE_DIR}/packaging/README-players.txt README.players)
    _ostrak_install_text(${CMAKE_SOURCE_DIR}/packaging/third-party-linux.txt THIRD-PARTY)
  endif()
  set(CPACK_PACKAGE_NAME ostrak)
  set(CPACK_PACKAGE_VENDOR "${OSTRAK_AUTHORS}")
  set(CPACK_PACKAGE_CONTACT "${OSTRAK_CONTACT}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fan translations and restorations of PlayStation games on raw CD images")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_SOURCE_GENERATOR "")
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/OstrakChecksums.cmake)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/OstrakChecksums.cmake)
  if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME ostrak-${PROJECT_VERSION}-windows-x86_64)
  else()
    set(CPACK_GENERATOR TGZ DEB)
    set(CPACK_PACKAGE_FILE_NAME ostrak-${PROJECT_VERSION}-linux-x86_64)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_RELEASE ${OSTRAK_DEBIAN_REVISION})
    set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    file(READ ${CMAKE_SOURCE_DIR}/packaging/debian/description CPACK_PACKAGE_DESCRIPTION)
    _ostrak_debian_files()
  endif()
  set(CPACK_OSTRAK_GENERATORS ${CPACK_GENERATOR})
  include(CPack)
endfunction()
