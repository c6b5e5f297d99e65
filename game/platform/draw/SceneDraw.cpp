// The scene walk: every sprite, image, label and particle becomes draws of
// the current layer. Rectangles that stay rectangles on screen (one colour,
// upright or turned, not sheared) are kept as fills and copies; everything
// else becomes textured triangles with per-vertex colours, which gives
// rotation, tints, gradients, slicing and radial fills one code path.
#include "game/platform/draw/SceneDraw.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "game/platform/Engine.h"
#include "game/platform/Time.h"
#include "game/platform/UI.h"
#include "game/platform/World.h"

namespace chroma::draw {
namespace {
constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

// 2D affine transform: p' = (a x + b y + tx, c x + d y + ty).
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vec2 operator()(Vec2 p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }
  // The product applies o first and this transform second.
  Affine operator*(const Affine& o) const {
    return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d, a * o.tx + b * o.ty + tx,
            c * o.tx + d * o.ty + ty};
  }
  // Scales, then turns counterclockwise with y up, then moves: at rotation 90 the point (1, 0)
  // goes to (0, 1) plus the position.
  static Affine TRS(const Transform& t) {
    float s = std::sin(t.localRotation * kDeg), co = std::cos(t.localRotation * kDeg);
    return {co * t.localScale.x, -s * t.localScale.y, s * t.localScale.x, co * t.localScale.y, t.localPosition.x,
            t.localPosition.y};
  }
};

Affine WorldMatrix(const SceneObject* o) {
  std::vector<const SceneObject*> chain;
  for (; o; o = o->parent()) chain.push_back(o);
  // The chain was collected from the object upwards, so it is multiplied in reverse, root first.
  // The object's own transform then acts first on a point.
  Affine m;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) m = m * Affine::TRS((*it)->transform());
  return m;
}

// The name is what marks a backdrop: any object whose name starts with "Blur", in this case, gets
// the blurred picture under it in DrawUI.
bool IsBlurBackdrop(const SceneObject* o) {
  const std::string& n = o->name();
  return n == "BlurBackground" || n.rfind("Blur", 0) == 0;
}

// The walk goes on to the top and keeps overwriting, so the outermost canvas wins; without a
// canvas the result is null.
Canvas* RootCanvasOf(const Graphic& g) {
  Canvas* root = nullptr;
  for (SceneObject* o = g.gameObject(); o; o = o->parent())
    if (auto* c = o->GetComponent<Canvas>()) root = c;
  return root;
}
Canvas* RootCanvasOf(const SceneObject* start) {
  Canvas* root = nullptr;
  for (const SceneObject* o = start; o; o = o->parent())
    if (auto* c = o->GetComponent<Canvas>()) root = c;
  return root;
}

void PushVertex(std::vector<Vertex>& v, Vec2 p, Vec2 uv, Color c) { v.push_back(Vertex{p.x, p.y, ToRgba8(c), uv.x, uv.y}); }
// The four vertices must come in ring order; the two triangles share the diagonal from corner 0 to
// corner 2.
void PushQuadIndices(std::vector<int>& idx, int base) {
  for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k);
}
// One rectangle of the frame, (s0, t0)-(s1, t1), with texture coordinates
// u0..u1 (left to right) and v0..v1 (top to bottom of the texture).
void PushPiece(std::vector<Vertex>& v, std::vector<int>& idx, const Frame& f, const Shade& shade, float s0, float t0,
               float s1, float t1, float u0, float v0, float u1, float v1) {
  // Taken before the pushes, so the indices point at the four vertices added below. The top edge
  // t1 takes v0, since t runs up the rectangle and v down the texture.
  int base = static_cast<int>(v.size());
  PushVertex(v, f.P(s0, t1), {u0, v0}, shade.At(s0, t1));
  PushVertex(v, f.P(s1, t1), {u1, v0}, shade.At(s1, t1));
  PushVertex(v, f.P(s1, t0), {u1, v1}, shade.At(s1, t0));
  PushVertex(v, f.P(s0, t0), {u0, v1}, shade.At(s0, t0));
  PushQuadIndices(idx, base);
}
// The whole frame, cut into strips at the gradient's key times so a gradient
// with more than two keys keeps every key.
void PushRect(std::vector<Vertex>& v, std::vector<int>& idx, const Frame& f, const Shade& shade, float u0, float v0,
              float u1, float v1) {
  // Vertical gradients start at the top while t starts at the bottom, hence 1 - time: keys at 0,
  // 0.3 and 1 cut at t = 0, 0.7 and 1. Without the cuts, colours would blend straight from end to
  // end and skip the middle key.
  std::vector<float> cuts{0, 1};
  if (shade.gradient)
    for (auto& k : shade.gradient->keys)
      if (k.time > 0 && k.time < 1) cuts.push_back(shade.vertical ? 1 - k.time : k.time);
  std::sort(cuts.begin(), cuts.end());
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    float a = cuts[i], b = cuts[i + 1];
    // Keys with the same time would give a strip without thickness.
    if (b - a <= 1e-5f) continue;
    // Texture coordinates are cut in the same proportion as the frame, so the strips join without
    // a shift in the picture.
    if (shade.vertical)
      PushPiece(v, idx, f, shade, 0, a, 1, b, u0, v1 + (v0 - v1) * b, u1, v1 + (v0 - v1) * a);
    else
      PushPiece(v, idx, f, shade, a, 0, b, 1, u0 + (u1 - u0) * a, v0, u0 + (u1 - u0) * b, v1);
  }
}

// Visits an object before its children and skips the whole subtree of an inactive or dying one.
// The index is shared by reference, so a caller that passes one counter through all roots gets a
// single tree order across scenes.
template <typename Fn>
void WalkShown(SceneObject* o, Fn&& fn, size_t& index) {
  if (!o->activeSelf() || o->pendingDestroy()) return;
  fn(o, index++);
  for (SceneObject* ch : o->children()) WalkShown(ch, fn, index);
}

