#pragma once
// The localisation service: term -> text in the current language, the list of
// languages, the current language, and a notification when it changes. The
// implementation is TableLocalization (TableLocalization.h), one table of
// terms per language.
//
// Game code reaches the service through the static front Localization.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace chroma {

class ILocalization {
 public:
  using Listener = std::function<void()>;
  using ListenerId = uint64_t;

  virtual ~ILocalization() = default;

  virtual std::string GetTranslation(std::string_view term) = 0;
  virtual std::string CurrentLanguage() const = 0;
  // Makes `name` the current language and notifies every listener when it
  // changed. False (and nothing changes) for a language the service lacks.
  virtual bool SetCurrentLanguage(std::string_view name) = 0;
  virtual std::vector<std::string> Languages() const = 0;
  bool HasLanguage(std::string_view name) const;

  // The term whose text in `language` is `text`, when there is one. Screens
  // that hold finished text (a toast, an alert's message) find their term
  // again with it after a language change.
  virtual std::optional<std::string> TermOf(std::string_view language, std::string_view text) const {
    (void)language;
    (void)text;
    return std::nullopt;
  }
  // `text`, shown in `fromLanguage`, in the current language: the current
  // text of its term, or `text` unchanged when it is no term's text there.
  std::string Retranslate(std::string_view text, std::string_view fromLanguage);

  // Language-changed notification. Listeners run synchronously, on the main
  // thread, in subscription order; a listener may subscribe or unsubscribe
  // others (or itself) while the notification runs.
  ListenerId SubscribeLanguageChanged(Listener listener);
  void UnsubscribeLanguageChanged(ListenerId id);
  size_t ListenerCount() const { return listeners_.size(); }

 protected:
  void NotifyLanguageChanged();

 private:
  std::vector<std::pair<ListenerId, Listener>> listeners_;
  ListenerId nextId_ = 1;
};

// The static front game code uses. The service is not owned; with none set, an
// empty service serves (every term shows as its key).
class Localization {
 public:
  static void Set(ILocalization* service);
  static ILocalization& Get();
};

}  // namespace chroma
