/*
 * Does the arithmetic behind drawing: gradient and shade colours, a hash of a layer's commands,
 * the corners of a textured quad, the centred box a picture keeps in a window, and text freed of
 * its markup. The functions keep no changing state between calls. Shade::At multiplies its base by
 * what Evaluate returns, and StripRichText uses ParseHex to report a leading colour.
 */
#include "game/platform/draw/DrawList.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/platform/World.h"

namespace chroma::draw {

// t is not clamped: a value before the first key or past the last takes that key's colour.
Color Evaluate(const Gradient& g, float t) {
  if (g.keys.empty()) return Color::White();
  if (t <= g.keys.front().time) return g.keys.front().color;
  for (size_t i = 1; i < g.keys.size(); ++i)
    if (t <= g.keys[i].time) {
      const auto& a = g.keys[i - 1];
      const auto& b = g.keys[i];
      float span = b.time - a.time;
      return Color::Lerp(a.color, b.color, span > 0 ? (t - a.time) / span : 1);
    }
  return g.keys.back().color;
}

namespace {
// The FNV-1a step, xor before multiply, makes the result depend on the order of the bytes as well
// as their values.
void Mix(uint64_t& h, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
}
template <typename T>
void MixValue(uint64_t& h, const T& v) {
  Mix(h, &v, sizeof v);
}
}  // namespace

uint64_t Fingerprint(const Layer& layer, const std::function<uint64_t(TextureRef)>& serialOf, bool& stamped) {
  uint64_t h = 1469598103934665603ull;
  stamped = true;
  for (const DrawCmd& cmd : layer.cmds) {
    MixValue(h, cmd.kind);
    if (cmd.texture) {
      const uint64_t serial = serialOf(cmd.texture);
      // Serial 0 cannot tell one texture from another, so the caller learns through stamped that
      // an equal hash does not prove equal textures. Hashing still goes on to the end.
      if (serial == 0) stamped = false;
      MixValue(h, serial);
    }
    MixValue(h, cmd.color);
    if (cmd.kind == DrawCmd::Geometry) {
      // Hashes the vertices and indices themselves, not where they start in the layer's arrays.
      Mix(h, &layer.verts[static_cast<size_t>(cmd.vertexStart)], sizeof(Vertex) * static_cast<size_t>(cmd.vertexCount));
      Mix(h, &layer.indices[static_cast<size_t>(cmd.indexStart)], sizeof(int) * static_cast<size_t>(cmd.indexCount));
    } else {
      MixValue(h, cmd.dst);
      if (cmd.kind == DrawCmd::Copy) {
        MixValue(h, cmd.src);
        MixValue(h, cmd.turned);
        MixValue(h, cmd.flip);
        MixValue(h, cmd.angle);
      }
    }
  }
  return h;
}

Color Shade::At(float s, float t) const {
  if (!gradient) return base;
  // A vertical gradient is read backwards: t = 0 takes its end and t = 1 its start.
  return Mul(base, Evaluate(*gradient, vertical ? 1 - t : s));
}

void QuadOf(const DrawCmd& cmd, int texW, int texH, Vertex out[4]) {
  const FRect& d = cmd.dst;
  const float cx = d.x + d.w / 2, cy = d.y + d.h / 2;
  const float hx = d.w / 2, hy = d.h / 2;
  // Corners about the centre: top-left, top-right, bottom-right, bottom-left.
  const float corner[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
  float co = 1, si = 0;
  if (cmd.turned) {
    // Clockwise on a screen whose y axis points down.
    const double a = cmd.angle * std::numbers::pi / 180.0;
    // At 90 degrees co is 0 and si is 1, so the top-left corner (-50, -20) of a 100 x 40 quad
    // moves to (20, -50), right of the centre and above it.
    co = static_cast<float>(std::cos(a));
    si = static_cast<float>(std::sin(a));
  }
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  if (cmd.kind == DrawCmd::Copy && texW > 0 && texH > 0) {
    // The source rectangle is in texels: x 64 and width 32 in a texture 256 wide give u from 0.25
    // to 0.375. Other kinds span the whole texture.
    u0 = static_cast<float>(cmd.src.x) / static_cast<float>(texW);
    u1 = static_cast<float>(cmd.src.x + cmd.src.w) / static_cast<float>(texW);
    v0 = static_cast<float>(cmd.src.y) / static_cast<float>(texH);
    v1 = static_cast<float>(cmd.src.y + cmd.src.h) / static_cast<float>(texH);
  }
  // Only the texture coordinates swap; the corners keep their order and the turn its direction.
  if (cmd.flip) std::swap(u0, u1);
  const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  for (int i = 0; i < 4; ++i) {
    const float x = corner[i][0], y = corner[i][1];
    out[i] = Vertex{cx + x * co - y * si, cy + x * si + y * co, cmd.color, uv[i][0], uv[i][1]};
  }
}

IRect LetterboxBox(int w, int h, float aspect, float tallest) {
  IRect box{0, 0, std::max(0, w), std::max(0, h)};
  if (aspect <= 0 || w <= 0 || h <= 0) return box;
  const float have = static_cast<float>(w) / static_cast<float>(h);
  if (tallest > 0 && tallest < aspect && have < aspect) {
    // Between tallest and aspect the picture fills the window. A narrower window is boxed to
    // tallest instead: 1000 x 2500 with tallest 0.45 gives a height of 2222 at y 139.
    if (have >= tallest / 1.001f) return box;
    aspect = tallest;
  }
  // The 0.1% tolerance keeps rounding in the window size from causing thin bars. A 1920 x 1080
  // window at aspect 0.5625 gives a width of 608 at x 656.
  if (have > aspect * 1.001f) {
    box.w = std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * aspect)));
    box.x = (w - box.w) / 2;
  } else if (have < aspect / 1.001f) {
    box.h = std::max(1, static_cast<int>(std::lround(static_cast<float>(w) / aspect)));
    box.y = (h - box.h) / 2;
  }
  return box;
}