// The corners of a rectangle in root-canvas units after the rotations and
// scales of the graphic's object and its parents (each about its own pivot).
Frame CanvasFrame(const SceneObject* start, Rect rc, float scale, Vec2 off, float outH) {
  // Three corners are enough: turns and scales keep a parallelogram, and the fourth corner follows
  // from these.
  Vec2 pts[3] = {{rc.x, rc.y}, {rc.x + rc.width, rc.y}, {rc.x, rc.y + rc.height}};
  for (const SceneObject* o = start; o; o = o->parent()) {
    // The root canvas's own scale is not applied here; it comes in through the scale argument.
    if (auto* c = o->GetComponent<Canvas>(); c && c->isRootCanvas()) break;
    const Transform& t = o->transform();
    // Most of the work is saved for an object that neither turns nor scales.
    if (t.localRotation == 0 && t.localScale.x == 1 && t.localScale.y == 1) continue;
    auto* rt = o->GetComponent<RectTransform>();
    if (!rt) continue;
    Rect wr = rt->WorldRect();
    Vec2 pivot = wr.min() + wr.size().Scale(rt->pivot);
    float s = std::sin(t.localRotation * kDeg), co = std::cos(t.localRotation * kDeg);
    // The corners already carry the turns of the objects below, so the inner turn comes before the
    // outer one. Reversing the order would swing a child about the wrong point.
    for (Vec2& p : pts) {
      Vec2 d = (p - pivot).Scale({t.localScale.x, t.localScale.y});
      p = pivot + Vec2{d.x * co - d.y * s, d.x * s + d.y * co};
    }
  }
  // Canvas y runs up and output y runs down: with outH 1080, scale 2 and no offset, y = 100 lands
  // at 880.
  auto toScreen = [&](Vec2 p) { return Vec2{off.x + p.x * scale, outH - (off.y + p.y * scale)}; };
  return Frame{toScreen(pts[0]), toScreen(pts[1]), toScreen(pts[2])};
}

// The shade points at the component's gradient without copying it, so it must not outlive the
// component. A disabled effect or one without keys leaves the plain colour.
Shade ShadeOf(const Graphic& g, Color base) {
  Shade s{base, nullptr, true};
  if (auto* ge = g.GetComponent<GradientEffect>(); ge && ge->enabled() && !ge->effectGradient.keys.empty()) {
    s.gradient = &ge->effectGradient;
    s.vertical = ge->vertical;
  }
  return s;
}

// Point on the rectangle's border in the direction of a clockwise angle
// from the top (radial fill), in (s, t) units.
Vec2 RadialPoint(float clockwiseFromTop) {
  // Dividing by the larger component pushes a point of the circle out to the square's border: 0
  // degrees gives (0.5, 1), the middle of the top, and 45 degrees the corner (1, 1).
  float a = (90 - clockwiseFromTop) * kDeg;
  float dx = std::cos(a), dy = std::sin(a);
  float m = std::max(std::fabs(dx), std::fabs(dy));
  return {0.5f + 0.5f * dx / m, 0.5f + 0.5f * dy / m};
}

// The box the draws of a layer from `first` on cover.
FRect BoundsOf(const Layer& layer, size_t first) {
  // The limits start inside out, so a range without draws is recognised below and yields an empty
  // box.
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  auto add = [&](float x, float y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  };
  for (size_t i = first; i < layer.cmds.size(); ++i) {
    const DrawCmd& c = layer.cmds[i];
    if (c.kind == DrawCmd::Geometry) {
      for (int v = c.vertexStart; v < c.vertexStart + c.vertexCount; ++v)
        add(layer.verts[static_cast<size_t>(v)].x, layer.verts[static_cast<size_t>(v)].y);
    } else {
      add(c.dst.x, c.dst.y);
      add(c.dst.x + c.dst.w, c.dst.y + c.dst.h);
    }
  }
  if (x1 < x0) return {};
  return FRect{x0, y0, x1 - x0, y1 - y0};
}

// The input field whose typed text this label shows, when it has the focus.
InputField* FocusedFieldOf(const Text& text) {
  // The nearest input field above the label decides, even when it shows another label or lacks the
  // focus; fields further up are not asked.
  for (SceneObject* o = text.gameObject(); o; o = o->parent())
    if (auto* f = o->GetComponent<InputField>()) return f->textComponent == &text && f->isFocused() ? f : nullptr;
  return nullptr;
}
}  // namespace

// The camera's view of the world, in output pixels.
struct SceneDrawer::View {
  Vec2 centre;
  float k = 1;  // screen pixels per world unit
  float w = 0, h = 0;
  // The camera's centre lands in the middle of the output and y is turned over: at h = 1920 and k
  // = 96, a point one unit above the centre has y = 960 - 96 = 864.
  Vec2 operator()(Vec2 p) const { return {w / 2 + (p.x - centre.x) * k, h / 2 - (p.y - centre.y) * k}; }
};

SceneDrawer::SceneDrawer(DrawTarget& target) : target_(target), view_(std::make_unique<View>()) {
  particleDot_ = std::make_shared<Texture>("ParticleDot", 32, 32, [](Texture& t) {
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // Measures from pixel centres in units of the radius, so the distance is 1 at the rim and
        // alpha reaches 0 before the texture's edge. The curve is a smoothstep: half way out,
        // alpha is 0.25 * 2 = 0.5.
        float dx = (static_cast<float>(x) + 0.5f - 16) / 16, dy = (static_cast<float>(y) + 0.5f - 16) / 16;
        float d = std::sqrt(dx * dx + dy * dy);
        float a = Clamp01(1 - d);
        t.SetPixel(x, y, Color(1, 1, 1, a * a * (3 - 2 * a)));
      }
  });
}
// View is complete from this file on, and destroying it needs the full type.
SceneDrawer::~SceneDrawer() = default;

// An empty layer is not sent, so callers may end a layer without checking whether anything was
// drawn. The layer is cleared after the call, so the target sees its contents unchanged during
// DrawLayer.
void SceneDrawer::EndLayer() {
  if (!layer_.cmds.empty()) target_.DrawLayer(layer_);
  layer_.Clear();
}

// Turns the pending vertices into one draw. Their indices count from the first vertex of this
// draw, not of the layer, so they are appended unchanged and vertexStart says where they begin.
// The pending lists must hold the geometry of a single texture, which is why the callers flush
// before they change it.
void SceneDrawer::Flush(TextureRef tex) {
  if (verts_.empty()) return;
  DrawCmd cmd;
  cmd.kind = DrawCmd::Geometry;
  cmd.texture = tex;
  cmd.vertexStart = static_cast<int>(layer_.verts.size());
  cmd.vertexCount = static_cast<int>(verts_.size());
  cmd.indexStart = static_cast<int>(layer_.indices.size());
  cmd.indexCount = static_cast<int>(indices_.size());
  layer_.verts.insert(layer_.verts.end(), verts_.begin(), verts_.end());
  layer_.indices.insert(layer_.indices.end(), indices_.begin(), indices_.end());
  Emit(cmd);
  ++stats_.geometryCalls;
  verts_.clear();
  indices_.clear();
}

