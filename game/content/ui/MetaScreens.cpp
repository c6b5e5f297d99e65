// The meta screens the lobby opens whose own layout has not been built yet:
// each is a titled panel with a close button, so the lobby's buttons open a
// real screen. A screen's full template replaces its row here.
#include "game/content/Content.h"
#include "game/content/ui/Palette.h"
#include "game/content/ui/Widgets.h"
#include "game/platform/Assets.h"
#include "game/screens/ColorSelectPopup.h"
#include "game/screens/ShopPopup.h"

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
  Resources::RegisterTemplate("UI/ShopPopup", [] { return BuildTitledPanel<ShopPopup>("ShopPopup", "name_shop_title"); });
  Resources::RegisterTemplate("UI/ColorSelectPopup",
                              [] { return BuildTitledPanel<ColorSelectPopup>("ColorSelectPopup", "name_color_title"); });
}

}  // namespace chroma::content
