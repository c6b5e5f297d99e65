/*
 * Plays house-made banner, interstitial and rewarded ads inside the game, imitating load latency,
 * failures and fill. Creating an ad ties it to a shared Core by weak reference; LoadAd draws the
 * outcome and hands a timer to Core, whose per-frame pump later calls LoadDone. A full-screen Show
 * then builds an overlay from a content template, and the same pump runs its countdown until it is
 * closed. Core holds at most one such overlay, while banners keep strips of their own. Ad events
 * go through the engine's main-thread queue, so handlers run after the call that caused them.
 */
#include "game/platform/HouseAdNetwork.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <random>

#include "game/platform/Assets.h"
#include "game/platform/Engine.h"
#include "game/platform/Localization.h"
#include "game/platform/Log.h"
#include "game/platform/Random.h"
#include "game/platform/OS.h"
#include "game/platform/SceneObject.h"
#include "game/platform/Time.h"
#include "game/platform/UI.h"

namespace chroma {

// Works out the banner height in dp and converts it to pixels by the screen's density. A 1080x1920
// screen 360 dp wide has density 3 and is 640 dp high, so a smart banner takes 50 dp, which is 150
// pixels. Sizes other than the smart banner take 50 dp whatever the screen height. A zero or
// negative dimension gives 0, which also keeps the divisions below valid.
float BannerHeightPixels(AdSize size, int screenWidth, int screenHeight, float screenWidthDp) {
  if (screenWidth <= 0 || screenHeight <= 0 || screenWidthDp <= 0) return 0;
  const float density = static_cast<float>(screenWidth) / screenWidthDp;
  float dp = 50;
  if (size == AdSize::SmartBanner) {
    // Adaptive height: by the screen's height in dp.
    const float heightDp = static_cast<float>(screenHeight) / density;
    dp = heightDp <= 400 ? 32.0f : heightDp <= 720 ? 50.0f : 90.0f;
  }
  return std::round(dp * density);
}

namespace {

// Shares the value 0 with the "filled" answer of LoadOutcome, so it must not be used as a load
// error; here it only reports a failed show.
constexpr int kErrorInternal = 0;
constexpr int kErrorNetwork = 2;
constexpr int kErrorNoFill = 3;
constexpr int kErrorNotReady = 4;
constexpr int kErrorAlreadyShowing = 5;

double Now() { return Time::realtimeSinceStartupAsDouble(); }

// A copy of the content's template for `kind` under `parent`, or null (logged
// once per kind) when the content has none.
HouseAdView* BuildView(HouseAdKind kind, SceneObject* parent) {
  // One flag per HouseAdKind, indexed by the enum's value, so a new kind needs a larger array.
  static bool reported[3] = {};
  const char* path = HouseAdTemplate(kind);
  auto tree = Resources::Load<Template>(path);
  std::unique_ptr<SceneObject> copy = tree ? tree->Build() : nullptr;
  // A template whose copy lacks a HouseAdView is treated like a missing one; the unattached copy
  // is freed by its unique_ptr on return.
  if (!copy || !copy->GetComponent<HouseAdView>()) {
    bool& once = reported[static_cast<int>(kind)];
    if (!once)
      Debug::LogWarning(std::string("house ads: no template ") + path + " with a HouseAdView; the ad cannot show");
    once = true;
    return nullptr;
  }
  return SceneObject::Attach(std::move(copy), parent)->GetComponent<HouseAdView>();
}

// Draws `view` in front of its parent at `order`.
void SortAt(HouseAdView* view, int order) {
  SceneObject* o = view->gameObject();
  auto* canvas = o->GetComponent<Canvas>();
  if (!canvas) canvas = o->AddComponent<Canvas>();
  // Without the override the sorting order set next would not count for a canvas nested under the
  // root's canvas.
  canvas->overrideSorting = true;
  canvas->sortingOrder = order;
}


}  // namespace

const char* HouseAdTemplate(HouseAdKind kind) {
  switch (kind) {
    case HouseAdKind::Banner: return "Ads/HouseBanner";
    case HouseAdKind::Interstitial: return "Ads/HouseInterstitial";
    case HouseAdKind::Rewarded: return "Ads/HouseRewarded";
  }
  return "";
}

// ---- shared state of the network ----

struct HouseAdNetwork::Core : std::enable_shared_from_this<HouseAdNetwork::Core> {
  // Seed 0 means a different random sequence in each run, taken from the clock; any other seed
  // repeats its draws. The initializer reads the member settings, not the moved-from parameter, so
  // settings must stay declared before rng.
  explicit Core(HouseAdSettings s)
      : settings(std::move(s)),
        rng(settings.seed ? settings.seed
                          : static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())) {}

