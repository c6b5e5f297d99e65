# The browser page (included by game/CMakeLists.txt in the emscripten
# build): the web front end and the page's program, and the folder
# ${CMAKE_BINARY_DIR}/play that a web server serves as it is:
#   index.html, page.js, page.css  our page (game/app/web/page)
#   chroma.js, chroma.wasm the game
#   chroma.data           the files the game reads, preloaded into the page's
#                         file system at /data before the game starts: the
#                         localisation tables, the word sheet, the sound
#                         clips and the font subsets
set(CHROMA_PLAY_DIR ${CMAKE_BINARY_DIR}/play)

# The browser's outside services: WebGL, html5 events, OpenAL, fetch.
chroma_layer(chroma_web DIRS game/platform/web LINK chroma_engine chroma_draw chroma_glyphs chroma_protocol)
if(CHROMA_DEBUG_KEYS)
  target_compile_definitions(chroma_web PRIVATE CHROMA_DEBUG_KEYS=1)
endif()

# The sound clips, synthesised by the desktop tool built for this machine
# (the host's compiler: a WebAssembly build of it would not run here).
find_program(CHROMA_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CHROMA_HOST_GEN_SOUNDS ${CMAKE_BINARY_DIR}/host/gen_sounds)
add_custom_command(OUTPUT ${CHROMA_HOST_GEN_SOUNDS}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
                   COMMAND ${CHROMA_HOST_CXX} -std=c++20 -O2 -o ${CHROMA_HOST_GEN_SOUNDS}
                           ${CMAKE_SOURCE_DIR}/tools/gen_sounds.cpp
                   DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_sounds.cpp
                   COMMENT "Building the sound synthesiser for this machine"
                   VERBATIM)
set(CHROMA_SOUND_CLIPS lobby game tile coin feverStart fever intro uiChange popupOn popupClose
                       congratulations dead daily feverItem)
set(CHROMA_WEB_SOUNDS)
foreach(clip IN LISTS CHROMA_SOUND_CLIPS)
  list(APPEND CHROMA_WEB_SOUNDS ${CHROMA_GAME_DATA}/sound/${clip}.wav)
endforeach()
add_custom_command(OUTPUT ${CHROMA_WEB_SOUNDS}
                   COMMAND ${CHROMA_HOST_GEN_SOUNDS} ${CHROMA_GAME_DATA}/sound
                   DEPENDS ${CHROMA_HOST_GEN_SOUNDS}
                   COMMENT "Synthesising the sound clips"
                   VERBATIM)

# The font subsets: the Korean face of Noto Sans CJK (Latin, Cyrillic and
# Hangul), regular and bold, cut down to the characters of the localisation
# tables and the word sheet (tools/web/glyph_chars.py) by fonttools.
find_program(CHROMA_PYTHON NAMES python3 NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(CHROMA_PYFTSUBSET NAMES pyftsubset NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CHROMA_NOTO_DIRS /usr/share/fonts/opentype/noto /usr/share/fonts/noto-cjk /usr/share/fonts/opentype/noto-cjk)
find_file(CHROMA_NOTO_REGULAR NotoSansCJK-Regular.ttc PATHS ${CHROMA_NOTO_DIRS} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_file(CHROMA_NOTO_BOLD NotoSansCJK-Bold.ttc PATHS ${CHROMA_NOTO_DIRS} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CHROMA_TEXT_SOURCES ${CHROMA_I18N_FILES} ${CHROMA_WORD_SHEET})
set(CHROMA_GLYPH_CHARS ${CMAKE_BINARY_DIR}/generated/glyph-chars.txt)
add_custom_command(OUTPUT ${CHROMA_GLYPH_CHARS}
                   COMMAND ${CHROMA_PYTHON} ${CMAKE_SOURCE_DIR}/tools/web/glyph_chars.py ${CHROMA_GLYPH_CHARS}
                           ${CHROMA_TEXT_SOURCES}
                   DEPENDS ${CMAKE_SOURCE_DIR}/tools/web/glyph_chars.py ${CHROMA_TEXT_SOURCES}
                   COMMENT "Gathering the characters of the game's texts"
                   VERBATIM)
set(CHROMA_WEB_FONTS)
foreach(face IN ITEMS regular bold)
  string(TOUPPER ${face} FACE)
  set(out ${CHROMA_GAME_DATA}/fonts/chroma-${face}.otf)
  # Face 1 of the collection is the Korean one.
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CHROMA_GAME_DATA}/fonts
                     COMMAND ${CHROMA_PYFTSUBSET} ${CHROMA_NOTO_${FACE}} --font-number=1
                             --text-file=${CHROMA_GLYPH_CHARS} --layout-features= --output-file=${out}
                     DEPENDS ${CHROMA_GLYPH_CHARS}
                     COMMENT "Cutting the ${face} font down to the game's characters"
                     VERBATIM)
  list(APPEND CHROMA_WEB_FONTS ${out})
endforeach()
add_custom_target(chroma_web_data DEPENDS ${CHROMA_WEB_SOUNDS} ${CHROMA_WEB_FONTS})

# The page's program.
file(GLOB CHROMA_PAGE_SRCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/app/web/*.cpp)
add_executable(chroma_page ${CHROMA_PAGE_SRCS})
chroma_layer_includes(chroma_page game/app/web)
target_compile_options(chroma_page PRIVATE ${CHROMA_WARNINGS})
target_link_libraries(chroma_page PRIVATE chroma_boot chroma_platform_headless chroma_web)
add_dependencies(chroma_page chroma_web_data)
set(CHROMA_PAGE_EXPORTS
    _chroma_start _chroma_error _chroma_boot_state _chroma_pending _chroma_frame _chroma_render
    _chroma_frames_in _chroma_run_line _chroma_line_output _chroma_line_error _chroma_box _chroma_picture
    _chroma_watch_replay _malloc _free)
list(JOIN CHROMA_PAGE_EXPORTS "," CHROMA_PAGE_EXPORT_LIST)
set_target_properties(chroma_page PROPERTIES
                      OUTPUT_NAME chroma SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY ${CHROMA_PLAY_DIR}
                      LINK_DEPENDS "${CHROMA_WEB_SOUNDS};${CHROMA_WEB_FONTS}")
target_link_options(chroma_page PRIVATE
                    -sMODULARIZE=1 -sEXPORT_NAME=createChroma -sENVIRONMENT=web
                    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
                    -sFETCH=1 -lopenal -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=2
                    -sDYNAMIC_EXECUTION=0
                    "-sEXPORTED_FUNCTIONS=[${CHROMA_PAGE_EXPORT_LIST}]"
                    "-sEXPORTED_RUNTIME_METHODS=[ccall,UTF8ToString]"
                    --preload-file ${CHROMA_GAME_DATA}@/data)

# Our page and its script beside the program.
foreach(f IN ITEMS index.html page.js page.css)
  configure_file(${CMAKE_SOURCE_DIR}/game/app/web/page/${f} ${CHROMA_PLAY_DIR}/${f} COPYONLY)
endforeach()
