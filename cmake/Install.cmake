# cmake --install: the two programs and their manual pages.
include(GNUInstallDirs)
install(TARGETS kvt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kvtdemo)
    install(TARGETS kvtdemo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
foreach(page kvt kvtdemo)
    configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1
        @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