  HouseAdSettings settings;
  std::mt19937 rng;
  float volume = 1;
  bool initialized = false;
  // One record per accepted load, whether it later fills or fails; a LoadAd call that is refused
  // adds none.
  std::vector<LoadRecord> loads;

  struct Timer {
    double due;
    std::function<void()> fn;
  };
  std::vector<Timer> timers;
  // Watches the token held by the queued pump task. While it has not expired, a pump is waiting,
  // and SchedulePump posts no second one.
  std::weak_ptr<int> pumpToken;

  struct Showing {
    HouseAdKind kind;
    // Kept only to compare addresses, so an ad being destroyed can tell whether the overlay is its
    // own.
    const void* owner = nullptr;  // the ad object on screen
    std::string adUnitId;
    double endsAt = 0;
    // Latches the end of the countdown, so the close button, the reward decision and an early
    // reward are handled once, not again on each later tick.
    bool countdownDone = false;
    bool earned = false;
    Handle<SceneObject> panel;
    Handle<HouseAdView> view;
    Handle<SceneObject> closeObject;
    // The callbacks passed in by the ads capture a strong reference to the ad, so an ad stays
    // alive while it is on screen even if the game lets go of it.
    std::function<void()> onEarned;
    std::function<void()> onClosed;
  };
  std::optional<Showing> showing;

  struct BannerSlot;
  std::vector<std::weak_ptr<BannerSlot>> banners;

  Handle<SceneObject> root;

  // Chances at or beyond 0 and 1 are decided without drawing, so certain outcomes do not advance
  // the random sequence.
  bool Draw(float chance) {
    if (chance <= 0) return false;
    if (chance >= 1) return true;
    return RandomUnit(rng) < chance;
  }

  // Fill outcome of one load: 0 filled, else an error code.
  int LoadOutcome() {
    // Scripted settings replace both draws, and then a load ends filled or with no fill, not with
    // a network error.
    if (settings.scripted) return settings.scriptedFill ? 0 : kErrorNoFill;
    // The fill rate applies only to loads that passed the error draw. With an error rate of 0.1
    // and a fill rate of 0.8, 10% fail with a network error, 72% fill and 18% get no fill.
    if (Draw(settings.loadErrorRate)) return kErrorNetwork;
    return Draw(settings.fillRate) ? 0 : kErrorNoFill;
  }
  bool ShowFails() { return settings.scripted ? settings.scriptedShowFailure : Draw(settings.showFailureRate); }
  bool RewardEarnedAtEnd() const { return settings.scripted ? settings.scriptedReward : true; }

  // Negative delays count as 0. Even then fn waits for the next pump and does not run inside this
  // call.
  void After(double seconds, std::function<void()> fn) {
    timers.push_back({Now() + std::max(0.0, seconds), std::move(fn)});
    SchedulePump();
  }

  // Timers and the countdown run from a task that re-posts itself once per
  // frame while there is something to do.
  void SchedulePump() {
    if (!pumpToken.expired()) return;
    auto token = std::make_shared<int>(0);
    pumpToken = token;
    // The task holds Core weakly, so a pump still queued when the network goes away does nothing.
    std::weak_ptr<Core> self = weak_from_this();
    Engine::Get().Post([self, token] {
      if (auto core = self.lock()) core->Pump();
    });
  }

