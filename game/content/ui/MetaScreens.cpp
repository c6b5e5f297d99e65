// The meta screens the lobby opens whose own layout has not been built yet:
// each is a titled panel with a close button, so the lobby's buttons open a
// real screen. A screen's full template replaces its row here.
#include "game/content/Content.h"
#include "game/content/ui/Palette.h"
#include "game/content/ui/Widgets.h"
#include "game/platform/Assets.h"
#include "game/screens/CoinShopPopup.h"
#include "game/screens/DailyMissionPopup.h"
#include "game/screens/DailyRewardPopup.h"
#include "game/screens/OptionPopup.h"

namespace chroma::content {

namespace {

using namespace ui;

template <typename T>
std::unique_ptr<SceneObject> BuildTitledPanel(const char* className, const char* titleTerm) {
  auto root = ScreenRoot(className);
  auto* popup = root->AddComponent<T>();
  popup->backGroundType = eBackGroundType::DimBlur;
  const Vec2 size{920, 1200};
  SceneObject* panel = PopupPanel(root.get(), size, popup);
  CloseButton(panel, size, popup);
  AddTermLabel(panel, "Title", titleTerm, 64, {760, 110}, {0, 520})->bold = true;
  return root;
}

}  // namespace

void RegisterMetaScreenTemplates() {
  Resources::RegisterTemplate("UI/CoinShopPopup",
                              [] { return BuildTitledPanel<CoinShopPopup>("CoinShopPopup", "name_coinshop_title"); });
  Resources::RegisterTemplate("UI/DailyRewardPopup", [] {
    return BuildTitledPanel<DailyRewardPopup>("DailyRewardPopup", "name_daily_reward_title");
  });
  Resources::RegisterTemplate("UI/DailyMissionPopup", [] {
    return BuildTitledPanel<DailyMissionPopup>("DailyMissionPopup", "name_daily_mission_title");
  });
  Resources::RegisterTemplate("UI/OptionPopup",
                              [] { return BuildTitledPanel<OptionPopup>("OptionPopup", "name_option_title"); });
}

}  // namespace chroma::content