namespace {
bool ParseHex(const std::string& hex, Color& out) {
  if (hex.size() != 6 && hex.size() != 8) return false;
  unsigned long v = 0;
  for (char ch : hex) {
    v <<= 4;
    if (ch >= '0' && ch <= '9') v |= static_cast<unsigned long>(ch - '0');
    else if (ch >= 'a' && ch <= 'f') v |= static_cast<unsigned long>(ch - 'a' + 10);
    else if (ch >= 'A' && ch <= 'F') v |= static_cast<unsigned long>(ch - 'A' + 10);
    else return false;
  }
  // Eight digits end in alpha: ff000080 gives colour ff0000 at 128 / 255, about 0.5. On failure
  // out stays untouched.
  if (hex.size() == 6) out = Color::Hex(static_cast<unsigned>(v));
  else out = Color::Hex(static_cast<unsigned>(v >> 8), static_cast<float>(v & 0xff) / 255.0f);
  return true;
}
}  // namespace

std::string StripRichText(const std::string& text, Color* leadingColor) {
  static const char* tags[] = {"b", "i", "u", "s", "color", "size", "material", "quad", "sup", "sub"};
  std::string out;
  out.reserve(text.size());
  bool atStart = true;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '<') {
      size_t end = text.find('>', i);
      if (end != std::string::npos) {
        std::string inner = text.substr(i + 1, end - i - 1);
        std::string name = inner;
        if (!name.empty() && name[0] == '/') name = name.substr(1);
        // Both "/color" and "color=#ff0000" come down to "color", so opening and closing tags
        // share one list.
        name = name.substr(0, name.find('='));
        bool known = false;
        for (const char* t : tags) known = known || name == t;
        if (known) {
          // Only tags ahead of the first kept character count; if several set a readable colour,
          // the last one wins. A colour given by name leaves leadingColor as it was.
          if (atStart && leadingColor && inner.rfind("color=", 0) == 0) {
            std::string v = inner.substr(6);
            if (!v.empty() && (v[0] == '"' || v[0] == '\'')) v = v.substr(1, v.size() >= 2 ? v.size() - 2 : 0);
            if (!v.empty() && v[0] == '#') ParseHex(v.substr(1), *leadingColor);
          }
          i = end + 1;
          continue;
        }
      }
    }
    // Unknown tags and a "<" without a closing ">" arrive here and are kept as plain text, one
    // byte at a time.
    atStart = false;
    out += text[i++];
  }
  return out;
}

}  // namespace chroma::draw
