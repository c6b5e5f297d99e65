// Which OpenGL the window refuses for SDL's software renderer: the Mesa
// rasterisers that run on the CPU, whatever their version text says around
// the name; a GPU's driver is kept.
#include <gtest/gtest.h>

#include "game/platform/sdl/FrontEnd.h"

namespace chroma::test {
namespace {

TEST(RendererChoice, OnlyAnOpenGlThatRunsOnTheCpuIsRefused) {
  struct Case {
    const char* glRenderer;
    bool software;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"LLVMPIPE (LLVM 19.1.7, 128 bits)", true},
      {"softpipe", true},
      {"Mesa DRI swrast", true},
      {"Software Rasterizer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
      {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
      {"", false},  // not an OpenGL renderer (or no answer): kept as SDL made it
  };
  for (const auto& c : cases) EXPECT_EQ(sdl::IsSoftwareOpenGl(c.glRenderer), c.software) << c.glRenderer;
}

}  // namespace
}  // namespace chroma::test