  void Pump() {
    // Cleared first so that a callback below which calls After can queue the next pump. The
    // SchedulePump at the end then finds that token and adds no second task.
    pumpToken.reset();
    const double now = Now();
    // Due callbacks are moved out before any runs, because one may call After and grow timers,
    // which would invalidate the iterator. Those due in the same pump run in the order they were
    // added, not by due time.
    std::vector<std::function<void()>> due;
    for (auto it = timers.begin(); it != timers.end();) {
      if (it->due <= now) {
        due.push_back(std::move(it->fn));
        it = timers.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& fn : due) fn();
    TickOverlay(now);
    // Pumping stops when no timer and no overlay is left; After and ShowOverlay start it again.
    if (!timers.empty() || showing) SchedulePump();
  }

  // Returns the root shared by overlays and strips, making a new one when the handle reads empty
  // because the old one was destroyed. Without an active scene it returns null, and callers then
  // show nothing.
  SceneObject* EnsureRoot() {
    if (SceneObject* r = root.get()) return r;
    if (!SceneManager::GetActiveScene()) return nullptr;
    SceneObject* r = SceneObject::Create("HouseAds");
    SceneObject::DontDestroyOnLoad(r);
    r->AddComponent<RectTransform>();
    auto* canvas = r->AddComponent<Canvas>();
    canvas->sortingOrder = settings.overlaySortingOrder;
    root = Handle<SceneObject>(r);
    return r;
  }

  // Converts screen pixels to layout units of the root canvas: 150 pixels at a scale of 1.5 are
  // 100 units. With no root the scale is taken as 1, and a scale of 0 or less leaves the value
  // unchanged.
  float PixelsToUnits(float px) {
    SceneObject* r = EnsureRoot();
    Canvas* c = r ? r->GetComponent<Canvas>() : nullptr;
    const float scale = c ? c->ScaleToScreen() : 1.0f;
    return scale > 0 ? px / scale : px;
  }

  // Returns false, with nothing recorded as showing and no callback run, when there is no root or
  // no usable template. The caller must have checked that no overlay is up, since showing is
  // overwritten.
  bool ShowOverlay(HouseAdKind kind, const void* owner, const std::string& unit, float seconds,
                   std::function<void()> onEarned, std::function<void()> onClosed) {
    SceneObject* r = EnsureRoot();
    if (!r) return false;
    HouseAdView* view = BuildView(kind, r);
    if (!view) return false;
    // One above the banner strips, so a full-screen ad covers them.
    SortAt(view, settings.overlaySortingOrder + 1);
    SceneObject* close = view->button ? view->button->gameObject() : nullptr;
    if (close) {
      std::weak_ptr<Core> self = weak_from_this();
      view->button->onClick.AddListener([self] {
        if (auto core = self.lock()) core->PressClose();
      });
      // The interstitial offers its close button once the countdown is over; the
      // rewarded one can be left early, without its reward.
      if (kind != HouseAdKind::Rewarded) close->SetActive(false);
    }

    Showing s;
    s.kind = kind;
    s.owner = owner;
    s.adUnitId = unit;
    s.endsAt = Now() + std::max(0.0f, seconds);
    s.panel = Handle<SceneObject>(view->gameObject());
    s.view = Handle<HouseAdView>(view);
    s.closeObject = Handle<SceneObject>(close);
    s.onEarned = std::move(onEarned);
    s.onClosed = std::move(onClosed);
    showing = std::move(s);
    // Ticks at once so the view has its countdown text before the first pump. For an ad of 0
    // seconds this already ends the countdown, and with scripted auto-close it closes the overlay
    // inside this call.
    TickOverlay(Now());
    SchedulePump();
    return true;
  }

  void TickOverlay(double now) {
    if (!showing) return;
    Showing& s = *showing;
    if (!s.panel.get()) {
      // The overlay was torn down from outside (engine reset): nothing to report.
      showing.reset();
      return;
    }
    // Rounded up for display below: 4.2 seconds left reads 5, and 0 appears only once the
    // countdown is over.
    const double remaining = std::max(0.0, s.endsAt - now);
    const bool rewarded = s.kind == HouseAdKind::Rewarded;
    if (!s.countdownDone && remaining <= 0) {
      s.countdownDone = true;
      if (SceneObject* c = s.closeObject.get()) c->SetActive(true);
      if (rewarded && RewardEarnedAtEnd()) {
        s.earned = true;
        // With rewardAfterClose set, CloseOverlay reports the reward instead. The two places test
        // the setting in opposite ways, so it should not change while an ad is showing.
        if (!settings.rewardAfterClose && s.onEarned) s.onEarned();
      }
    }
    if (HouseAdView* view = s.view.get(); view && view->showCountdown)
      view->showCountdown(HouseAdCountdown{s.kind, static_cast<int>(std::ceil(remaining)), s.countdownDone, s.earned});
    if (s.countdownDone && settings.scripted && settings.scriptedAutoClose) CloseOverlay();
  }

  // Refuses an interstitial whose countdown still runs. A rewarded ad may close at any time, but
  // before the end earned is still false and no reward follows.
  bool PressClose() {
    if (!showing) return false;
    if (showing->kind == HouseAdKind::Interstitial && !showing->countdownDone) return false;
    CloseOverlay();
    return true;
  }

  // The state is moved out and cleared before the callbacks run, so they already find no ad
  // showing. A delayed reward comes after the closed notice.
  void CloseOverlay() {
    if (!showing) return;
    Showing s = std::move(*showing);
    showing.reset();
    if (SceneObject* p = s.panel.get()) SceneObject::Destroy(p);
    if (s.onClosed) s.onClosed();
    if (s.kind == HouseAdKind::Rewarded && s.earned && settings.rewardAfterClose && s.onEarned) s.onEarned();
  }

  // Removes an overlay without notifications (its ad was destroyed).
  void DropOverlay() {
    if (!showing) return;
    if (SceneObject* p = showing->panel.get()) SceneObject::Destroy(p);
    showing.reset();
  }
};

// Posts a notification of an ad object; the posted task keeps the object alive
// until the notification has been delivered.
template <typename Ad, typename Fn>
void Deliver(const std::shared_ptr<Ad>& ad, Fn fn) {
  Engine::Get().Post([ad, fn] { fn(*ad); });
}

// ---- full-screen ads (rewarded and interstitial) ----

namespace {

// A load goes from Idle or Loaded to Loading, then to Loaded or back to Idle. A show goes from
// Loaded to Shown and returns to Idle on close or failure. Destroyed is final.
enum class AdState { Idle, Loading, Loaded, Shown, Destroyed };

// Loading and showing shared by the two full-screen kinds: a load answers
// after the latency with a fill or a failure; a show is refused when nothing
// is loaded or another ad is on screen; a loaded ad is used up by a show
// attempt, whether it shows or not.
template <typename Interface, typename Derived>
class HouseFullScreenAd : public Interface, public std::enable_shared_from_this<Derived> {
 public:
  HouseFullScreenAd(std::weak_ptr<HouseAdNetwork::Core> core, std::string unit, HouseAdKind kind)
      : core_(std::move(core)), unit_(std::move(unit)), kind_(kind) {}
  const std::string& adUnitId() const override { return unit_; }
  bool IsLoaded() const override { return state_ == AdState::Loaded; }