// Tries to keep the frame a rectangle. True means it is dealt with, which includes a frame too
// small to show; false means nothing was emitted and the caller must draw triangles.
bool SceneDrawer::Copy(TextureRef tex, const Frame& f, Color c, float u0, float v0, float u1, float v1) {
  Vec2 ex = f.br - f.bl, ey = f.tl - f.bl;  // ey points up the screen (negative y)
  float w = ex.magnitude(), h = ey.magnitude();
  if (w < 0.01f || h < 0.01f) return true;
  // The dot product over w * h is the cosine of the angle between the sides, so more than about
  // 0.6 degrees off square counts as sheared.
  if (std::fabs(ex.x * ey.x + ex.y * ey.y) > 0.01f * w * h) return false;  // sheared
  // An upright frame has ex = (1, 0) and ey = (0, -1), which gives -1. Mirroring one axis turns
  // the sign; mirroring both leaves it negative, which is a half turn and stays a copy.
  if (ex.x * ey.y - ex.y * ey.x > 0) return false;                         // mirrored vertically
  bool upright = std::fabs(ex.y) < 0.01f && ex.x > 0;
  Rgba8 k = ToRgba8(c);
  if (!tex) {
    // A fill carries no angle, so a turned one has to become triangles.
    if (!upright) return false;
    DrawCmd cmd;
    cmd.kind = DrawCmd::Fill;
    cmd.color = k;
    cmd.dst = FRect{f.tl.x, f.tl.y, w, h};
    Emit(cmd);
    return true;
  }
  int tw = 0, th = 0;
  target_.SizeOf(tex, tw, th);
  // A source rectangle has no negative width, so reversed u is put in order here and recorded as a
  // flip.
  bool flip = u1 < u0;
  float ua = std::min(u0, u1), ub = std::max(u0, u1), va = std::min(v0, v1), vb = std::max(v0, v1);
  // Rounded to whole texture pixels and at least one: u from 0.25 to 0.5 of a 256 wide texture
  // gives x = 64 and w = 64.
  IRect src{static_cast<int>(std::lround(ua * static_cast<float>(tw))), static_cast<int>(std::lround(va * static_cast<float>(th))),
            std::max(1, static_cast<int>(std::lround((ub - ua) * static_cast<float>(tw)))),
            std::max(1, static_cast<int>(std::lround((vb - va) * static_cast<float>(th))))};
  Vec2 centre = f.bl + ex * 0.5f + ey * 0.5f;
  DrawCmd cmd;
  cmd.kind = DrawCmd::Copy;
  cmd.texture = tex;
  cmd.color = k;
  cmd.src = src;
  // The box before the turn, about the same centre, because the renderer turns it there.
  cmd.dst = FRect{centre.x - w / 2, centre.y - h / 2, w, h};
  if (!upright || flip) {
    cmd.turned = true;
    cmd.flip = flip;
    // With y down the screen atan2 counts clockwise: a bottom edge that points straight down gives
    // 90.
    cmd.angle = std::atan2(ex.y, ex.x) * 180.0 / std::numbers::pi;
  }
  Emit(cmd);
  return true;
}

void SceneDrawer::DrawRect(TextureRef tex, const Frame& f, const Shade& shade, float u0, float v0, float u1, float v1) {
  // One colour can go out as a rectangle. A gradient on a texture needs a colour per vertex and
  // goes to the triangles below.
  if (!shade.gradient && Copy(tex, f, shade.base, u0, v0, u1, v1)) return;
  if (shade.gradient && !tex) {
    // A gradient fill: a gradient strip stretched over the rectangle.
    if (TextureRef g = target_.GradientStrip(*shade.gradient, shade.vertical); g && Copy(g, f, shade.base, 0, 0, 1, 1))
      return;
  }
  // Reached for gradients on textures and for frames Copy turned down.
  PushRect(verts_, indices_, f, shade, u0, v0, u1, v1);
  Flush(tex);
}

void SceneDrawer::DrawPiece(TextureRef tex, const Frame& f, const Shade& shade, float s0, float t0, float s1, float t1,
                            float u0, float v0, float u1, float v1) {
  // The part is cut out of the frame's own axes, so parts of a turned frame still meet.
  if (!shade.gradient) {
    Frame sub{f.P(s0, t0), f.P(s1, t0), f.P(s0, t1)};
    if (Copy(tex, sub, shade.base, u0, v0, u1, v1)) return;
  }
  // The shade is read at positions in the whole frame, so a gradient runs on across the parts of a
  // sliced image instead of restarting in each.
  PushPiece(verts_, indices_, f, shade, s0, t0, s1, t1, u0, v0, u1, v1);
  Flush(tex);
}

void SceneDrawer::Draw(int outW, int outH, bool fillBackground) {
  outW_ = outW;
  outH_ = outH;
  // The counters describe one walk, and a layer left from before would be drawn again.
  stats_ = WalkStats{};
  layer_.Clear();
  Camera* cam = Camera::main();
  Color bg = cam ? cam->backgroundColor : Color::Black();
  DrawCmd sky;
  sky.kind = fillBackground ? DrawCmd::Fill : DrawCmd::Clear;
  sky.color = ToRgba8(bg);
  // The background is opaque whatever alpha the camera's colour has.
  sky.color.a = 255;
  sky.dst = FRect{0, 0, static_cast<float>(outW), static_cast<float>(outH)};
  Emit(sky);
  if (cam) DrawWorld();
  // Hands over the world and background before any UI, so the two do not share a layer.
  EndLayer();
  DrawUI();
  EndLayer();
}

