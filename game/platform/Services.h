#pragma once
// The engine's contract with the world outside the game: every outside
// service, each behind the static front game code calls (Prefs, Backend,
// Analytics, AdNetwork, PlatformSignIn, OS, Audio, Localization), bundled so
// a program or a test puts them all in place in one call and takes them all
// away in one call. Game code never sees this struct; it keeps calling the
// fronts.
//
// The pointers are not owned: whoever fills the struct keeps the services
// alive until RemoveServices. A null member leaves its front on its default:
//   preferences   a process-wide store in memory
//   backend       none: requests get no answer but a transport error
//   analytics     events are dropped
//   ads           a house-ad network with default settings
//   signIn        no platform sign-in: authentication fails, the guest road
//   os            nothing recorded, every device fact empty
//   audio         a silent device
//   localization  no tables: every term shows as its key
namespace chroma {

class IAdNetwork;
class IAnalyticsService;
class IAudioDevice;
class IBackendTransport;
class ILocalization;
class IOperatingSystem;
class IPlatformSignIn;
class IPreferences;

struct Services {
  IPreferences* preferences = nullptr;
  IBackendTransport* backend = nullptr;
  IAnalyticsService* analytics = nullptr;
  IAdNetwork* ads = nullptr;
  IPlatformSignIn* signIn = nullptr;
  IOperatingSystem* os = nullptr;
  IAudioDevice* audio = nullptr;
  ILocalization* localization = nullptr;

  // This bundle with every member `other` sets in place of its own.
  Services With(const Services& other) const;
};

// Puts every member behind its front, a null member's front on its default.
void InstallServices(const Services& services);

// Tears the scenes down first (their objects hold ad overlays, sound
// channels and replies still queued for them), then puts every front back on
// its default. Safe to call when nothing is installed.
void RemoveServices();

}  // namespace chroma
