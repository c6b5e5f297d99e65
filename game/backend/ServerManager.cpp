/*
 * Runs the player's dealings with the backend, from the intro and sign-in through rewards,
 * purchases and the leaderboard to account deletion, and writes the answers into DataManager.
 * Start-up goes from IntroSequence to GoogleLogin, with GuestLogin as the fallback, then through
 * ProfileLoad to SendLogin; a readable Login reply sets loggedIn_ and asks for the first run
 * ticket. Script calls share one argument map, dicSave, which a caller fills just before Send
 * turns it into text. Replies with a caller waiting update the profile first and then call its
 * done, while Failed and RefusedReply apply the balances the server told and report a reason.
 */
#include "game/backend/ServerManager.h"

#include <charconv>
#include <random>

#include <nlohmann/json.hpp>

#include "game/data/DataManager.h"
#include "game/data/ItemData.h"
#include "game/framework/BackendFailure.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/GameSettings.h"
#include "game/framework/StartupProblem.h"
#include "game/framework/YieldInstructionCache.h"
#include "game/platform/Localization.h"
#include "game/platform/Log.h"
#include "game/platform/OS.h"
#include "game/platform/Obscured.h"
#include "game/platform/PlatformSignIn.h"
#include "game/platform/Preferences.h"
#include "game/framework/ServerIndicatorPopup.h"