void SceneDrawer::DrawWorld() {
  Camera* cam = Camera::main();
  Vec3 cp = cam->gameObject()->position();
  View& view = *view_;
  view.centre = {cp.x, cp.y};
  const float aspect = outH_ > 0 ? static_cast<float>(outW_) / static_cast<float>(outH_) : 0;
  // Half the output height stands for the camera's half height: 1920 pixels over a half height of
  // 10 gives 96 pixels per unit. The lower limit keeps the divisor above zero.
  view.k = static_cast<float>(outH_) / (2 * std::max(0.01f, cam->HalfHeight(aspect)));
  view.w = static_cast<float>(outW_);
  view.h = static_cast<float>(outH_);

  // One of the two pointers is set and the other is null; the drawing loop chooses by sprite.
  struct Item {
    int order;
    size_t index;
    SpriteRenderer* sprite;
    ParticleSystem* particles;
  };
  std::vector<Item> items;
  size_t index = 0;
  // Particle systems marked ui are left to DrawUI, which also takes those under a canvas, so no
  // system is drawn twice. World particles have no sorting order of their own and go in at 0.
  auto collect = [&](SceneObject* o, size_t i) {
    for (Component* c : o->components()) {
      if (!c->enabled()) continue;
      if (auto* sr = dynamic_cast<SpriteRenderer*>(c)) items.push_back({sr->sortingOrder, i, sr, nullptr});
      else if (auto* ps = dynamic_cast<ParticleSystem*>(c); ps && !ps->ui) items.push_back({0, i, nullptr, ps});
    }
  };
  for (Scene* s : SceneManager::LoadedScenes())
    for (SceneObject* root : s->GetRootGameObjects()) {
      // Canvases hold the UI; the world is everything outside them.
      WalkShown(root, [&](SceneObject* o, size_t i) { if (!RootCanvasOf(o)) collect(o, i); }, index);
    }
  // Equal orders follow the tree, and the stable sort keeps components of one object in their
  // listed order.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.order != b.order ? a.order < b.order : a.index < b.index;
  });
  // One layer per sorting order: the background keeps its own, the tiles
  // and the avatar that move theirs.
  for (size_t i = 0; i < items.size(); ++i) {
    // The last layer stays open here; Draw ends it.
    if (i > 0 && items[i].order != items[i - 1].order) EndLayer();
    if (items[i].sprite) DrawSprite(*items[i].sprite);
    else DrawParticles(*items[i].particles, false);
  }
}

void SceneDrawer::DrawSprite(SpriteRenderer& sr) {
  if (!sr.sprite || !sr.sprite->texture()) return;
  const Sprite& sp = *sr.sprite;
  const auto& tex = sp.texture();
  Rect rc = sp.rect();
  float ppu = sp.pixelsPerUnit() > 0 ? sp.pixelsPerUnit() : 100;
  // The renderer's size counts when both sides are positive; otherwise the size follows from the
  // pixels: 200 pixels at 100 per unit are 2 units wide.
  float w = sr.size.x > 0 && sr.size.y > 0 ? sr.size.x : rc.width / ppu;
  float h = sr.size.x > 0 && sr.size.y > 0 ? sr.size.y : rc.height / ppu;
  Vec2 pv = sp.pivot();
  // The object's origin sits at the pivot: a width of 2 with pivot 0.5 runs from -1 to 1.
  float x0 = -pv.x * w, x1 = (1 - pv.x) * w, y0 = -pv.y * h, y1 = (1 - pv.y) * h;
  Affine m = WorldMatrix(sr.gameObject());
  const View& view = *view_;
  auto toScreen = [&](Vec2 p) { return view(m(p)); };
  Frame f{toScreen({x0, y0}), toScreen({x1, y0}), toScreen({x0, y1})};
  // Both sides must be tiny, so a long thin line is still drawn.
  if (f.Width() < 0.25f && f.Height() < 0.25f) return;

  Color tint = sr.color;
  if (sr.material && sr.material->HasColor("_Color")) tint = Mul(tint, sr.material->GetColor("_Color"));
  Shade shade{tint, nullptr, true};
  if (auto* ge = sr.GetComponent<GradientEffect>(); ge && ge->enabled() && !ge->effectGradient.keys.empty()) {
    shade.gradient = &ge->effectGradient;
    shade.vertical = ge->vertical;
  }
  float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
  float u0 = rc.x / tw, u1 = (rc.x + rc.width) / tw, v0 = rc.y / th, v1 = (rc.y + rc.height) / th;
  // Reversed u is enough for the mirroring: Copy turns it into a flip, and triangles carry it as
  // it is.
  if (sr.flipX) std::swap(u0, u1);

  // A halo behind the sprite: the material's glow keyword, or a glow effect
  // component on the object.
  bool glowOn = sr.material && sr.material->IsKeywordEnabled("GLOW_ON");
  Color gc = glowOn ? sr.material->GetColor("_GlowColor") : Color::Clear();
  // The material's glow comes first; the component is used when the material has none.
  if (auto* ge = sr.GetComponent<SpriteGlowEffect>(); ge && ge->enabled() && !glowOn) {
    glowOn = true;
    // A brightness of 1.5 leaves the glow colour as it is, and 3 doubles it.
    float b = std::max(0.0f, ge->glowBrightness) / 1.5f;
    gc = Color(ge->glowColor.r * b, ge->glowColor.g * b, ge->glowColor.b * b, ge->glowColor.a);
  }
  if (glowOn) {
    if (TextureRef g = target_.GlowOf(tex, rc)) {
      float px, py;
      // The padding is a fraction of the region, so it applies to the sprite's size in units as
      // well. A sprite 2 units wide with px = 0.5 gets a halo 4 units wide.
      GlowPadding(rc, px, py);
      float gx0 = x0 - px * w, gx1 = x1 + px * w, gy0 = y0 - py * h, gy1 = y1 + py * h;
      Frame gf{toScreen({gx0, gy0}), toScreen({gx1, gy0}), toScreen({gx0, gy1})};
      gc.a = Clamp01(gc.a) * 0.7f;
      DrawRect(g, gf, Shade{gc, nullptr, true}, 0, 0, 1, 1);
      ++stats_.glows;
    }
  }
  if (target_.IsPlainWhite(tex)) {
    // A white square under a tint or gradient is a fill: no texture to sample.
    DrawRect(nullptr, f, shade, 0, 0, 1, 1);
    ++stats_.fills;
    return;
  }
  // The size the whole texture would have at this scale, not just the sprite's part: a region 64
  // wide in a 512 texture, drawn 128 wide, asks for 128 / 64 * 512 = 1024.
  float dest = std::max(f.Width() / std::max(1.0f, rc.width) * tw, f.Height() / std::max(1.0f, rc.height) * th);
  TextureRef t = target_.TextureOf(tex, dest);
  if (!t) return;
  DrawRect(t, f, shade, u0, v0, u1, v1);
  ++stats_.spriteQuads;
}

