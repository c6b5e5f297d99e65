# Where things go: the install layout (GNUInstallDirs) and the build tree's
# copy of it.
#
# Both programs find their read-only files beside themselves, never through a
# path compiled in: <bindir>/../share/chroma for the game and
# <bindir>/../share/chroma-server for the server (game/platform/DataFolder.h,
# server/app/DataFolder.h). The build tree has the same shape: every program
# it makes sits one folder below the build root (game/, server/, tests/,
# bench/), and the files are staged in <build>/share/<name>. An install puts
# the same files under <prefix>/<datadir>/<name>.
include(GNUInstallDirs)

# The data folder relative to the binaries' folder, compiled into the two
# programs' searches ("../share" for the usual layout).
file(RELATIVE_PATH CHROMA_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR})

set(CHROMA_GAME_DATA ${CMAKE_BINARY_DIR}/share/chroma)
set(CHROMA_SERVER_DATA ${CMAKE_BINARY_DIR}/share/chroma-server)

# The source files each program reads, by the folder they take in its data
# folder. Copied (not linked) into the stage; a changed or added file is
# copied at the next build, which re-runs CMake.
file(GLOB CHROMA_I18N_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/i18n/*.txt)
file(GLOB CHROMA_CATALOG_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/seed/catalog-*.json)
set(CHROMA_WORD_SHEET ${CMAKE_SOURCE_DIR}/assets/FilteringSheet.csv)

# The seed's title data gets its "Version" from the project version, the one
# place every version text comes from: a backend seeded by this build asks
# for no update of the game built with it.
set(CHROMA_TITLE_DATA_SOURCE ${CMAKE_SOURCE_DIR}/assets/seed/title-data.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CHROMA_TITLE_DATA_SOURCE})
file(READ ${CHROMA_TITLE_DATA_SOURCE} chroma_title_data)
string(JSON chroma_title_data SET "${chroma_title_data}" Version "\"${PROJECT_VERSION}\"")
set(CHROMA_TITLE_DATA ${CMAKE_BINARY_DIR}/generated/title-data.json)
file(CONFIGURE OUTPUT ${CHROMA_TITLE_DATA} CONTENT "${chroma_title_data}\n" @ONLY)

foreach(stage IN ITEMS ${CHROMA_GAME_DATA} ${CHROMA_SERVER_DATA})
  configure_file(${CHROMA_WORD_SHEET} ${stage}/FilteringSheet.csv COPYONLY)
  configure_file(${CHROMA_TITLE_DATA} ${stage}/seed/title-data.json COPYONLY)
  foreach(f IN LISTS CHROMA_CATALOG_FILES)
    get_filename_component(n ${f} NAME)
    configure_file(${f} ${stage}/seed/${n} COPYONLY)
  endforeach()
endforeach()
foreach(f IN LISTS CHROMA_I18N_FILES)
  get_filename_component(n ${f} NAME)
  configure_file(${f} ${CHROMA_GAME_DATA}/i18n/${n} COPYONLY)
endforeach()