  // Loading again while Loaded is accepted and gives up the ad in hand: IsLoaded turns false until
  // the new answer arrives.
  void LoadAd(const AdRequest&) override {
    auto core = core_.lock();
    if (!core || state_ == AdState::Loading || state_ == AdState::Shown || state_ == AdState::Destroyed) return;
    state_ = AdState::Loading;
    core->loads.push_back({kind_, unit_});
    auto self = this->shared_from_this();
    // Drawn now, not when the latency ends, so settings changed in between affect later loads
    // only.
    const int outcome = core->LoadOutcome();
    core->After(core->settings.loadLatencySeconds, [self, outcome] { self->LoadDone(outcome); });
  }

 protected:
  // Shows the overlay for `seconds`; onReward (may be empty) runs when the
  // countdown ends.
  void ShowFor(float seconds, std::function<void()> onReward) {
    auto core = core_.lock();
    auto self = this->shared_from_this();
    if (!core || state_ != AdState::Loaded) {
      Deliver(self, [](Interface& a) { a.OnAdFailedToShow.Invoke(AdError{kErrorNotReady, "The ad is not ready."}); });
      return;
    }
    // This refusal leaves the ad Loaded, so it can be shown once the other one closes. Past this
    // point the ad is spent, even if the show fails.
    if (core->showing) {
      Deliver(self, [](Interface& a) {
        a.OnAdFailedToShow.Invoke(AdError{kErrorAlreadyShowing, "Another ad is showing."});
      });
      return;
    }
    // Must come before ShowOverlay, which can close a zero-length scripted ad before it returns.
    // The close callback goes back to Idle only from Shown, so setting the state afterwards would
    // leave the ad stuck in Shown.
    state_ = AdState::Shown;
    const bool shown = !core->ShowFails() &&
                       core->ShowOverlay(kind_, this, unit_, seconds, std::move(onReward), [self] {
                         if (self->state_ == AdState::Shown) self->state_ = AdState::Idle;
                         Deliver(self, [](Interface& a) { a.OnAdClosed.Invoke(); });
                       });
    if (!shown) {
      state_ = AdState::Idle;
      Deliver(self, [](Interface& a) { a.OnAdFailedToShow.Invoke(AdError{kErrorInternal, "The ad failed to show."}); });
      return;
    }
    Deliver(self, [](Interface& a) { a.OnAdOpening.Invoke(); });
  }

