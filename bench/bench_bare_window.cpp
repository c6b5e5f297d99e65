// The reference for the window's cost: a bare SDL window of the same size on
// the software renderer that clears and presents at 60 frames a second until
// the given number of seconds has passed. Like the game's window it shows the
// software renderer's surface directly, not through an OpenGL texture
// (SDL_FRAMEBUFFER_ACCELERATION=1 in the environment brings that back, for
// both).
//
// With "accelerated" after the size it asks SDL for the accelerated renderer
// instead (on a machine without a GPU: OpenGL on Mesa's llvmpipe), the
// reference for a window drawn that way.
//
// Run: build/default/bench/bench_bare_window [seconds] [width] [height] [accelerated]
#include <SDL.h>

#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  int w = argc > 2 ? std::atoi(argv[2]) : 540, h = argc > 3 ? std::atoi(argv[3]) : 960;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* win = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_SHOWN);
  bool accelerated = argc > 4 && std::string_view(argv[4]) == "accelerated";
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Renderer* r = !win           ? nullptr
                    : accelerated ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
                                  : SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
  if (!r) return 1;
  Uint64 start = SDL_GetTicks64();
  bool open = true;
  while (open && static_cast<double>(SDL_GetTicks64() - start) < seconds * 1000) {
    Uint64 frame = SDL_GetTicks64();
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) open = false;
    SDL_SetRenderDrawColor(r, 20, 20, 40, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    Uint64 spent = SDL_GetTicks64() - frame;
    if (spent < 16) SDL_Delay(static_cast<Uint32>(16 - spent));
  }
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(win);
  SDL_Quit();
  return 0;
}
