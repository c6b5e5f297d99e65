# CPack pre-build script: Debian keeps the programs of games in /usr/games
# (Policy 11.11), so the game's package moves bin/chroma there; the install
# itself keeps GNUInstallDirs' bin/. The game finds its files the same way
# from either folder: ../share/chroma.
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/game/usr")
if(EXISTS "${stage}/bin/chroma")
  file(MAKE_DIRECTORY "${stage}/games")
  file(RENAME "${stage}/bin/chroma" "${stage}/games/chroma")
  file(REMOVE_RECURSE "${stage}/bin")
endif()