void SceneDrawer::DrawParticles(ParticleSystem& ps, bool ui) {
  const auto& list = ps.particles();
  if (list.empty()) return;
  // Particles are simulated at world positions (the emitter's position at
  // emission included). UI systems draw them relative to their rectangle.
  std::shared_ptr<Texture> tex = ps.texture ? ps.texture : particleDot_;
  // The material's texture wins over the system's own, and the soft dot serves a system that has
  // neither.
  Color tint = Color::White();
  if (auto* pr = ps.GetComponent<ParticleSystemRenderer>(); pr && pr->material) {
    if (pr->material->mainTexture) tex = pr->material->mainTexture;
    if (pr->material->HasColor("_Color")) tint = pr->material->GetColor("_Color");
  }
  float scale = 1;
  Vec2 off, base;
  Vec3 origin = ps.gameObject()->position();
  if (ui) {
    Canvas* root = RootCanvasOf(ps.gameObject());
    scale = root ? root->ScaleToScreen() : 1;
    off = root ? root->ScreenOffset() : Vec2{};
    // Moves the particles from the emitter's world position to the centre of its rectangle: a
    // particle at the emitter lands on that centre.
    if (auto* rt = ps.GetComponent<RectTransform>()) base = rt->WorldRect().center() - Vec2{origin.x, origin.y};
  }
  float maxSize = 0;
  // The largest particle sets the texture's detail for all of them, so the whole system shares one
  // texture and one draw.
  for (auto& p : list) maxSize = std::max(maxSize, p.size);
  const View& view = *view_;
  float k = ui ? scale : view.k;
  TextureRef t = target_.TextureOf(tex, maxSize * k);
  if (!t) return;
  for (auto& p : list) {
    Vec2 c = ui ? Vec2{off.x + (base.x + p.position.x) * scale, static_cast<float>(outH_) - (off.y + (base.y + p.position.y) * scale)}
                : view({p.position.x, p.position.y});
    float half = p.size * k / 2;
    // Particles under 0.6 pixels across are left out.
    if (half < 0.3f) continue;
    Color col = Mul(p.startColor, tint);
    // Age over lifetime runs from 0 to 1 through the gradient; the lifetime check avoids a
    // division by zero.
    if (ps.useColorOverLifetime && p.lifetime > 0) col = Mul(col, Evaluate(ps.colorOverLifetime, Clamp01(p.age / p.lifetime)));
    if (col.a <= 0.002f) continue;
    // The bottom corners have the larger y, as output y runs down.
    Frame f{{c.x - half, c.y + half}, {c.x + half, c.y + half}, {c.x - half, c.y - half}};
    PushPiece(verts_, indices_, f, Shade{col, nullptr, true}, 0, 0, 1, 1, 0, 0, 1, 1);
    ++stats_.particleQuads;
  }
  // One draw for all particles; when all were skipped, Flush finds nothing to do.
  Flush(t);
}

// Merges two ordered lists, the graphics and the UI particle systems, by canvas order and then by
// tree position. Layers end where the canvas changes and around particles.
void SceneDrawer::DrawUI() {
  std::vector<Graphic*> graphics = EventSystem::DrawList();
  // UI particle systems take the place of a graphic at their tree position.
  std::vector<std::pair<ParticleSystem*, size_t>> uiParticles;
  std::map<const Component*, size_t> treeIndex;
  size_t index = 0;
  for (Scene* s : SceneManager::LoadedScenes())
    for (SceneObject* root : s->GetRootGameObjects())
      WalkShown(root, [&](SceneObject* o, size_t i) {
        for (Component* c : o->components()) {
          // Graphics and particle systems are numbered in the same walk, so their positions can be
          // compared.
          if (dynamic_cast<Graphic*>(c)) treeIndex[c] = i;
          else if (auto* ps = dynamic_cast<ParticleSystem*>(c); ps && ps->enabled() && (ps->ui || RootCanvasOf(o)))
            uiParticles.push_back({ps, i});
        }
      }, index);
  // The nearest canvas decides the order, not the root, so a nested canvas moves the particles
  // inside it.
  auto orderOf = [](const SceneObject* o) {
    for (const SceneObject* p = o; p; p = p->parent())
      if (auto* c = p->GetComponent<Canvas>()) return c->EffectiveOrder();
    return 0;
  };
  size_t pi = 0;
  std::sort(uiParticles.begin(), uiParticles.end(), [&](auto& a, auto& b) {
    int oa = orderOf(a.first->gameObject()), ob = orderOf(b.first->gameObject());
    return oa != ob ? oa < ob : a.second < b.second;
  });
  // Particles move every frame: a layer of their own between the layers of
  // the canvases, which mostly stand still.
  auto flushParticlesBefore = [&](int order, size_t idx) {
    while (pi < uiParticles.size()) {
      int po = orderOf(uiParticles[pi].first->gameObject());
      // The list is sorted, so the first system that belongs later ends the search. On a full tie
      // the particles go first, under the graphic of the same object.
      if (po > order || (po == order && uiParticles[pi].second > idx)) break;
      EndLayer();
      DrawParticles(*uiParticles[pi].first, true);
      EndLayer();
      ++pi;
    }
  };
  Canvas* layerCanvas = nullptr;
  for (Graphic* g : graphics) {
    Canvas* cv = g->canvas();
    if (cv != layerCanvas) EndLayer();
    layerCanvas = cv;
    flushParticlesBefore(cv ? cv->EffectiveOrder() : 0, treeIndex.count(g) ? treeIndex[g] : 0);
    if (IsBlurBackdrop(g->gameObject())) {
      // Everything drawn so far, blurred, under the backdrop's own layer.
      EndLayer();
      // The layer had to be ended first, because the target can blur what it has received. Without
      // a blurred picture the backdrop's own graphic is still drawn.
      if (TextureRef blurred = target_.Blur()) {
        DrawCmd cmd;
        cmd.kind = DrawCmd::Copy;
        cmd.texture = blurred;
        int tw = 0, th = 0;
        target_.SizeOf(blurred, tw, th);
        cmd.src = IRect{0, 0, tw, th};
        cmd.dst = FRect{0, 0, static_cast<float>(outW_), static_cast<float>(outH_)};
        Emit(cmd);
      }
    }
    // Counted after the blurred copy, so that copy does not enlarge the box reported for the
    // graphic.
    const size_t first = layer_.cmds.size();
    drawnText_.clear();
    if (auto* img = dynamic_cast<Image*>(g)) DrawImage(*img);
    else if (auto* txt = dynamic_cast<Text*>(g)) DrawText(*txt);
    // A graphic that returned early added no draws and is not reported. BoundsOf reads the open
    // layer, so this has to happen before the layer ends.
    if (onGraphicDrawn && layer_.cmds.size() > first) onGraphicDrawn(*g, BoundsOf(layer_, first), drawnText_);
    // DrawText prepares the record before it draws, and it is passed on once draws exist.
    if (hasPendingText_ && layer_.cmds.size() > first && onTextDrawn) onTextDrawn(pendingText_);
    hasPendingText_ = false;
  }
  // What remains sorts after the last graphic and shares a final layer, which Draw ends.
  EndLayer();
  while (pi < uiParticles.size()) DrawParticles(*uiParticles[pi++].first, true);
}

