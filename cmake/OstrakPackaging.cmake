# SPDX-License-Identifier: MIT
# Release packages with CPack, from what `cmake --install` puts in place: a .zip for
# Windows (every file at the top of one folder, so that a player copies a program
# beside the disc images), a .tar.gz and a .deb for Linux (programs in bin/). The
# version is project(VERSION) of the top CMakeLists.txt.
#
# ostrak_install_programs(<target>...) installs programs and tools where the
# packages want them (OSTRAK_INSTALL_BINDIR; the JNI library's DLL goes there too,
# its jar to OSTRAK_INSTALL_JAVADIR); the world generator is a build tool and is not
# installed.

include_guard(GLOBAL)
include(GNUInstallDirs)

if(WIN32)
  set(OSTRAK_INSTALL_BINDIR .)
  set(OSTRAK_INSTALL_JAVADIR .)
  set(OSTRAK_INSTALL_DOCDIR .)
else()
  set(OSTRAK_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(OSTRAK_INSTALL_JAVADIR ${CMAKE_INSTALL_DATADIR}/java)
  set(OSTRAK_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/ostrak)
endif()

function(ostrak_install_programs)
  install(TARGETS ${ARGN} RUNTIME DESTINATION ${OSTRAK_INSTALL_BINDIR})
endfunction()

# The players' README, in both languages, with the version filled in (CR LF for
# Windows's editors).
function(ostrak_packaging)
  set(OSTRAK_VERSION ${PROJECT_VERSION})
  if(WIN32)
    set(readme ${CMAKE_BINARY_DIR}/packaging/LISEZMOI-README.txt)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/README-players.txt ${readme} @ONLY NEWLINE_STYLE WIN32)
  else()
    set(readme ${CMAKE_BINARY_DIR}/packaging/README.players)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/README-players.txt ${readme} @ONLY NEWLINE_STYLE UNIX)
  endif()
  install(FILES ${readme} DESTINATION ${OSTRAK_INSTALL_DOCDIR})

  set(CPACK_PACKAGE_NAME ostrak)
  set(CPACK_PACKAGE_VENDOR "Ostrak")
  set(CPACK_PACKAGE_CONTACT "Ostrak <ostrak@localhost>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fan translations and restorations of PlayStation games on raw CD images")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_SOURCE_GENERATOR "")
  if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME ostrak-${PROJECT_VERSION}-windows-x86_64)
  else()
    set(CPACK_GENERATOR TGZ DEB)
    set(CPACK_PACKAGE_FILE_NAME ostrak-${PROJECT_VERSION}-linux-x86_64)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION games)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  include(CPack)
endfunction()
