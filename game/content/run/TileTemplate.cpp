// The tile template "Prefabs/Tile": body, landing spot, coin, step flash,
// fever-change flash, particles and the coin pickup. Its leaving animation
// drops and fades the body and ends in TileObject::TweenComplete.
#include "game/content/Content.h"
#include "game/content/run/RunBuilders.h"
#include "game/content/ui/Widgets.h"
#include "game/platform/Tween.h"
#include "game/run/TileObject.h"

namespace chroma::content::run {

using namespace ui;

// Builds the tile detached and returns ownership of its root. The TileObject keeps raw pointers to
// the parts, and the callbacks capture such pointers too, so the parts must stay within this tree.
std::unique_ptr<SceneObject> BuildTile() {
  auto root = SceneObject::CreateDetached("Tile");
  SceneObject* r = root.get();
  auto* tile = r->AddComponent<TileObject>();

  tile->spriteRenderer = AddWorldSprite(r, "Body", "Tile", {0, 0, 0}, 0);
  tile->spriteRenderer->material = std::make_shared<Material>("TileGlow");
  tile->spriteRenderer->size = Vec2{3.0f, TileObject::TILE_HEIGHT};
  tile->spriteChange = AddWorldSprite(r, "Change", "TileChange", {0, 0, 0}, 1);
  // Copied from the body so the change flash covers it exactly; the body's size must be set first.
  tile->spriteChange->size = tile->spriteRenderer->size;
  tile->spriteSpot = AddWorldSprite(r, "Spot", "TileSpot", {0, 0.2f, 0}, 2);
  tile->sprtieCoin = AddWorldSprite(r, "Coin", "TileCoin", {0, 0.55f, 0}, 3);
  tile->spriteFx = AddWorldSprite(r, "Fx", "TileFx", {0, 0, 0}, 4);
  // The component's array sets how many symbols are made. They share one position and start
  // hidden, each with the "Symbol0" sprite.
  for (size_t i = 0; i < tile->spriteSymbols.size(); ++i) {
    SpriteRenderer* symbol = AddWorldSprite(r, "Symbol" + std::to_string(i), "Symbol0", {0, 0.02f, 0}, 3);
    symbol->size = Vec2{0.44f, 0.44f};
    symbol->gameObject()->SetActive(false);
    tile->spriteSymbols[i] = symbol;
  }

  SceneObject* particles = SceneObject::Create("Particles", r);
  auto* ps = particles->AddComponent<ParticleSystem>();
  ps->looping = false;
  ps->duration = 0.3f;
  // With no continuous rate and no looping, a play emits just the burst of 14. At speed 1.6 for
  // 0.45 seconds, a particle travels about 0.72 units.
  ps->rateOverTime = 0;
  ps->burstCount = 14;
  ps->startSpeed = 1.6f;
  ps->startLifetime = 0.45f;
  ps->startSize = 0.12f;
  ps->shapeRadius = 0.6f;
  tile->tilePaticle = ps;

  SceneObject* pickup = SceneObject::Create("CoinPickup", r);
  pickup->transform().localPosition = {0, 0.55f, 0};
  auto* pickupSprite = pickup->AddComponent<SpriteRenderer>();
  pickupSprite->sprite = ArtSprite("Coin");
  // Above the tile's other sprites, whose orders run from 0 to 4, so the rising coin is not
  // covered.
  pickupSprite->sortingOrder = 5;
  auto* rise = pickup->AddComponent<TweenAnimation>();
  rise->animationType = TweenAnimation::Kind::LocalMove;
  rise->endValue = {0, 0.9f, 0};
  rise->duration = 0.4f;
  auto* anim = pickup->AddComponent<Animator>();
  // The trigger only restarts the rise and the reset rewinds it. Neither handler activates the
  // object, which starts hidden and is hidden again on completion.
  anim->onTrigger["Pickup"] = [rise](Animator&) { rise->Restart(); };
  anim->onReset = [rise](Animator&) { rise->Rewind(); };
  rise->onComplete.AddListener([pickup] { pickup->SetActive(false); });
  tile->coinAnim = anim;

  // Leaving animation: the body sinks and fades, the flash swells and fades.
  auto* leave = r->AddComponent<TweenAnimation>();
  leave->animationType = TweenAnimation::Kind::Custom;
  leave->duration = 0.35f;
  leave->easeType = Ease::OutQuad;
  SceneObject* body = tile->spriteRenderer->gameObject();
  SpriteRenderer* bodySprite = tile->spriteRenderer;
  SpriteRenderer* fx = tile->spriteFx;
  // Each value is computed from e alone, not accumulated, so e = 0 gives the resting pose again.
  // At e = 0.5 the body is at y -0.225 with alpha 0.5, and the flash is at scale 1.2; at e = 1
  // both are fully transparent.
  leave->onStep = [body, bodySprite, fx](float e) {
    body->transform().localPosition.y = -0.45f * e;
    bodySprite->color.a = 1.0f - e;
    fx->gameObject()->transform().localScale = Vec3{1 + 0.4f * e, 1 + 0.4f * e, 1};
    fx->color.a = 1.0f - e;
  };
  leave->onComplete.AddListener([tile] { tile->TweenComplete(); });
  tile->tween = leave;

  // The flashes and the pickup are hidden only after they are wired up. The leaving step changes
  // the flash's scale and alpha but does not activate it.
  tile->spriteFx->gameObject()->SetActive(false);
  tile->spriteChange->gameObject()->SetActive(false);
  pickup->SetActive(false);
  return root;
}

}  // namespace chroma::content::run