void SceneDrawer::DrawImage(Image& img) {
  if (img.color.a <= 0.001f) return;
  auto* rt = img.rectTransform();
  Canvas* root = RootCanvasOf(img);
  if (!rt || !root) return;
  Rect rc = rt->WorldRect();
  if (rc.width <= 0 || rc.height <= 0) return;
  float scale = root->ScaleToScreen();
  Vec2 off = root->ScreenOffset();
  const float outH = static_cast<float>(outH_);
  Shade shade = ShadeOf(img, img.color);
  const Sprite* sp = img.sprite.get();
  if (!sp || !sp->texture()) {
    Frame f = CanvasFrame(img.gameObject(), rc, scale, off, outH);
    if (img.type == ImageType::Filled && img.fillAmount < 1) {
      float fa = Clamp01(img.fillAmount);
      if (fa <= 0) return;
      // The fill starts at the left or the bottom: an amount of 0.25 keeps the first quarter of
      // the frame.
      if (img.fillMethod == FillMethod::Horizontal) f = Frame{f.bl, f.P(fa, 0), f.tl};
      else if (img.fillMethod == FillMethod::Vertical) f = Frame{f.bl, f.br, f.P(0, fa)};
    }
    DrawRect(nullptr, f, shade, 0, 0, 1, 1);
    ++stats_.fills;
    return;
  }
  const auto& tex = sp->texture();
  Rect sr = sp->rect();
  float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
  if (img.preserveAspect && img.type != ImageType::Sliced && sr.width > 0 && sr.height > 0) {
    float aspect = sr.width / sr.height;
    // A square sprite in a 200 x 100 rectangle becomes 100 wide, and the pivot shares out the
    // spare 100: at 0.5 the picture moves 50 to the right.
    if (rc.width / rc.height > aspect) {
      float w = rc.height * aspect;
      rc = Rect(rc.x + (rc.width - w) * rt->pivot.x, rc.y, w, rc.height);
    } else {
      float h = rc.width / aspect;
      rc = Rect(rc.x, rc.y + (rc.height - h) * rt->pivot.y, rc.width, h);
    }
  }
  Frame f = CanvasFrame(img.gameObject(), rc, scale, off, outH);
  float u0 = sr.x / tw, u1 = (sr.x + sr.width) / tw, v0 = sr.y / th, v1 = (sr.y + sr.height) / th;
  // A filled image is kept out of this shortcut, which would paint the whole rectangle whatever
  // the fill amount.
  if (img.type != ImageType::Filled && target_.IsPlainWhite(tex)) {
    DrawRect(nullptr, f, shade, 0, 0, 1, 1);
    ++stats_.fills;
    return;
  }

  if (img.type == ImageType::Sliced) {
    // Corners keep their texture size (100 texture pixels per 100 canvas
    // units at 100 pixels per unit), shrunk when the rectangle is smaller.
    float border = std::floor(std::min(sr.width, sr.height) / 2) - 1;
    float unit = 100.0f / (sp->pixelsPerUnit() > 0 ? sp->pixelsPerUnit() : 100);
    // A 64 x 64 sprite has a border of 31 pixels, which leaves a middle of 2 to stretch. In a
    // rectangle 20 units wide the corners shrink to 10 so that they do not overlap.
    float bc = std::min({border * unit, rc.width / 2, rc.height / 2});
    float bs = bc / rc.width, bt = bc / rc.height;
    float bu = border / tw, bv = border / th;
    // When the corners fill a side, the middle has no extent and the loop below leaves it out.
    float S[4] = {0, bs, 1 - bs, 1}, T[4] = {0, bt, 1 - bt, 1};
    float U[4] = {u0, u0 + bu, u1 - bu, u1}, V[4] = {v1, v1 - bv, v0 + bv, v0};  // V follows T (bottom up)
    // Uses the corners' scale, not the stretched middle, so a wide panel does not ask for a finer
    // texture.
    float dest = std::max(tw * scale * unit, th * scale * unit);
    TextureRef t = target_.TextureOf(tex, dest);
    if (!t) return;
    // Rows run from the bottom up, so V[j + 1] is a part's upper edge and is passed first.
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        if (S[i + 1] > S[i] && T[j + 1] > T[j])
          DrawPiece(t, f, shade, S[i], T[j], S[i + 1], T[j + 1], U[i], V[j + 1], U[i + 1], V[j]);
    ++stats_.spriteQuads;
    return;
  }

  float dest = std::max(f.Width() / std::max(1.0f, sr.width) * tw, f.Height() / std::max(1.0f, sr.height) * th);
  TextureRef t = target_.TextureOf(tex, dest);
  if (!t) return;
  float fa = img.type == ImageType::Filled ? Clamp01(img.fillAmount) : 1;
  if (fa <= 0) return;
  if (fa >= 1) {
    DrawRect(t, f, shade, u0, v0, u1, v1);
  } else if (img.fillMethod == FillMethod::Horizontal) {
    // The texture is cut with the frame, so the picture is uncovered rather than squeezed.
    DrawPiece(t, f, shade, 0, 0, fa, 1, u0, v0, u0 + (u1 - u0) * fa, v1);
  } else if (img.fillMethod == FillMethod::Vertical) {
    // Fills from the bottom, so the kept part of the texture ends at v1, its lower edge.
    DrawPiece(t, f, shade, 0, 0, 1, fa, u0, v1 - (v1 - v0) * fa, u1, v1);
  } else {
    // Radial: a fan from the centre, clockwise from the top, through every
    // corner it passes so the border stays straight.
    float end = 360 * fa;
    // At a fill of 0.5 the end is 180 degrees and the list is 0, 45, 135, 180. Leaving out the
    // corners would cut straight across them.
    std::vector<float> angles{0};
    for (float corner : {45.0f, 135.0f, 225.0f, 315.0f})
      if (corner < end) angles.push_back(corner);
    angles.push_back(end);
    auto uvAt = [&](Vec2 st) { return Vec2{u0 + (u1 - u0) * st.x, v1 + (v0 - v1) * st.y}; };
    int base = static_cast<int>(verts_.size());
    PushVertex(verts_, f.P(0.5f, 0.5f), uvAt({0.5f, 0.5f}), shade.At(0.5f, 0.5f));
    for (float a : angles) {
      Vec2 st = RadialPoint(a);
      PushVertex(verts_, f.P(st.x, st.y), uvAt(st), shade.At(st.x, st.y));
    }
    // The centre is vertex 0 and the border points follow from 1, so four angles make three
    // triangles.
    for (int i = 1; i + 1 < static_cast<int>(angles.size()) + 1; ++i) {
      indices_.push_back(base);
      indices_.push_back(base + i);
      indices_.push_back(base + i + 1);
    }
    Flush(t);
  }
  ++stats_.spriteQuads;
}

