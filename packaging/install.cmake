# Installs the manual pages, the bash completion and the systemd user unit
# of a watch beside the programs.
# Included from the top-level CMakeLists.txt after the programs' folders.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/man/orvane-convert.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET orvane)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/man/orvane.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/completion/orvane-convert
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/systemd/orvane-watch@.service
        DESTINATION lib/systemd/user)
