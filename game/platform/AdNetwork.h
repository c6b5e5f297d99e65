#pragma once
// The ad network as the game sees it: the shape of a mobile ad SDK, reduced to
// what the game uses. Initialise (adapter states on completion), the ads'
// volume, and three kinds of ad object:
//   - banner: create with a unit id, a size and a screen position; load, show,
//     hide, destroy; height in pixels; notifications loaded, failed to load,
//     opening (the user opened the banner's ad);
//   - interstitial (full-screen): create, load, is-loaded, show, destroy;
//     notifications loaded, failed to load, opening, failed to show, closed;
//   - rewarded: create, load, is-loaded, show; notifications loaded, opening,
//     failed to load, failed to show, user earned reward, closed.
// Every notification is delivered on the main thread through Engine::Post, in
// the order the network produces them: for a shown rewarded ad, opening, then
// (when watched) user earned reward, then closed.
//
// Ad objects are shared: the network keeps an object alive while it is loading
// or on screen, so a caller may drop its reference at any time; an object
// nobody references any more is simply gone, and its pending notifications
// with it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace chroma {

// Listener list of one notification. Subscribe returns an id for Unsubscribe;
// listeners added while a notification runs are called from the next one on.
template <typename... Args>
class AdEvent {
 public:
  using Listener = std::function<void(Args...)>;
  using Id = uint64_t;
  Id Subscribe(Listener l) {
    const Id id = next_++;
    listeners_.emplace_back(id, std::move(l));
    return id;
  }
  void Unsubscribe(Id id) {
    std::erase_if(listeners_, [id](const auto& e) { return e.first == id; });
  }
  void Clear() { listeners_.clear(); }
  int count() const { return static_cast<int>(listeners_.size()); }
  void Invoke(Args... args) {
    auto copy = listeners_;
    for (auto& [id, fn] : copy)
      if (fn && Contains(id)) fn(args...);
  }

 private:
  bool Contains(Id id) const {
    for (const auto& e : listeners_)
      if (e.first == id) return true;
    return false;
  }
  std::vector<std::pair<Id, Listener>> listeners_;
  Id next_ = 1;
};

enum class AdapterState { NotReady = 0, Ready = 1 };
using AdapterStatusMap = std::map<std::string, AdapterState>;

// A plain ad request: no targeting, keywords, extras or test devices.
struct AdRequest {};

struct AdError {
  int code = 0;
  std::string message;
};

struct AdReward {
  std::string type;
  double amount = 0;
};

// Full-width adaptive ("smart") banner, or a fixed 320 x 50 dp one.
enum class AdSize { SmartBanner, Banner };
enum class AdPosition { Bottom, Top };

class IBannerView {
 public:
  virtual ~IBannerView() = default;
  virtual const std::string& adUnitId() const = 0;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Destroy() = 0;
  // Height on the screen in pixels (also before the creative arrives).
  virtual float GetHeightInPixels() const = 0;
  virtual bool isShown() const = 0;

  AdEvent<> OnAdLoaded;
  AdEvent<const AdError&> OnAdFailedToLoad;
  AdEvent<> OnAdOpening;
};

class IInterstitialAd {
 public:
  virtual ~IInterstitialAd() = default;
  virtual const std::string& adUnitId() const = 0;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
  virtual void Destroy() = 0;

  AdEvent<> OnAdLoaded;
  AdEvent<const AdError&> OnAdFailedToLoad;
  AdEvent<> OnAdOpening;
  AdEvent<const AdError&> OnAdFailedToShow;
  AdEvent<> OnAdClosed;
};

class IRewardedAd {
 public:
  virtual ~IRewardedAd() = default;
  virtual const std::string& adUnitId() const = 0;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;

  AdEvent<> OnAdLoaded;
  AdEvent<> OnAdOpening;
  AdEvent<const AdError&> OnAdFailedToLoad;
  AdEvent<const AdError&> OnAdFailedToShow;
  AdEvent<const AdReward&> OnUserEarnedReward;
  AdEvent<> OnAdClosed;
};

class IAdNetwork {
 public:
  using InitCallback = std::function<void(const AdapterStatusMap&)>;
  virtual ~IAdNetwork() = default;
  // Starts the network; the callback comes on the main thread when done.
  virtual void Initialize(InitCallback onComplete) = 0;
  // Volume of the ads' sound, 0..1.
  virtual void SetAppVolume(float volume) = 0;
  virtual std::shared_ptr<IRewardedAd> CreateRewardedAd(const std::string& adUnitId) = 0;
  virtual std::shared_ptr<IInterstitialAd> CreateInterstitialAd(const std::string& adUnitId) = 0;
  virtual std::shared_ptr<IBannerView> CreateBannerView(const std::string& adUnitId, AdSize size,
                                                        AdPosition position) = 0;
  // The device's back key while a full-screen or rewarded ad is on screen
  // belongs to the ad: it closes the ad when the ad offers its close (as a
  // press of that button would) and is ignored otherwise. True when an ad on
  // screen took the key, so that nothing the ad covers sees it.
  virtual bool OnBackKey() { return false; }
};

// The process's ad network. With none set, a house-ad network with default
// settings serves (created on first use).
class AdNetwork {
 public:
  static IAdNetwork& Get();
  static void Set(IAdNetwork* network);  // not owned; nullptr restores the default
};

}  // namespace chroma
