# The outside libraries of the browser build: header-only ones from Debian's
# packages (nlohmann-json, Howard Hinnant's date, stb), seen through a folder
# of links in the build tree so the compiler does not see the rest of
# /usr/include (the host's C library). Everything else the page uses is
# emscripten's own: WebGL, html5 events, OpenAL over Web Audio, fetch.
set(CHROMA_WEB_OUTSIDE ${CMAKE_BINARY_DIR}/outside/include)
file(MAKE_DIRECTORY ${CHROMA_WEB_OUTSIDE})
foreach(pair IN ITEMS "nlohmann=/usr/include/nlohmann" "date=/usr/include/date" "stb=/usr/include/stb")
  string(REPLACE "=" ";" kv ${pair})
  list(GET kv 0 name)
  list(GET kv 1 dir)
  if(NOT EXISTS ${dir})
    message(FATAL_ERROR "${dir} is missing: install Debian's nlohmann-json3-dev, libhowardhinnant-date-dev and libstb-dev (./dev web does)")
  endif()
  if(NOT EXISTS ${CHROMA_WEB_OUTSIDE}/${name})
    file(CREATE_LINK ${dir} ${CHROMA_WEB_OUTSIDE}/${name} SYMBOLIC)
  endif()
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${CHROMA_WEB_OUTSIDE})
add_library(date::date INTERFACE IMPORTED)
target_include_directories(date::date SYSTEM INTERFACE ${CHROMA_WEB_OUTSIDE})
add_library(chroma_stb INTERFACE)
target_include_directories(chroma_stb SYSTEM INTERFACE ${CHROMA_WEB_OUTSIDE}/stb)
# One thread: the page runs the game on the browser's main thread.
add_library(Threads::Threads INTERFACE IMPORTED)

# C++ exceptions are caught (the driver and the JSON parser throw), for
# every file and at the link.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# Its libc++ keeps coroutines in std::experimental (game/platform/Routine.h).
add_compile_options(-Wno-deprecated-experimental-coroutine)
# emscripten's JavaScript optimiser needs acorn, which Debian's node-acorn
# keeps in /usr/share/nodejs: a node of another origin finds it there only
# through NODE_PATH.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