void SceneDrawer::DrawCaret(Text& text, Rect rc, Rect quad, float textWidth, bool empty, float scale, Vec2 off) {
  // Blinks twice a second on the engine's real-time clock.
  if (std::fmod(Time::realtimeSinceStartup(), 1.0f) >= 0.5f) return;
  // The alignment counts row by row from the top left: 5 is row 1, column 2, the middle right.
  int col = static_cast<int>(text.alignment) % 3, row = static_cast<int>(text.alignment) / 3;
  // Dividing by the scale keeps the caret at least two output pixels wide on a small screen.
  float h = text.fontSize * 1.15f, w = std::max(2.0f / scale, text.fontSize * 0.06f);
  // After the last character: the line sits in the drawn quad by the label's
  // alignment (a wrapped rendering is as wide as the wrap, not the text).
  float tw = std::min(textWidth, quad.width);
  // For centred text 40 wide in a quad 100 wide the line ends at (100 + 40) / 2 = 70 from the
  // quad's left.
  float end = (col == 0 ? quad.x + tw : col == 1 ? quad.x + (quad.width + tw) / 2 : quad.x + quad.width) + w;
  // The upper limit keeps the caret inside the rectangle when the text reaches its right edge.
  float x = empty ? (col == 0 ? rc.x : col == 1 ? rc.x + rc.width / 2 : rc.x + rc.width - w) : std::min(end, rc.x + rc.width - w);
  float y = row == 0 ? rc.y + rc.height - h : row == 1 ? rc.y + (rc.height - h) / 2 : rc.y;
  if (!empty) y = quad.y + (quad.height - h) / 2;
  Frame f = CanvasFrame(text.gameObject(), Rect(x, y, w, h), scale, off, static_cast<float>(outH_));
  DrawRect(nullptr, f, Shade{text.color, nullptr, true}, 0, 0, 1, 1);
}

const TextFit& SceneDrawer::Fit(const std::string& text, int px, bool bold, int boxW, int boxH, int minPx) {
  // The key holds what the fit depends on, so a new size, weight or box gets its own entry. The
  // returned reference points into the cache, which a later call may clear, so callers copy it.
  auto key = std::make_tuple(text, px, bold, boxW, boxH, minPx);
  if (auto it = fits_.find(key); it != fits_.end()) return it->second;
  // Counters and timers make new texts every second: the cache starts over
  // rather than grow.
  if (fits_.size() > 4096) fits_.clear();
  TextMeasure measure{[&](std::string_view line, int size) { return target_.TextWidth(std::string(line), size, bold); },
                      [&](int size) { return target_.MetricsOf(size, bold); }};
  FitOptions options{boxW, boxH, minPx};
  return fits_[key] = FitText(text, px, options, measure);
}

