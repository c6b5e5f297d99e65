/*
 * Holds the parts of the service that do not depend on how terms are stored, and the static front.
 * HasLanguage and Retranslate build on the virtual queries, while the listener list is kept here
 * and NotifyLanguageChanged is left for an implementation to call.
 */
#include "game/platform/Localization.h"

#include <algorithm>

#include "game/platform/TableLocalization.h"

namespace chroma {

bool ILocalization::HasLanguage(std::string_view name) const {
  auto languages = Languages();
  return std::find(languages.begin(), languages.end(), name) != languages.end();
}

// Ids count up from 1 and are not reused, so an old id cannot remove a newer listener.
ILocalization::ListenerId ILocalization::SubscribeLanguageChanged(Listener listener) {
  ListenerId id = nextId_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void ILocalization::UnsubscribeLanguageChanged(ListenerId id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

std::string ILocalization::Retranslate(std::string_view text, std::string_view fromLanguage) {
  if (fromLanguage == CurrentLanguage()) return std::string(text);
  if (auto term = TermOf(fromLanguage, text)) return GetTranslation(*term);
  return std::string(text);
}

void ILocalization::NotifyLanguageChanged() {
  // Walk a snapshot of the ids: listeners added during the walk wait for the
  // next change, and one removed during the walk is not called.
  std::vector<ListenerId> ids;
  ids.reserve(listeners_.size());
  for (const auto& entry : listeners_) ids.push_back(entry.first);
  for (ListenerId id : ids) {
    // Looked up by id again, since a listener that already ran may have moved or erased entries.
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [id](const auto& e) { return e.first == id; });
    if (it == listeners_.end()) continue;
    Listener copy = it->second;  // the listener may unsubscribe itself
    copy();
  }
}

namespace {
ILocalization*& ServiceSlot() {
  static ILocalization* service = nullptr;
  return service;
}
}  // namespace

void Localization::Set(ILocalization* service) { ServiceSlot() = service; }

ILocalization& Localization::Get() {
  if (ServiceSlot()) return *ServiceSlot();
  // Built on first need with no languages, so Get can return a reference even when no service is
  // set.
  static TableLocalization empty{std::vector<std::pair<std::string, TableLocalization::Table>>{}};
  return empty;
}

}  // namespace chroma
