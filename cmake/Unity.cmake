# Unity builds (CMAKE_UNITY_BUILD, on in the asan and fuzz presets): each
# target's .cpp files are compiled a batch at a time as one translation unit,
# so the standard library, GoogleTest and nlohmann-json are parsed, and their
# templates instantiated and compiled, once a batch instead of once a file.
# Under the sanitizers at -O0 that is most of a test file's compile time.
# The default build stays one file at a time, so it still proves that every
# file compiles on its own.
#
# A file whose file-local names (an anonymous namespace, a static function)
# meet another file's in the same batch is compiled on its own: list it
# here. A new clash shows as a compile error in those presets only
# ("redefinition of ...{anonymous}::X", or an ambiguous call): add the file
# that the error names. Until then CHROMA_UNITY_OFF (a list of targets)
# builds whole targets one file at a time; .ci/proof does that by itself for
# the targets of a batch that fails, and says so.
set(CHROMA_UNITY_OFF "" CACHE STRING "Targets built one file at a time in a unity build")
foreach(t IN LISTS CHROMA_UNITY_OFF)
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES UNITY_BUILD OFF)
  endif()
endforeach()
function(chroma_compile_alone target)
  if(NOT TARGET ${target})
    return()
  endif()
  list(TRANSFORM ARGN PREPEND ${CMAKE_SOURCE_DIR}/)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

chroma_compile_alone(chroma_engine game/platform/Engine.cpp)
chroma_compile_alone(chroma_server_core server/core/Runs.cpp)
chroma_compile_alone(chroma_run game/run/TileObject.cpp)
chroma_compile_alone(chroma_content game/content/ui/OptionContent.cpp game/content/ui/ShopContent.cpp)
chroma_compile_alone(chroma_driver game/driver/LeaderboardCalls.cpp game/driver/OptionCalls.cpp)
# GCC 12 stops with an internal compiler error (merge_weak) on the game's
# main.cpp inside a batch.
chroma_compile_alone(chroma game/app/main.cpp)
chroma_compile_alone(test_screens tests/screens/coin_shop_test.cpp tests/screens/leaderboard_test.cpp)
chroma_compile_alone(test_run tests/run/record_test.cpp)
chroma_compile_alone(test_driver tests/driver/headless_program_test.cpp)
chroma_compile_alone(test_graphics tests/graphics/contrast_test.cpp tests/graphics/game_pictures_test.cpp
                     tests/graphics/drawn_state_pixels_test.cpp)