void SceneDrawer::DrawText(Text& text) {
  if (text.color.a <= 0.001f) return;
  auto* rt = text.rectTransform();
  Canvas* root = RootCanvasOf(text);
  if (!rt || !root) return;
  Rect rc = rt->WorldRect();
  float scale = root->ScaleToScreen();
  Vec2 off = root->ScreenOffset();
  const float outH = static_cast<float>(outH_);
  // Typed text is shown as typed; labels may carry rich-text tags.
  InputField* field = FocusedFieldOf(text);
  // True for a field's label even without the focus, so tags a user types are shown as typed;
  // field is set only with the focus and controls the caret.
  bool typed = false;
  for (SceneObject* o = text.gameObject(); o && !typed; o = o->parent())
    if (auto* f = o->GetComponent<InputField>()) typed = f->textComponent == &text;
  Color lead = Color::White();
  std::string plain = typed ? text.text : StripRichText(text.text, &lead);
  drawnText_ = plain;
  // An empty label draws nothing, but an empty field in focus still shows where typing starts.
  if (plain.empty()) {
    if (field) DrawCaret(text, rc, rc, 0, true, scale, off);
    return;
  }
  int px = static_cast<int>(std::lround(text.fontSize * scale));
  if (px < 2) return;
  int col = static_cast<int>(text.alignment) % 3, row = static_cast<int>(text.alignment) / 3;
  // Typed text keeps SDL_ttf's own wrapping (the caret follows its last
  // line); a label is fitted to its rectangle by words (TextFit.h).
  const int boxW = rc.width > 0 ? static_cast<int>(rc.width * scale + 0.5f) : 0;
  const int boxH = rc.height > 0 ? static_cast<int>(rc.height * scale + 0.5f) : 0;
  // The smallest size a label may shrink to is the larger of 60 percent and the legible size, but
  // not above px itself: 32 px gives at least 20.
  const int minPx = std::max(static_cast<int>(std::ceil(px * 0.6f)),
                             std::min(px, static_cast<int>(std::ceil(kLegibleUnits * scale))));
  // An outline grows every glyph by its width: the fit leaves room for it.
  const bool outlined = text.outlineColor.a > 0.001f;
  // A twelfth of the font size, at least 2 pixels: 48 px gives 4, and the room for both sides is
  // 8.
  auto outlineOf = [](int size) { return std::max(2, static_cast<int>(std::lround(size / 12.0f))); };
  const int room = outlined ? 2 * outlineOf(px) : 0;
  TextFit fit;
  if (typed) {
    fit.text = plain;
    fit.px = px;
  } else {
    // The limit of 1 keeps a box smaller than the outline from becoming 0, the value passed for a
    // rectangle without size.
    fit = Fit(plain, px, text.bold, boxW > 0 ? std::max(1, boxW - room) : 0, boxH > 0 ? std::max(1, boxH - room) : 0,
              minPx);
  }
  // Taken from the fitted size, which may be smaller than the size the room was reserved for.
  const int outlinePx = outlined ? outlineOf(fit.px) : 0;
  const int wrap = typed ? boxW : 0;
  const TextLine line = target_.TextOf(fit.text, fit.px, text.bold, wrap, col, 0);
  if (!line.texture) return;
  float shrink = 1;
  // Typed text is not fitted, so a rendering more than 2 percent too wide is scaled down as a
  // whole: 250 in a wrap of 200 gives 0.8.
  if (typed && wrap > 0 && static_cast<float>(line.width) > static_cast<float>(wrap) * 1.02f)
    shrink = static_cast<float>(wrap) / static_cast<float>(line.width);
  const FontMetrics fm = target_.MetricsOf(fit.px, text.bold);
  if (!typed) {
    // The actual rendering limits the measured width.
    fit.widest = std::min(fit.widest, line.width);
    fit.inkHeight = InkHeight(fit.lines, fit.px, fm);
  }
  // Back from output pixels to canvas units, since CanvasFrame applies the scale again.
  float qw = static_cast<float>(line.width) / scale * shrink, qh = static_cast<float>(line.height) / scale * shrink;
  float x = col == 0 ? rc.x : col == 1 ? rc.x + (rc.width - qw) / 2 : rc.x + rc.width - qw;
  // The lines' ink, not the rendering's line boxes, sits in the rectangle
  // by the alignment: from the quad's top, the ink starts at inkTop.
  const float inkTop = (static_cast<float>(fm.ascent) - InkTop() * static_cast<float>(fit.px)) / scale * shrink;
  const float inkH = static_cast<float>(typed ? line.height : fit.inkHeight) / scale * shrink;
  // In a rectangle from 0 to 100 with inkTop 4 and ink 20 high, the middle row gives a quad top of
  // 50 + 4 + 10 = 64, so the ink runs from 60 down to 40, centred.
  float quadTop = row == 0   ? rc.y + rc.height + inkTop
                  : row == 1 ? rc.y + rc.height / 2 + inkTop + inkH / 2
                             : rc.y + inkTop + inkH;
  // Typed text is placed by its whole rendering, not its ink.
  if (typed) quadTop = row == 0 ? rc.y + rc.height : row == 1 ? rc.y + (rc.height + qh) / 2 : rc.y + qh;
  float y = quadTop - qh;
  Rect quad(x, y, qw, qh);
  if (onTextDrawn) {
    const float inkW = typed ? qw : static_cast<float>(fit.widest) / scale;
    const float inkX = col == 0 ? rc.x : col == 1 ? rc.x + (rc.width - inkW) / 2 : rc.x + rc.width - inkW;
    const float top = typed ? quadTop : quadTop - inkTop;
    auto box = [&](Rect r) {
      const Frame f = CanvasFrame(text.gameObject(), r, scale, off, outH);
      // A turned label's box needs all four corners; the missing one follows from the other three.
      const Vec2 tr = f.br + (f.tl - f.bl);
      const float x0 = std::min({f.bl.x, f.br.x, f.tl.x, tr.x}), x1 = std::max({f.bl.x, f.br.x, f.tl.x, tr.x});
      const float y0 = std::min({f.bl.y, f.br.y, f.tl.y, tr.y}), y1 = std::max({f.bl.y, f.br.y, f.tl.y, tr.y});
      return FRect{x0, y0, x1 - x0, y1 - y0};
    };
    const float grow = static_cast<float>(outlinePx) / scale;
    // Keeps the size asked for in px beside the fit that was used, and adds the outline to the ink
    // box but not to the rectangle.
    pendingText_ = DrawnText{&text, plain, box(rc),
                             box(Rect(inkX - grow, top - inkH - grow, inkW + 2 * grow, inkH + 2 * grow)), px, fit};
    hasPendingText_ = true;
  }

  Color base = Mul(text.color, lead);
  Shade shade = ShadeOf(text, base);
  // A preset that is found replaces the gradient of an effect component and always runs from top
  // to bottom.
  if (!text.gradientPreset.empty() && textGradient)
    if (const Gradient* g = textGradient(text.gradientPreset)) {
      shade.gradient = g;
      shade.vertical = true;
    }
  if (outlined) {
    // Thick enough to stand as the glyphs' own background.
    const int o = outlinePx;
    // Drawn before the text so that it lies underneath, with the same wrap and alignment so that
    // both break into the same lines.
    if (const TextLine ol = target_.TextOf(fit.text, fit.px, text.bold, wrap, col, o); ol.texture) {
      float ow = static_cast<float>(o) / scale * shrink;
      // The outlined rendering is larger on all sides, so its corner moves out by the outline's
      // width to keep the glyphs aligned.
      Rect oq(quad.x - ow, quad.y - ow, static_cast<float>(ol.width) / scale * shrink,
              static_cast<float>(ol.height) / scale * shrink);
      Frame of = CanvasFrame(text.gameObject(), oq, scale, off, outH);
      Color oc = text.outlineColor;
      // The outline fades together with the label.
      oc.a *= text.color.a;
      DrawRect(ol.texture, of, Shade{oc, nullptr, true}, 0, 0, 1, 1);
    }
  }
  Frame f = CanvasFrame(text.gameObject(), quad, scale, off, outH);
  DrawRect(line.texture, f, shade, 0, 0, 1, 1);
  ++stats_.texts;
  // Comes last, so the caret lies on top of the text.
  if (field) DrawCaret(text, rc, quad, static_cast<float>(line.lastLineWidth) / scale * shrink, false, scale, off);
}

}  // namespace chroma::draw
