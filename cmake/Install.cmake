# What `cmake --install` puts under the prefix: the programs, the desktop entry and its icon, the
# manual pages and the authors' documentation.
include(GNUInstallDirs)
set(_programs lumeno lumeno-build lumeno-lint lumeno-pack lumeno-psd lumeno-wav lumeno-update lumeno-update-build)
foreach(p ${_programs})
  if(TARGET ${p})
    # OPTIONAL: a partial build (one target built for a test) still installs what it has
    install(TARGETS ${p} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} OPTIONAL)
  endif()
endforeach()
install(PROGRAMS ${PROJECT_BINARY_DIR}/lumeno-bundle DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/dist/lumeno.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/dist/lumeno.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/lumeno.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
file(GLOB _pages1 ${PROJECT_SOURCE_DIR}/docs/man/*.1)
install(FILES ${_pages1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/dist/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumeno)
install(FILES ${PROJECT_SOURCE_DIR}/docs/scripting.md ${PROJECT_SOURCE_DIR}/docs/game-config.md
              ${PROJECT_SOURCE_DIR}/docs/architecture.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumeno/docs)
