# What `cmake --install` puts where (GNU layout under CMAKE_INSTALL_PREFIX). The Debian packages
# are made from the same install by debian/ (dpkg-buildpackage).
include(GNUInstallDirs)

set(QUILLET_APP_ID io.github.quillet.Quillet)
set(resources ${PROJECT_SOURCE_DIR}/resources)

install(TARGETS quillet-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${resources}/man/quillet-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# quillet-cli's completions, where each shell looks for those of installed programs.
set(completions ${resources}/completions)
install(FILES ${completions}/quillet-cli.bash RENAME quillet-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${completions}/_quillet-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${completions}/quillet-cli.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

if(TARGET quillet)
    install(TARGETS quillet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(TARGETS quillet-player LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quillet)
    install(FILES ${resources}/man/quillet.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${resources}/desktop/${QUILLET_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    configure_file(${resources}/metainfo/${QUILLET_APP_ID}.metainfo.xml.in
                   ${PROJECT_BINARY_DIR}/${QUILLET_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${QUILLET_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
    install(FILES ${resources}/icons/${QUILLET_APP_ID}.svg DESTINATION ${icons}/scalable/apps)
    foreach(size 48 128 256)
        install(FILES ${resources}/icons/${QUILLET_APP_ID}-${size}.png
                DESTINATION ${icons}/${size}x${size}/apps RENAME ${QUILLET_APP_ID}.png)
    endforeach()
endif()
