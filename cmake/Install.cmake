# cmake --install and the Debian packages (CPack), one component each:
#
#   game    chroma-climb:         bin/chroma; share/chroma (localisation,
#           word sheet, seed, sounds); the desktop entry and its icon
#   server  chroma-climb-server:  bin/chroma-server; share/chroma-server
#           (seed, word sheet, the browser build in play/ when ./dev web
#           made it first); the settings in etc/chroma-server and the
#           systemd unit (cmake/InstallSystemFiles.cmake.in)
#
# Each program finds its files beside itself (cmake/Layout.cmake), so an
# install into any prefix runs from there; ./dev package builds the two
# .deb files with prefix /usr, tests/install checks an install into a
# temporary prefix.

set(CHROMA_MAINTAINER "Chroma Climb developers <dev@chromaclimb.example>")
set(CHROMA_GAME_SHARE ${CMAKE_INSTALL_DATADIR}/chroma)
set(CHROMA_SERVER_SHARE ${CMAKE_INSTALL_DATADIR}/chroma-server)

# The game.
install(TARGETS chroma RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(FILES ${CHROMA_WORD_SHEET} DESTINATION ${CHROMA_GAME_SHARE} COMPONENT game)
install(FILES ${CHROMA_I18N_FILES} DESTINATION ${CHROMA_GAME_SHARE}/i18n COMPONENT game)
install(FILES ${CHROMA_CATALOG_FILES} ${CHROMA_TITLE_DATA} DESTINATION ${CHROMA_GAME_SHARE}/seed COMPONENT game)
install(DIRECTORY ${CHROMA_GAME_DATA}/sound/ DESTINATION ${CHROMA_GAME_SHARE}/sound COMPONENT game
        FILES_MATCHING PATTERN "*.wav")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/game/chroma-climb.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(DIRECTORY ${CMAKE_BINARY_DIR}/share/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT game
        FILES_MATCHING PATTERN "chroma-climb.png")

# The server.
install(TARGETS chroma-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(FILES ${CHROMA_WORD_SHEET} DESTINATION ${CHROMA_SERVER_SHARE} COMPONENT server)
install(FILES ${CHROMA_CATALOG_FILES} ${CHROMA_TITLE_DATA} DESTINATION ${CHROMA_SERVER_SHARE}/seed COMPONENT server)
configure_file(${CMAKE_SOURCE_DIR}/cmake/InstallSystemFiles.cmake.in
               ${CMAKE_BINARY_DIR}/generated/InstallSystemFiles.cmake @ONLY)
install(SCRIPT ${CMAKE_BINARY_DIR}/generated/InstallSystemFiles.cmake COMPONENT server)
# The game's browser build (./dev web), served under /play, when it was made
# before the install or the package.
set(CHROMA_WEB_PLAY ${CMAKE_SOURCE_DIR}/build/web/play CACHE PATH "The browser build the server package carries")
install(DIRECTORY ${CHROMA_WEB_PLAY}/ DESTINATION ${CHROMA_SERVER_SHARE}/play COMPONENT server OPTIONAL
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Each package's doc folder: the copyright file, the changelog (gzip -9n, as
# Debian wants it) and the README.
string(TIMESTAMP CHROMA_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)  # SOURCE_DATE_EPOCH when set
foreach(pair IN ITEMS "game:chroma-climb" "server:chroma-climb-server")
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 component)
  list(GET pair 1 CHROMA_PACKAGE)
  set(dir ${CMAKE_BINARY_DIR}/generated/doc/${CHROMA_PACKAGE})
  configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${dir}/changelog @ONLY)
  add_custom_command(OUTPUT ${dir}/changelog.gz
                     COMMAND gzip -9nf -k ${dir}/changelog
                     DEPENDS ${dir}/changelog
                     VERBATIM)
  add_custom_target(chroma_changelog_${component} ALL DEPENDS ${dir}/changelog.gz)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${dir}/changelog.gz ${CMAKE_SOURCE_DIR}/README.md
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CHROMA_PACKAGE} COMPONENT ${component})
endforeach()

# The Debian packages: dependencies from the programs' shared libraries
# (dpkg-shlibdeps) plus what no library names: the font the game draws its
# labels with, the tool that makes the server's system user.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME chroma-climb)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${CHROMA_MAINTAINER})
set(CPACK_PACKAGE_VENDOR "Chroma Climb developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)  # the prefix of the install CPack stages (CPACK_SET_DESTDIR)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CHROMA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME chroma-climb)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-noto-cjk")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebianGamesDir.cmake)
set(CPACK_COMPONENT_GAME_DESCRIPTION "portrait arcade game of coloured tiles
Pick one of three colours with a three-sector joystick and jump: the ball
climbs one tile when the colour matches. Fever, coins, a cosmetics shop,
daily rewards and missions, a global leaderboard, four languages. Runs on
its own embedded backend, or against a chroma-server.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME chroma-climb-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/server/conffiles ${CMAKE_SOURCE_DIR}/packaging/server/postinst
    ${CMAKE_SOURCE_DIR}/packaging/server/prerm ${CMAKE_SOURCE_DIR}/packaging/server/postrm)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "game backend of Chroma Climb (HTTP/JSON service)
Accounts, sessions, wallet and ledger, inventory, catalogue, scripts,
statistics and leaderboard over SQLite or PostgreSQL, as a systemd service
(chroma-server.service) on loopback, with its settings in
/etc/chroma-server/chroma-server.toml and its data in /var/lib/chroma-server.")

include(CPack)