  void LoadDone(int outcome) {
    // Drops the answer of a load whose ad was destroyed during the latency.
    if (state_ != AdState::Loading) return;
    auto self = this->shared_from_this();
    if (outcome == 0) {
      state_ = AdState::Loaded;
      Deliver(self, [](Interface& a) { a.OnAdLoaded.Invoke(); });
    } else {
      state_ = AdState::Idle;
      Deliver(self, [outcome](Interface& a) {
        a.OnAdFailedToLoad.Invoke(AdError{outcome, outcome == kErrorNoFill ? "No fill." : "Network error."});
      });
    }
  }

  std::weak_ptr<HouseAdNetwork::Core> core_;
  std::string unit_;
  HouseAdKind kind_;
  AdState state_ = AdState::Idle;
};

class HouseRewardedAd final : public HouseFullScreenAd<IRewardedAd, HouseRewardedAd> {
 public:
  HouseRewardedAd(std::weak_ptr<HouseAdNetwork::Core> core, std::string unit)
      : HouseFullScreenAd(std::move(core), std::move(unit), HouseAdKind::Rewarded) {}

  void Show() override {
    auto core = core_.lock();
    auto self = shared_from_this();
    // The 0 used when the network is gone has no effect, as ShowFor then reports that the ad is
    // not ready.
    ShowFor(core ? core->settings.rewardedSeconds : 0, [self] {
      Deliver(self, [](IRewardedAd& a) { a.OnUserEarnedReward.Invoke(AdReward{"Reward", 1}); });
    });
  }
};

class HouseInterstitialAd final : public HouseFullScreenAd<IInterstitialAd, HouseInterstitialAd> {
 public:
  HouseInterstitialAd(std::weak_ptr<HouseAdNetwork::Core> core, std::string unit)
      : HouseFullScreenAd(std::move(core), std::move(unit), HouseAdKind::Interstitial) {}

  void Show() override {
    auto core = core_.lock();
    ShowFor(core ? core->settings.interstitialSeconds : 0, {});
  }

  // Takes down the overlay only if it belongs to this ad, without a closed event. Later LoadAd
  // calls are ignored, and Show answers that the ad is not ready.
  void Destroy() override {
    if (state_ == AdState::Destroyed) return;
    auto core = core_.lock();
    if (core && core->showing && core->showing->owner == this) core->DropOverlay();
    state_ = AdState::Destroyed;
  }
};

}  // namespace

// ---- banner ----

struct HouseAdNetwork::Core::BannerSlot final : IBannerView, std::enable_shared_from_this<BannerSlot> {
  BannerSlot(std::weak_ptr<Core> c, std::string u, AdSize s, AdPosition p)
      : core(std::move(c)), unit(std::move(u)), size(s), position(p) {}
  const std::string& adUnitId() const override { return unit; }

  void LoadAd(const AdRequest&) override {
    auto c = core.lock();
    if (!c || destroyed || loading) return;
    loading = true;
    c->loads.push_back({HouseAdKind::Banner, unit});
    auto self = shared_from_this();
    const int outcome = c->LoadOutcome();
    c->After(c->settings.loadLatencySeconds, [self, outcome] { self->LoadDone(outcome); });
  }
  // Before the first fill this only records the wish; LoadDone builds the strip when the ad
  // arrives.
  void Show() override {
    if (destroyed) return;
    visible = true;
    Refresh();
  }
  // Keeps a built strip but deactivates it, so a later Show reuses it. Hiding before the first
  // fill means no strip is built until Show.
  void Hide() override {
    if (destroyed) return;
    visible = false;
    Refresh();
  }
  void Destroy() override {
    destroyed = true;
    visible = false;
    if (SceneObject* s = strip.get()) SceneObject::Destroy(s);
    strip.reset();
  }
  // Works before a load and while hidden, so a layout can reserve the space early. Once the
  // network is gone the screen is taken as 360 dp wide.
  float GetHeightInPixels() const override {
    auto c = core.lock();
    const float dp = c ? c->settings.screenWidthDp : 360.0f;
    return BannerHeightPixels(size, Engine::Get().screenWidth, Engine::Get().screenHeight, dp);
  }
  bool isShown() const override { return !destroyed && visible && filled && strip.get() && strip->activeSelf(); }