namespace chroma {

using protocol::ScriptId;

namespace {
// A version-4 GUID in its 36-character lower-case text form.
std::string NewGuid() {
  // Two 32-bit draws are joined into one 64-bit seed for the generator, which then supplies both
  // halves of the id.
  std::random_device rd;
  std::mt19937_64 rng((static_cast<uint64_t>(rd()) << 32) ^ rd());
  uint64_t hi = rng(), lo = rng();
  // The masks set the version digit and the variant bits: a last group of hi of abcd becomes 4bcd,
  // and a first group of lo of ffff becomes bfff.
  hi = (hi & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;
  lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;
  // 32 hex digits, 4 hyphens and the closing zero.
  char buf[37];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
  return buf;
}

// One log line is enough to count as a refusal. The call itself succeeded, so this arrives through
// onReply and not onError, and the result may still hold a value such as the balance.
bool Refused(const protocol::ScriptEnvelope& r) { return !r.logs.empty(); }

// The scripts whose call carries the argument object of dicSave (those
// whose argument record has fields, by the contract); the others send none.
bool TakesArgument(ScriptId script) { return protocol::ScriptTakesArguments(script); }

// A script's result read as its reply record (a number for the balance
// scripts); logged and empty when it cannot be read.
template <ScriptId S>
std::optional<typename protocol::ScriptRecords<S>::Reply> Read(const protocol::ScriptEnvelope& r) {
  using Reply = typename protocol::ScriptRecords<S>::Reply;
  // A refusal without a value carries nothing to read.
  if (Refused(r) && (r.result.empty() || r.result == "null")) return std::nullopt;
  // The number scripts reply with bare digits and not an object; ResultNumber logs its own
  // failures.
  if constexpr (std::is_same_v<Reply, int32_t>) {
    return ServerManager::ResultNumber(r);
  } else {
    // A refused reply that has a value is parsed like any other, so callers can still take the
    // balances out of it and must test Refused themselves.
    auto parsed = protocol::Parse<Reply>(r.result);
    if (!parsed) {
      Debug::LogError("The reply of \"" + std::string(protocol::ScriptName(S)) + "\" could not be read: " + parsed.error());
      return std::nullopt;
    }
    return parsed.value();
  }
}

void Toast(const std::string& term) {
  GameEventManager::Instance()->OnEventToast(Localization::Get().GetTranslation(term));
}

// The hook is static and may be unset, in which case the new reward time is stored and nothing
// restarts.
void RestartLobbyTimers() {
  if (ServerManager::restartLobbyTimers) ServerManager::restartLobbyTimers();
}
}  // namespace

// The whole text must be one number that fits: "120" gives 120, while "120.5", "null" and
// "2147483648" are logged and give nothing. A partly read number must not pass, since callers
// store the result as a balance.
std::optional<int> ServerManager::ResultNumber(const protocol::ScriptEnvelope& result) {
  const std::string& text = result.result;
  int value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) {
    Debug::LogError("A script result is not a 32-bit integer: " + text);
    return std::nullopt;
  }
  return value;
}

void ServerManager::Awake() {
  // When this returns false, none of the hooks below are set, so those already in place stay
  // untouched.
  if (!KeepAsPersistentSingleton()) return;
  Obscured::SetMemoryTamperCallback([] { Debug::LogError("Memory tampering detected"); });
  Obscured::SetPreferenceTamperCallback([] { Debug::LogError("Preference tampering detected"); });
  countryHint_ = OS::Get().LocaleRegion();
  // Looks the manager up when the reset is due and does not hold on to this one, so a call after
  // its end does nothing.
  DataManager::Instance()->sendDailyMissionReset = [] {
    if (auto* sm = ServerManager::Instance()) sm->SendDailyMissionReset();
  };
  Handle<ServerManager> self(this);
  // The client holds its waiting calls until done is called, so done(false) must come even when
  // the manager is gone; otherwise they would wait for good.
  BackendClient::Get().renewSession = [self](std::function<void(bool)> done) {
    if (!self) {
      done(false);
      return;
    }
    self->RenewSession(std::move(done));
  };
  GameEventManager::Instance()->EventGameResult.Subscribe(this, &ServerManager::OnEventGameResult);
  StartCoroutine(IntroSequence());
}

void ServerManager::OnDestroy() {
  GameEventManager::Instance()->EventGameResult.Unsubscribe(this, &ServerManager::OnEventGameResult);
  // Another instance may still be in charge when this one is destroyed; its hooks must then stay,
  // so they are cleared only by the current instance or when none is left.
  if (_instance.get() == this || !_instance.get()) {
    Obscured::SetPreferenceTamperCallback({});
    BackendClient::Get().renewSession = nullptr;
  }
}

// Sign-in starts only after the intro has been closed, so an alert from a failed sign-in does not
// open beneath it. Both intro hooks may be unset; the wait is kept all the same.
Routine ServerManager::IntroSequence() {
  if (openIntro) openIntro();
  co_await YieldInstructionCache::WaitForSeconds(introSeconds);
  if (closeIntro) closeIntro();
  // A start-up problem the player must mend first (an unwritable data
  // folder) is shown instead of signing in.
  if (StartupProblem::Show()) co_return;
  // This indicator stays up across the whole sign-in: the Login reply closes it through Send, or
  // SignInFailed does on an error.
  OpenIndicator();
  GoogleLogin();
}

void ServerManager::OpenIndicator() { BaseUI<ServerIndicatorPopup>::Instance()->Open(); }
void ServerManager::CloseIndicator() {
  // Nothing to close is not an error: failure paths call this whether or not their call had opened
  // the indicator.
  if (BaseUI<ServerIndicatorPopup>::HasInstance()) BaseUI<ServerIndicatorPopup>::Instance()->Close();
}

namespace {
// The player's words for a failure, from its code or failure kind; what the
// backend or the transport said (English, for developers) goes to the log.
BackendFailureText PlayerTextOf(const BackendError& e) {
  Debug::LogWarning("backend call failed: " + e.error + " (code " + std::to_string(e.code) + ", status " +
                    std::to_string(e.httpStatus) + ", " + std::string(TransportFailureName(e.failure)) +
                    "): " + e.message);
  return BackendFailureTextOf(e.code, e.httpStatus, e.failure);
}
}  // namespace

// Without the showAlert hook the text only reaches the log and onButton is not called, so a retry
// that hangs on the button does not happen either.
void ServerManager::Alert(const std::string& text, std::function<void()> onButton, std::string_view buttonTerm) {
  if (!showAlert) {
    Debug::LogWarning("no alert to show: " + text);
    return;
  }
  showAlert(text, std::move(onButton), std::string(buttonTerm));
}

// For failures the player can only acknowledge. The indicator goes first, because closing it after
// the alert had opened would take the alert off the popup stack.
void ServerManager::FailureCallback(const BackendError& error) {
  CloseIndicator();
  const BackendFailureText text = PlayerTextOf(error);
  Alert(Localization::Get().GetTranslation(text.term), nullptr, TERM_OK);
}

// The map's values are variants, and visiting them keeps their JSON types: coin 50 and AD false
// become {"AD":false,"coin":50}. Starting from an object makes an empty map "{}" and not "null".
std::string ServerManager::CaptureArgument() const {
  nlohmann::json arg = nlohmann::json::object();
  // (No structured binding: some compilers cannot capture one in a lambda.)
  for (const auto& entry : dicSave)
    std::visit([&](const auto& v) { arg[entry.first] = v; }, entry.second);
  return arg.dump();
}

// The one way to the server's scripts. The argument is fixed as text before the call goes out, so
// a caller may clear dicSave for the next call while this one is still waiting or being sent
// again. Both callbacks are dropped when the manager is gone by then.
void ServerManager::Send(ScriptId script, bool indicator, std::function<void(const protocol::ScriptEnvelope&)> onReply,
                         std::function<void(const BackendError&)> onError) {
  std::optional<std::string> argument;
  if (TakesArgument(script)) argument = CaptureArgument();
  if (indicator) OpenIndicator();
  Handle<ServerManager> self(this);
  BackendClient::Get().ExecuteScript(
      script, argument,
      [self, indicator, onReply = std::move(onReply)](const protocol::ScriptEnvelope& r) {
        if (!self) return;
        // Closed before onReply runs, so that a popup the reply opens is not the one taken off the
        // stack.
        if (indicator) self->CloseIndicator();
        if (onReply) onReply(r);
      },
      [self, onError = std::move(onError)](const BackendError& e) {
        // The indicator is still open here: a call made with indicator set needs an onError that
        // closes it, as Failed, FailureCallback and SignInFailed do.
        if (self && onError) onError(e);
      });
}

// A failure that trying again may mend gets a button that does; a refusal
// only its "OK", and the game stays where it is.
void ServerManager::SignInFailed(const BackendError& error, std::function<void()> retry) {
  // Closed before the alert for the sake of the popup order; a retry therefore has to open the
  // indicator again.
  CloseIndicator();
  const BackendFailureText text = PlayerTextOf(error);
  const std::string message = Localization::Get().GetTranslation(text.term);
  if (!text.retry) {
    Alert(message, nullptr, TERM_OK);
    return;
  }
  Handle<ServerManager> self(this);
  Alert(
      message,
      [self, retry = std::move(retry)] {
        if (self) retry();
      },
      TERM_RETRY);
}

// Gets a new session for the identity of the last sign-in, as signedInWithGoogle_ remembers it.
// The sign-in result is not applied to the profile: the game carries on with what it has, and only
// the client's waiting calls need to know the outcome. Each path must end in done, or those calls
// stay held.
void ServerManager::RenewSession(std::function<void(bool)> done) {
  auto ok = [done](const protocol::SignInResult&) { done(true); };
  auto fail = [done](const BackendError&) { done(false); };
  if (!signedInWithGoogle_) {
    // The guest id of this device; the sign-in never creates another.
    BackendClient::Get().LoginWithCustomID(Prefs::GetString(KEY_USERID, ""), false, countryHint_, ok, fail);
    return;
  }
  // An auth code is good for one exchange: ask the platform for a new one.
  PlatformSignIn::Get().Authenticate([ok, fail, done](bool success) {
    if (!success) {
      done(false);
      return;
    }
    // No account may be created here either: a renewal that landed in a new account would send the
    // waiting calls for the wrong player.
    BackendClient::Get().LoginWithGoogle(PlatformSignIn::Get().GetServerAuthCode(), false, "", ok, fail);
  });
}

void ServerManager::Login() { GoogleLogin(); }

// Tries the platform's sign-in first. Whether the platform or the backend turns it down, the
// player goes on as a guest and sees no error; only a failure of GuestLogin raises an alert.
void ServerManager::GoogleLogin() {
  auto& signIn = PlatformSignIn::Get();
  signIn.Configure("profile", true);
  Handle<ServerManager> self(this);
  signIn.Authenticate([self](bool success) {
    if (!self) return;
    if (!success) {
      self->GuestLogin();
      return;
    }
    Debug::LogError("success");
    std::string code = PlatformSignIn::Get().GetServerAuthCode();
    BackendClient::Get().LoginWithGoogle(
        code, true, self->countryHint_,
        [self](const protocol::SignInResult& r) {
          if (!self) return;
          // RenewSession picks its way of signing in by this flag, so it is set before anything
          // else is sent.
          self->signedInWithGoogle_ = true;
          self->OnLoginSuccess(r);
        },
        [self](const BackendError&) {
          if (self) self->GuestLogin();
        });
  });
}

// Signs in with the id kept on this device, which leads back to the same guest account on each
// start. The id is drawn once and stored before the call, so a retry after a lost reply repeats
// the same id and does not make a second account.
void ServerManager::GuestLogin() {
  std::string customId;
  if (Prefs::HasKey(KEY_USERID)) {
    customId = Prefs::GetString(KEY_USERID, "");
  } else {
    customId = NewGuid();
    Prefs::SetString(KEY_USERID, customId);
  }
  Handle<ServerManager> self(this);
  BackendClient::Get().LoginWithCustomID(
      customId, true, countryHint_,
      [self](const protocol::SignInResult& r) {
        if (!self) return;
        self->signedInWithGoogle_ = false;
        self->OnLoginSuccess(r);
      },
      [self](const BackendError& e) {
        if (!self) return;
        // SignInFailed has closed the indicator, and a client sign-in opens none of its own, so
        // the retry does it.
        self->SignInFailed(e, [self] {
          self->OpenIndicator();
          self->GuestLogin();
        });
      });
}

// Common end of both ways of signing in. The link flag is true only when the payload has account
// information and that says Google is linked; GoogleLinkLogin then does nothing.
void ServerManager::OnLoginSuccess(const protocol::SignInResult& result) {
  StartCoroutine(ProfileLoad(result));
  isCheckGoogleLink = result.InfoPayload.AccountInfo.has_value() && result.InfoPayload.AccountInfo->GoogleLinked;
}

// The result is taken by value because the coroutine may pause below, after the callback that
// owned the original has returned.
Routine ServerManager::ProfileLoad(protocol::SignInResult result) {
  if (result.NewlyCreated) co_await YieldInstructionCache::WaitForSeconds(1.0f);
  // The account's data goes in first; the reply to the Login script is laid over it later by
  // SetLoginData.
  DataManager::Instance()->InitUserData(result.AccountId, result.InfoPayload);
  SendLogin();
}

void ServerManager::SendLogin() {
  dicSave.clear();
  dicSave["version"] = DataManager::Instance()->CatalogVersion;
  // The indicator opened before sign-in is this call's: it closes before the
  // profile is applied, since loading it may open the update alert or the
  // display-name popup, and closing the indicator after them would take the
  // top entry of the popup stack, theirs, instead of its own.
  Send(
      ScriptId::Login, true, [this](const protocol::ScriptEnvelope& r) { ResultLogin(r); },
      [this](const BackendError& e) {
        // No OpenIndicator is needed in this retry, unlike in GuestLogin: SendLogin passes
        // indicator as true, and Send opens it.
        Handle<ServerManager> self(this);
        SignInFailed(e, [self] { self->SendLogin(); });
      });
}

void ServerManager::ResultLogin(const protocol::ScriptEnvelope& result) {
  auto data = Read<ScriptId::Login>(result);
  if (!data) {
    // An answer that cannot be read is reported like a failed call: status 200 says that there was
    // an answer, code 0 that the backend named no error. loggedIn_ stays false, so no run ticket
    // is asked for.
    FailureCallback(BackendError{0, "BadReply", "The profile could not be loaded.", 200});
    return;
  }
  DataManager::Instance()->SetLoginData(*data);
  // Must be set before SendStartRun below, which returns at once while it is false.
  loggedIn_ = true;
  GameEventManager::Instance()->OnEventLoginSucess();
  // The first run's ticket; with it goes what earlier runs still owe.
  SendStartRun();
}

// Adds a Google account to the player already signed in, without changing the session. A player
// who is already linked is turned back before the platform shows anything, and either kind of
// failure ends in the same toast.
void ServerManager::GoogleLinkLogin() {
  if (isCheckGoogleLink) return;
  Handle<ServerManager> self(this);
  PlatformSignIn::Get().AuthenticateInteractive([self](bool success) {
    if (!self) return;
    if (!success) {
      Toast("name_google_login_fail");
      return;
    }
    BackendClient::Get().LinkGoogle(
        PlatformSignIn::Get().GetServerAuthCode(), true,
        [self] {
          if (self) self->ResultGoogleLinkLogin();
        },
        [](const BackendError&) { Toast("name_google_login_fail"); });
  });
}

// signedInWithGoogle_ stays as it was, so a guest who links goes on renewing the session with the
// guest id until the next start.
void ServerManager::ResultGoogleLinkLogin() {
  Toast("name_google_login_success");
  isCheckGoogleLink = true;
}

// Sends a new best score and shows the result once the server has ranked it. A score that matches
// no finished run with a ticket still goes out, but without a record, and it is not kept for
// sending later.
void ServerManager::SetScore(int score) {
  DataManager::Instance()->score = score;
  dicSave.clear();
  dicSave["score"] = score;
  // The run's ticket and record go with it, and the score stays owed to
  // the server until it answers.
  std::string runId;
  // Only the score of the run that just ended names it.
  if (KeptRun* run = FinishedRunEntry(); run && run->score == score) {
    // Marked and saved before the call goes out: if the process ends before the answer, the next
    // start loads the run and SendPendingRuns sends the score again.
    run->claimScore = true;
    run->inFlight = true;
    AddRun(*run);
    runId = run->ticket.RunId;
    SaveRuns();
  }
  // A refused reply is applied anyway: its unreadable result is the failure.
  Send(
      ScriptId::NewBestScore, true,
      [this, score, runId](const protocol::ScriptEnvelope& r) {
        // Settled before the reply is read, since the server has the score even when its rank
        // cannot be shown.
        RunAnswered(runId, true, &KeptRun::claimScore);
        auto* d = DataManager::Instance();
        // Read before SetRankData replaces it, so that showResult can compare the old rank with
        // the new one.
        const int preRank = d->rank;
        auto rank = Read<ScriptId::NewBestScore>(r);
        if (!rank) {
          FailureCallback(BackendError{0, "BadReply", "The new best score could not be confirmed.", 200});
          return;
        }
        d->SetRankData(*rank);
        if (showResult) showResult(score, preRank);
      },
      [this, runId](const BackendError& e) {
        // A 400 settles the claim, since sending the same again would be refused again; a 503 or
        // no answer (0) leaves it owed.
        RunAnswered(runId, e.httpStatus != 0 && e.httpStatus < 500, &KeptRun::claimScore);
        FailureCallback(e);
      });
}

// Pays out coins in two ways. Ad coins wait behind the indicator for the server's balance and
// report through done. Plain coins are added at once and sent in the background, and done is not
// called for them.
void ServerManager::SetRewardCoin(int coin, bool isAd, const std::string& adView, Done<int> done) {
  dicSave.clear();
  dicSave["coin"] = coin;
  dicSave["AD"] = isAd;
  if (isAd && !adView.empty()) dicSave[std::string(protocol::kAdKey)] = adView;
  // The run's ticket (and its record, until the server has it) go with the
  // run's coins; plain coins stay owed to the server until it answers.
  std::string runId;
  // Only the coins of the run that just ended name it.
  if (KeptRun* run = FinishedRunEntry(); run && run->coins == coin) {
    // Ad coins are not kept as owed: the player is told when they fail. The run is still marked as
    // in flight, since this call carries its record as well.
    if (!isAd) run->claimCoins = true;
    run->inFlight = true;
    AddRun(*run);
    runId = run->ticket.RunId;
    SaveRuns();
  }
  // With a null claim RunAnswered settles only the record, which is right for an ad, as it made no
  // claim.
  bool KeptRun::*claim = isAd ? nullptr : &KeptRun::claimCoins;
  auto answered = [this, runId, claim](bool heard) { RunAnswered(runId, heard, claim); };
  if (isAd) {
    Send(
        ScriptId::RewardCoin, true,
        [this, answered, done](const protocol::ScriptEnvelope& r) {
          answered(true);
          OnSetRewardCoin(r, true, done);
        },
        [this, answered, done](const BackendError& e) {
          answered(e.httpStatus != 0 && e.httpStatus < 500);
          Failed(e, done);
        });
    return;
  }
  // The run's coins count at once; the reply and an error change nothing.
  auto* dm = DataManager::Instance();
  // With 100 coins and a payout of 30 the player sees 130 straight away, even without a
  // connection.
  dm->coin(dm->coin() + coin);
  Send(
      ScriptId::RewardCoin, false,
      [this, answered](const protocol::ScriptEnvelope& r) {
        answered(true);
        OnSetRewardCoin(r, false);
      },
      [this, coin, answered](const BackendError& e) {
        answered(e.httpStatus != 0 && e.httpStatus < 500);
        FailCoinUpdate(e, coin);
      });
}

namespace {
// The balances the server holds, into the profile: after a payout or a
// spend failed, the game shows them rather than what it had.
void ApplyServerBalances(std::optional<int> coin, std::optional<int> feverTicket) {
  // A balance the server did not tell is left as it is; an absent value does not mean zero.
  auto* dm = DataManager::Instance();
  if (coin) dm->coin(*coin);
  if (feverTicket) dm->feverTicket(*feverTicket);
}
}  // namespace

// Common end of a call that failed: closes the indicator Send left open, corrects the balances and
// hands done an outcome with the code and the player's text, but no value.
template <class T>
void ServerManager::Failed(const BackendError& e, const Done<T>& done) {
  CloseIndicator();
  ApplyServerBalances(e.coin, e.feverTicket);
  Outcome<T> out;
  out.code = e.code;
  out.why = Localization::Get().GetTranslation(PlayerTextOf(e).term);
  // The balances only when the server told them: a call that got no answer
  // knows none.
  if (e.coin || e.feverTicket) {
    auto* dm = DataManager::Instance();
    // When the server told only one balance, the other comes from the profile: told 70 coins and
    // no tickets, the outcome holds 70 and the ticket count the game already had.
    out.coin = e.coin.value_or(dm->coin());
    out.feverTicket = e.feverTicket.value_or(dm->feverTicket());
  }
  if (done) done(out);
}

// Common end of a reply that came but refuses or cannot be read; in the second case there may be
// no log lines. Send has already closed the indicator. The outcome gets both balances from the
// profile, after any the reply told have been written there.
template <class T>
void ServerManager::RefusedReply(const protocol::ScriptEnvelope& r, std::optional<int> coin,
                                 std::optional<int> feverTicket, const Done<T>& done) {
  for (const auto& line : r.logs) Debug::LogWarning("refused: " + line.Message);
  ApplyServerBalances(coin, feverTicket);
  Outcome<T> out;
  out.why = Localization::Get().GetTranslation("name_error_request");
  auto* dm = DataManager::Instance();
  out.coin = dm->coin();
  out.feverTicket = dm->feverTicket();
  if (done) done(out);
}

// Plain coins end at the first line, because SetRewardCoin has already added them. For ad coins a
// refusal that still holds a number corrects the balance through RefusedReply.
void ServerManager::OnSetRewardCoin(const protocol::ScriptEnvelope& result, bool isAd, const Done<int>& done) {
  if (!isAd) return;
  auto n = Read<ScriptId::RewardCoin>(result);
  if (Refused(result) || !n) {
    RefusedReply(result, n, std::nullopt, done);
    return;
  }
  // The number is the whole balance and not the amount won, so it replaces the old one.
  DataManager::Instance()->coin(*n);
  if (done) done(Outcome<int>{*n});
}

void ServerManager::SendStartFever() {
  Send(
      ScriptId::StartFever, false, [this](const protocol::ScriptEnvelope& r) { ResultStartFever(r); },
      [this](const BackendError& e) { FailFeverUpdate(e); });
}

// A refused or unreadable reply leaves the ticket count alone; otherwise the server's count
// replaces it.
void ServerManager::ResultStartFever(const protocol::ScriptEnvelope& result) {
  if (Refused(result)) return;
  if (auto n = Read<ScriptId::StartFever>(result)) DataManager::Instance()->feverTicket(*n);
}

// Has no error handler, so after a failed call the balance stays as it is and the player is told
// nothing.
void ServerManager::SendCoinRevive() {
  // A refused reply is applied anyway: its result is not a number.
  Send(
      ScriptId::CoinRevive, false,
      [](const protocol::ScriptEnvelope& r) {
        if (auto n = Read<ScriptId::CoinRevive>(r)) DataManager::Instance()->coin(*n);
      },
      {});
}

void ServerManager::SendPurchaseFeverTicket(Done<protocol::ResponsePurchaseFeverTicket> done) {
  Send(
      ScriptId::PurchaseFeverTicket, true,
      [this, done](const protocol::ScriptEnvelope& r) { ResultPurchaseFeverTicket(r, done); },
      [this, done](const BackendError& e) { Failed(e, done); });
}

// Price and tickets change together, so the coin and ticket balances are both taken from the
// reply. A refusal that can be read passes both on, and the profile then shows what the server
// holds.
void ServerManager::ResultPurchaseFeverTicket(const protocol::ScriptEnvelope& result,
                                              const Done<protocol::ResponsePurchaseFeverTicket>& done) {
  auto r = Read<ScriptId::PurchaseFeverTicket>(result);
  if (Refused(result) || !r) {
    RefusedReply(result, r ? std::optional(r->Coin) : std::nullopt,
                 r ? std::optional(r->FeverTicket) : std::nullopt, done);
    return;
  }
  auto* dm = DataManager::Instance();
  dm->coin(r->Coin);
  dm->feverTicket(r->FeverTicket);
  if (done) done({*r});
}

// An empty adView means the reward is claimed without an ad; the key is then left out and not sent
// empty.
void ServerManager::SendCoinReward(const std::string& adView, Done<protocol::ResponseCoinReward> done) {
  dicSave.clear();
  if (!adView.empty()) dicSave[std::string(protocol::kAdKey)] = adView;
  Send(
      ScriptId::TimeRewardCoin, true, [this, done](const protocol::ScriptEnvelope& r) { ResultCoinReward(r, done); },
      [this, done](const BackendError& e) { Failed(e, done); });
}

void ServerManager::ResultCoinReward(const protocol::ScriptEnvelope& result,
                                     const Done<protocol::ResponseCoinReward>& done) {
  auto r = Read<ScriptId::TimeRewardCoin>(result);
  if (Refused(result) || !r) {
    RefusedReply(result, r ? std::optional(r->Coin) : std::nullopt, std::nullopt, done);
    return;
  }
  auto* dm = DataManager::Instance();
  dm->coin(r->Coin);
  // Stored before the timers restart, so that they can start from the new time.
  dm->coinRewardTime = r->Time;
  RestartLobbyTimers();
  if (done) done({*r});
}

// The fever ticket twin of SendCoinReward, with its own script and its own reward time.
void ServerManager::SendFeverReward(const std::string& adView, Done<protocol::ResponseFeverReward> done) {
  dicSave.clear();
  if (!adView.empty()) dicSave[std::string(protocol::kAdKey)] = adView;
  Send(
      ScriptId::TimeRewardFever, true, [this, done](const protocol::ScriptEnvelope& r) { ResultFeverReward(r, done); },
      [this, done](const BackendError& e) { Failed(e, done); });
}

void ServerManager::ResultFeverReward(const protocol::ScriptEnvelope& result,
                                      const Done<protocol::ResponseFeverReward>& done) {
  auto r = Read<ScriptId::TimeRewardFever>(result);
  if (Refused(result) || !r) {
    // This reply tells tickets only, so the coins are passed on as unknown and stay untouched.
    RefusedReply(result, std::nullopt, r ? std::optional(r->FeverTicket) : std::nullopt, done);
    return;
  }
  auto* dm = DataManager::Instance();
  dm->feverTicket(r->FeverTicket);
  dm->feverRewardTime = r->Time;
  RestartLobbyTimers();
  if (done) done({*r});
}

// The AD flag goes with each claim, while the view id goes only with an ad claim that has one.
void ServerManager::SendDailyReward(bool isAd, const std::string& adView, Done<protocol::ResponeDailyReward> done) {
  dicSave.clear();
  dicSave["AD"] = isAd;
  if (isAd && !adView.empty()) dicSave[std::string(protocol::kAdKey)] = adView;
  Send(
      ScriptId::DailyReward, true, [this, done](const protocol::ScriptEnvelope& r) { ResultDailyReward(r, done); },
      [this, done](const BackendError& e) { Failed(e, done); });
}

void ServerManager::ResultDailyReward(const protocol::ScriptEnvelope& result,
                                      const Done<protocol::ResponeDailyReward>& done) {
  auto r = Read<ScriptId::DailyReward>(result);
  if (Refused(result) || !r) {
    // No balances are passed on, so a refusal leaves both as the profile has them.
    RefusedReply(result, std::nullopt, std::nullopt, done);
    return;
  }
  auto* dm = DataManager::Instance();
  // A Coin of 0 leaves the balance alone, while the ticket count below is written with each
  // accepted reply.
  if (r->Coin != 0) dm->coin(r->Coin);
  dm->userDailyRewardData.Day = r->Day;
  dm->userDailyRewardData.Time = r->Time;
  dm->userDailyRewardData.AD = r->AD;
  dm->feverTicket(r->FeverTicket);
  int day = -1;
  // Looks from the end for the last day marked 1, counted from zero: marks of 1, 1, 0 give day 1.
  // With no day marked the event carries -1.
  for (int i = static_cast<int>(r->Day.size()) - 1; i >= 0; --i)
    if (r->Day[static_cast<size_t>(i)] == 1) {
      day = i;
      break;
    }
  GameEventManager::Instance()->OnEventDailyReward(day, r->IsAd);
  if (done) done({*r});
}

void ServerManager::SendDailyMissionClear(eDailyMissionType type, const std::string& adView,
                                          Done<protocol::ResponseDailyMissionClear> done) {
  // Kept for the event that ResultDailyMissionClear raises, because its handler is given only the
  // reply and done.
  dailyMissionType = type;
  dicSave.clear();
  dicSave["index"] = static_cast<int>(type);
  if (!adView.empty()) dicSave[std::string(protocol::kAdKey)] = adView;
  Send(
      ScriptId::DailyMissionClear, true,
      [this, done](const protocol::ScriptEnvelope& r) { ResultDailyMissionClear(r, done); },
      [this, done](const BackendError& e) { Failed(e, done); });
}

void ServerManager::ResultDailyMissionClear(const protocol::ScriptEnvelope& result,
                                            const Done<protocol::ResponseDailyMissionClear>& done) {
  auto r = Read<ScriptId::DailyMissionClear>(result);
  if (Refused(result) || !r) {
    RefusedReply(result, std::nullopt, std::nullopt, done);
    return;
  }
  // Coins and mission list are in place before done and the event, so listeners on either find the
  // new state.
  auto* dm = DataManager::Instance();
  dm->coin(r->Coin);
  dm->dailyMission = r->DailyMission;
  if (done) done({*r});
  GameEventManager::Instance()->OnEventDailyMissionClear(dailyMissionType);
}

// Sent and forgotten: neither the result nor an error is read.
void ServerManager::SendDailyMissionReset() { Send(ScriptId::DailyMissionReset, false, {}, {}); }

// Buys through the catalogue endpoint and not a script, so dicSave plays no part and the indicator
// is opened and closed by hand. Without an item nothing is sent and done is not called.
void ServerManager::SendItemPurchase(std::shared_ptr<ItemData> data, int coin,
                                     Done<std::vector<protocol::InventoryItem>> done) {
  if (!data) return;
  Handle<ServerManager> self(this);
  BackendClient::Get().PurchaseItem(
      data->itemId(), static_cast<uint32_t>(coin < 0 ? 0 : coin), std::string(protocol::kCoinCurrency),
      [self, data, done](const std::vector<protocol::InventoryItem>& items) {
        if (self) self->OnResultItemPurchase(items, data, done);
      },
      [self, done](const BackendError& e) {
        if (self) self->Failed(e, done);
      });
  OpenIndicator();
}

// The reply lists the items granted and no balance, so the coins are worked out here: from 500,
// items at 100 and 150 leave 250. The change event comes last, when inventory and coins agree.
void ServerManager::OnResultItemPurchase(const std::vector<protocol::InventoryItem>& result,
                                         const std::shared_ptr<ItemData>&,
                                         const Done<std::vector<protocol::InventoryItem>>& done) {
  CloseIndicator();
  auto* dm = DataManager::Instance();
  for (const auto& entry : result) dm->userInventory.push_back(entry);
  for (const auto& entry : result) dm->coin(dm->coin() - static_cast<int>(entry.UnitPrice));
  if (done) done({result});
  GameEventManager::Instance()->OnEventItemChanged();
}

// The view tickets of rewarded ads, for the ad front's hooks.
void ServerManager::StartAdView(protocol::AdPlacement placement,
                                std::function<void(const std::string& view, const std::string& why)> done) {
  // Asks for the id of a new ad view. done gets either the id and no reason, or no id and a reason
  // in the player's language; it is called without a test, so it must be set.
  dicSave.clear();
  dicSave[std::string(protocol::kPlacementKey)] = std::string(protocol::AdPlacementNameOf(placement));
  Send(
      ScriptId::StartAd, false,
      [done](const protocol::ScriptEnvelope& r) {
        auto ticket = Read<ScriptId::StartAd>(r);
        if (Refused(r) || !ticket) {
          done("", Localization::Get().GetTranslation("name_error_request"));
          return;
        }
        done(ticket->AdId, "");
      },
      [done](const BackendError& e) { done("", Localization::Get().GetTranslation(PlayerTextOf(e).term)); });
}

// Reports that a view has played out. It goes straight to the client and captures only done, so
// the answer arrives even if the manager is gone; done must be set here too.
void ServerManager::CompleteAdView(const std::string& view, protocol::AdPlacement placement,
                                   std::function<void(bool ok, const std::string& why)> done) {
  BackendClient::Get().HouseAdWatched(
      view, std::string(protocol::AdPlacementNameOf(placement)),
      [done](const protocol::AdCompletion&) { done(true, ""); },
      [done](const BackendError& e) { done(false, Localization::Get().GetTranslation(PlayerTextOf(e).term)); });
}

// Opens the leaderboard in up to three steps: find the player's country, fetch the list, show it.
// The country lookup calls this method again when it is done, and countryLookupDone_ keeps a reply
// without a country from starting the lookup over and over.
void ServerManager::GetLeaderBoard() {
  auto* dm = DataManager::Instance();
  if (dm->countryCode.empty() && !countryLookupDone_) {
    UserGetCoutryCode();
    return;
  }
  // A list fetched earlier is shown again without a request for as long as this flag stands.
  if (dm->isleaderBoard) {
    if (openLeaderBoard) openLeaderBoard();
    return;
  }
  // Asks for the first 100 entries, from position 0. The flag is set only on success, so after a
  // failure the next opening fetches again.
  OpenIndicator();
  Handle<ServerManager> self(this);
  BackendClient::Get().GetLeaderboard(
      std::string(protocol::kScoreStatistic), 0, 100,
      [self](const std::vector<protocol::LeaderboardEntry>& entries) {
        if (!self) return;
        auto* d = DataManager::Instance();
        d->leaderBoardList = entries;
        self->CloseIndicator();
        if (self->openLeaderBoard) self->openLeaderBoard();
        d->isleaderBoard = true;
      },
      [self](const BackendError& e) {
        if (self) self->FailureCallback(e);
      });
}

// Asks for a single entry around the player, whose profile brings the country along. An error
// shows an alert, opens no leaderboard and leaves countryLookupDone_ false, so the next opening
// looks again.
void ServerManager::UserGetCoutryCode() {
  OpenIndicator();
  Handle<ServerManager> self(this);
  BackendClient::Get().GetLeaderboardAroundPlayer(
      std::string(protocol::kScoreStatistic), 1,
      [self](const std::vector<protocol::LeaderboardEntry>& entries) {
        if (!self) return;
        // One lookup per process: a reply without a country ends the request
        // and the leaderboard opens without the player's flag.
        self->countryLookupDone_ = true;
        if (!entries.empty() && !entries.front().Profile.Locations.empty())
          DataManager::Instance()->countryCode = entries.front().Profile.Locations.front().CountryCode;
        // Closed first, since GetLeaderBoard may open the indicator again for its own request.
        self->CloseIndicator();
        self->GetLeaderBoard();
      },
      [self](const BackendError& e) {
        if (self) self->FailureCallback(e);
      });
}

void ServerManager::SendUpdateDisplay(const std::string& value) {
  Handle<ServerManager> self(this);
  BackendClient::Get().UpdateDisplayName(
      value,
      [self](const std::string& name) {
        if (self) self->ResultUpdateDisplay(name);
      },
      [self](const BackendError& e) {
        if (self) self->ErrorUpdateDisplay(e);
      });
}

// Keeps the name the server returned, not the text that was typed, and only now closes the popup.
void ServerManager::ResultUpdateDisplay(const std::string& displayName) {
  DataManager::Instance()->displayName = displayName;
  if (closeDisplayName) closeDisplayName();
}

// Leaves the popup open, so the player can enter another name.
void ServerManager::ErrorUpdateDisplay(const BackendError& error) {
  Toast(error.code == static_cast<int>(protocol::ErrorCode::NameNotAvailable) ? "name_duplicate_nickname"
                                                                              : "name_invalid_nickname");
}

// Fetches all the backend holds on the account and hands it to done as text; what becomes of the
// text is up to done. On an error done is not called and the player sees an alert.
void ServerManager::SendExportAccount(std::function<void(const std::string& document)> done) {
  OpenIndicator();
  Handle<ServerManager> self(this);
  BackendClient::Get().ExportAccount(
      [self, done = std::move(done)](const protocol::AccountExport& document) {
        if (!self) return;
        self->CloseIndicator();
        // Indented, as a person opening the file reads it.
        const std::string text = nlohmann::json::parse(protocol::ToJson(document)).dump(2) + "\n";
        if (done) done(text);
      },
      [self](const BackendError& e) {
        if (self) self->FailureCallback(e);
      });
}

// Nothing on the device changes until the server has confirmed the deletion, so after an error the
// player keeps the account and its guest id.
void ServerManager::SendDeleteAccount(std::function<void()> done) {
  OpenIndicator();
  Handle<ServerManager> self(this);
  BackendClient::Get().DeleteAccount(
      [self, done = std::move(done)] {
        if (!self) return;
        self->CloseIndicator();
        // The guest id named the deleted account: forgetting it leaves
        // nothing on the device that points at it, and the next guest
        // sign-in draws a new one.
        Prefs::DeleteKey(KEY_USERID);
        // Written out at once, so that the old id does not come back if the process ends soon
        // after.
        Prefs::Save();
        self->isCheckGoogleLink = false;
        self->signedInWithGoogle_ = false;
        // With this false SendStartRun asks for no more tickets until another Login reply has been
        // read.
        self->loggedIn_ = false;
        self->countryLookupDone_ = false;
        // Emptied before done runs, so whatever done opens finds no trace of the old profile.
        DataManager::Instance()->ClearUserData();
        if (done) done();
      },
      [self](const BackendError& e) {
        if (self) self->FailureCallback(e);
      });
}

}  // namespace chroma