  void LoadDone(int outcome) {
    loading = false;
    if (destroyed) return;
    auto self = shared_from_this();
    if (outcome == 0) {
      filled = true;
      // Refreshes before posting the event, so a visible banner's strip is normally in place when
      // OnAdLoaded handlers run.
      Refresh();
      Deliver(self, [](IBannerView& b) { b.OnAdLoaded.Invoke(); });
    } else {
      // Leaves filled as it was: a banner that already had an ad keeps showing it when a reload
      // fails.
      Deliver(self, [outcome](IBannerView& b) {
        b.OnAdFailedToLoad.Invoke(AdError{outcome, outcome == kErrorNoFill ? "No fill." : "Network error."});
      });
    }
  }

  // Reports OnAdOpening even when no click URL is set; only opening the page depends on the URL.
  void Tap() {
    if (!isShown()) return;
    auto self = shared_from_this();
    Deliver(self, [](IBannerView& b) { b.OnAdOpening.Invoke(); });
    if (auto c = core.lock(); c && !c->settings.clickUrl.empty()) OS::Get().OpenURL(c->settings.clickUrl, [](bool opened) {
        if (!opened) Debug::LogWarning("house ads: the advertised page could not be opened");
      });
  }

  // Builds the strip on first need and keeps its size and visibility current.
  void Refresh() {
    auto c = core.lock();
    if (!c || destroyed) return;
    if (!filled) return;
    SceneObject* s = strip.get();
    if (!s) {
      if (!visible) return;
      SceneObject* r = c->EnsureRoot();
      if (!r) return;
      HouseAdView* view = BuildView(HouseAdKind::Banner, r);
      if (!view) return;
      SortAt(view, c->settings.overlaySortingOrder);
      if (view->button) {
        std::weak_ptr<BannerSlot> weak = weak_from_this();
        view->button->onClick.AddListener([weak] {
          if (auto b = weak.lock()) b->Tap();
        });
      }
      s = view->gameObject();
      strip = Handle<SceneObject>(s);
    }
    // Anchors spanning x from 0 to 1 with no extra width stretch the strip across the root, and a
    // pivot on the same edge makes its height grow inwards. This is redone on each Refresh, so a
    // changed screen size takes effect at the next one.
    auto* rt = s->GetComponent<RectTransform>();
    const bool top = position == AdPosition::Top;
    rt->anchorMin = {0, top ? 1.0f : 0.0f};
    rt->anchorMax = {1, top ? 1.0f : 0.0f};
    rt->pivot = {0.5f, top ? 1.0f : 0.0f};
    rt->anchoredPosition = {0, 0};
    rt->sizeDelta = {0, c->PixelsToUnits(GetHeightInPixels())};
    s->SetActive(visible);
  }

  std::weak_ptr<Core> core;
  std::string unit;
  AdSize size;
  AdPosition position;
  bool loading = false;
  bool filled = false;
  bool visible = true;  // a banner shows as soon as it has an ad, unless hidden
  bool destroyed = false;
  Handle<SceneObject> strip;
};

// ---- network ----

HouseAdNetwork::HouseAdNetwork(HouseAdSettings settings) : core_(std::make_shared<Core>(std::move(settings))) {}

// Ends the overlay without a closed event. Ads the game still holds refer to Core weakly, so their
// later loads are ignored, and loads still waiting on a timer get no answer.
HouseAdNetwork::~HouseAdNetwork() {
  core_->DropOverlay();
  for (auto& w : core_->banners)
    if (auto b = w.lock()) b->Destroy();
  if (SceneObject* r = core_->root.get()) SceneObject::Destroy(r);
}

// Each call runs its own latency timer and may pass an empty callback. The adapter states are
// copied when the timer ends, not when this is called. Loads do not wait for initialization.
void HouseAdNetwork::Initialize(InitCallback onComplete) {
  std::weak_ptr<Core> weak = core_;
  core_->After(core_->settings.initLatencySeconds, [weak, onComplete] {
    auto core = weak.lock();
    if (!core) return;
    core->initialized = true;
    AdapterStatusMap states = core->settings.adapters;
    if (onComplete) Engine::Get().Post([onComplete, states] { onComplete(states); });
  });
}

void HouseAdNetwork::SetAppVolume(float volume) { core_->volume = std::clamp(volume, 0.0f, 1.0f); }

std::shared_ptr<IRewardedAd> HouseAdNetwork::CreateRewardedAd(const std::string& adUnitId) {
  return std::make_shared<HouseRewardedAd>(core_, adUnitId);
}

std::shared_ptr<IInterstitialAd> HouseAdNetwork::CreateInterstitialAd(const std::string& adUnitId) {
  return std::make_shared<HouseInterstitialAd>(core_, adUnitId);
}

// The network keeps only a weak reference, so the caller must hold the returned banner. Expired
// entries are removed here to stop the list from growing with each new banner.
std::shared_ptr<IBannerView> HouseAdNetwork::CreateBannerView(const std::string& adUnitId, AdSize size,
                                                              AdPosition position) {
  auto banner = std::make_shared<Core::BannerSlot>(core_, adUnitId, size, position);
  std::erase_if(core_->banners, [](const std::weak_ptr<Core::BannerSlot>& w) { return w.expired(); });
  core_->banners.push_back(banner);
  return banner;
}

HouseAdSettings& HouseAdNetwork::settings() { return core_->settings; }
const HouseAdSettings& HouseAdNetwork::settings() const { return core_->settings; }

// Checks the panel too, because after an outside teardown showing stays set until the next tick.
bool HouseAdNetwork::HasOverlay() const { return core_->showing.has_value() && core_->showing->panel.get(); }

HouseAdNetwork::Overlay HouseAdNetwork::CurrentOverlay() const {
  Overlay o;
  if (!core_->showing) return o;
  const auto& s = *core_->showing;
  o.kind = s.kind;
  o.adUnitId = s.adUnitId;
  o.remainingSeconds = static_cast<float>(std::max(0.0, s.endsAt - Now()));
  // Same rule as Core::PressClose; the two must change together.
  o.closable = s.kind == HouseAdKind::Rewarded || s.countdownDone;
  o.rewardEarned = s.earned;
  return o;
}

bool HouseAdNetwork::PressClose() { return core_->PressClose(); }

// Returns true whenever an overlay is up, even if an interstitial refuses to close yet, so the key
// press counts as handled and does not reach the game behind the ad.
bool HouseAdNetwork::OnBackKey() {
  if (!core_->showing) return false;
  core_->PressClose();
  return true;
}

// Moves the end to now and ticks, so the close button, reward and auto-close follow the same path
// as a countdown that ran out. Once the countdown is done, no second reward is earned.
void HouseAdNetwork::FinishCountdown() {
  if (!core_->showing) return;
  core_->showing->endsAt = Now();
  core_->TickOverlay(Now());
}

SceneObject* HouseAdNetwork::overlayRoot() const { return core_->root.get(); }

namespace {
// Searches from the newest banner back and skips destroyed ones. The result may be hidden or not
// yet filled, so bannerShown can be false while an older banner is still on screen.
std::shared_ptr<HouseAdNetwork::Core::BannerSlot> LiveBanner(HouseAdNetwork::Core& core) {
  for (auto it = core.banners.rbegin(); it != core.banners.rend(); ++it)
    if (auto b = it->lock(); b && !b->destroyed) return b;
  return nullptr;
}
}  // namespace

bool HouseAdNetwork::bannerShown() const {
  auto b = LiveBanner(*core_);
  return b && b->isShown();
}

float HouseAdNetwork::bannerHeightPixels() const {
  auto b = LiveBanner(*core_);
  return b ? b->GetHeightInPixels() : 0;
}

std::string HouseAdNetwork::bannerUnitId() const {
  auto b = LiveBanner(*core_);
  return b ? b->unit : std::string();
}

bool HouseAdNetwork::TapBanner() {
  auto b = LiveBanner(*core_);
  if (!b || !b->isShown()) return false;
  b->Tap();
  return true;
}

float HouseAdNetwork::appVolume() const { return core_->volume; }
bool HouseAdNetwork::initialized() const { return core_->initialized; }
const std::vector<HouseAdNetwork::LoadRecord>& HouseAdNetwork::loads() const { return core_->loads; }

int HouseAdNetwork::LoadCount(HouseAdKind kind) const {
  return static_cast<int>(std::count_if(core_->loads.begin(), core_->loads.end(),
                                        [kind](const LoadRecord& r) { return r.kind == kind; }));
}

}  // namespace chroma
