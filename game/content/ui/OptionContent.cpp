// Template of the options screen, "UI/OptionPopup".
//
//   screen       backdrop  back key                        banner  sounds
//   OptionPopup  DimBlur   closes (the inner panel first)  above   PopupOn / PopupClose
//
// From the top of the panel: the two volume rows, the four language toggles
// (one group: one language on at a time), the control side with its preview
// and the button of the inner panel about it, the account id with the copy
// button, the support mail and music credit buttons, the Google link button
// (its row taken by the next one while it is hidden), the version line; the colour-blind and reduced-motion switches sit between
// the control side and the account id; the player's own data (export, delete
// account) above the version line. Paths are stable for scripts
// ("Canvas/OptionPopup/BackGround/Controls/SwitchButton" and so on).
#include "game/content/ui/OptionContent.h"

#include <array>
#include <functional>
#include <string>

#include "game/content/Content.h"
#include "game/content/ui/Widgets.h"
#include "game/platform/Assets.h"
#include "game/screens/OptionPopup.h"

namespace chroma::content {

namespace {

using namespace ui;

const Vec2 kPanelSize{960, 1740};
constexpr float kRowWidth = 880;
constexpr Color kSection = palette::PanelAlternate;

// Lays its children out side by side in the order of the child list, so
// moving a child among its siblings moves it on screen.
class SiblingRow final : public Component {
 public:
  void Update() override {
    auto* rt = GetComponent<RectTransform>();
    const auto children = gameObject()->children();
    if (!rt || children.empty()) return;
    const float width = rt->sizeDelta.x;
    const float step = width / static_cast<float>(children.size());
    for (size_t i = 0; i < children.size(); ++i)
      if (auto* c = children[i]->GetComponent<RectTransform>())
        c->anchoredPosition.x = -width / 2 + step * (static_cast<float>(i) + 0.5f);
  }
};

// Keeps a slider's handle over the end of its fill.
class SliderHandle final : public Component {
 public:
  void Update() override {
    auto* slider = GetComponent<Slider>();
    auto* rt = GetComponent<RectTransform>();
    if (!slider || !rt || !slider->handle) return;
    slider->handle->anchoredPosition.x = (slider->normalizedValue() - 0.5f) * rt->sizeDelta.x;
  }
};

// The colour wheel as the run shows it: three sectors and the handle.
void WheelPicture(SceneObject* p) {
  AddImage(StretchedChild(p, "Background"), "JoystickBackground");
  const Color sectors[3] = {palette::Danger, palette::Warm, palette::Accent};
  for (int i = 0; i < 3; ++i)
    AddImage(StretchedChild(p, "Sector" + std::to_string(i)), "JoystickSectorLight" + std::to_string(i), sectors[i]);
  AddImage(Child(p, "Handle", {40, 40}), "JoystickHandle");
}

// A section of the panel: a rounded well `height` tall centred at `y`.
SceneObject* Section(SceneObject* panel, const std::string& name, float y, float height) {
  SceneObject* o = Child(panel, name, {kRowWidth, height}, {0, y});
  AddImage(o, "PanelSmall", kSection)->type = ImageType::Sliced;
  return o;
}

// A section's caption: an icon and a term, left aligned, at `y` from the
// section's centre.
void Caption(SceneObject* section, const std::string& icon, const std::string& term, float y) {
  AddImage(Child(section, "Icon", {72, 72}, {-kRowWidth / 2 + 70, y}), icon, palette::Accent);
  Text* label = AddTermLabel(section, "Label", term, 44, {360, 80}, {-kRowWidth / 2 + 300, y});
  label->alignment = TextAnchor::MiddleLeft;
  label->bold = true;
}

// A volume row: icon, caption, slider and percentage.
Slider* VolumeRow(SceneObject* section, const std::string& name, const std::string& icon, const std::string& term,
                  float y, Text** value) {
  SceneObject* row = Child(section, name, {kRowWidth, 110}, {0, y});
  AddImage(Child(row, "Icon", {72, 72}, {-kRowWidth / 2 + 70, 0}), icon, palette::Accent);
  Text* label = AddTermLabel(row, "Label", term, 38, {270, 100}, {-kRowWidth / 2 + 265, 0});
  label->alignment = TextAnchor::MiddleLeft;

  SceneObject* track = Child(row, "Slider", {290, 40}, {120, 0});
  AddImage(track, "GaugeBack", palette::Field, true);
  auto* slider = track->AddComponent<Slider>();
  Image* fill = AddImage(StretchedChild(track, "Fill"), "GaugeBar", palette::Accent);
  fill->type = ImageType::Filled;
  fill->fillMethod = FillMethod::Horizontal;
  slider->fillImage = fill;
  SceneObject* handle = Child(track, "Handle", {76, 76});
  AddImage(handle, "Circle", palette::Text);
  slider->handle = handle->GetComponent<RectTransform>();
  track->AddComponent<SliderHandle>();

  *value = AddLabel(row, "Value", "", 40, {130, 90}, {kRowWidth / 2 - 75, 0}, palette::Accent);
  (*value)->bold = true;
  return slider;
}

// A button with an icon at its left and a term beside it.
Button* IconTermButton(SceneObject* parent, const std::string& name, Vec2 size, Vec2 offset, Color color,
                       const std::string& icon, const std::string& term) {
  Button* button = MakeButton(Child(parent, name, size, offset), "Button", color);
  SceneObject* o = button->gameObject();
  // Icon and caption in the colour that reads on the fill (dark on bright ones).
  const Color ink = LabelColorOn(color);
  AddImage(Child(o, "Icon", {64, 64}, {-size.x / 2 + 60, 0}), icon, ink);
  Text* label = AddTermLabel(o, "Label", term, 38, {size.x - 130, size.y - 10}, {40, 0}, ink);
  label->bold = true;
  return button;
}

// One mark of the control-side preview: a picture and its caption.
SceneObject* SideMark(SceneObject* row, const std::string& name, const std::function<void(SceneObject*)>& picture,
                      const std::string& term) {
  SceneObject* mark = Child(row, name, {380, 140});
  picture(Child(mark, "Picture", {110, 110}, {-110, 0}));
  Text* caption = AddTermLabel(mark, "Label", term, 38, {220, 90}, {60, 0});
  caption->alignment = TextAnchor::MiddleLeft;
  return mark;
}

void BuildLanguages(SceneObject* panel, OptionPopup* popup) {
  SceneObject* section = Section(panel, "Language", 310, 330);
  Caption(section, "IconLanguage", "name_option_language", 110);
  SceneObject* toggles = Child(section, "Toggles", {kRowWidth, 230}, {0, -50});
  auto* group = toggles->AddComponent<ToggleGroup>();
  group->allowSwitchOff = false;
  // The order of languageCodes: English, Korean, Italian, Russian.
  const std::array<const char*, 4> terms{"name_language_english", "name_language_korean", "name_language_italian",
                                         "name_language_russian"};
  for (size_t i = 0; i < terms.size(); ++i) {
    const float x = i % 2 == 0 ? -215.0f : 215.0f;
    const float y = i < 2 ? 58.0f : -58.0f;
    SceneObject* o = Child(toggles, popup->languageCodes[i], {410, 100}, {x, y});
    AddImage(o, "PanelSmall", palette::PanelLight, true)->type = ImageType::Sliced;
    auto* toggle = o->AddComponent<Toggle>();
    toggle->group = group;
    SceneObject* on = StretchedChild(o, "On");
    AddImage(on, "PanelOutline", palette::Accent)->type = ImageType::Sliced;
    AddImage(Child(on, "Check", {56, 56}, {-160, 0}), "IconCheck", palette::Accent);
    on->SetActive(false);
    toggle->graphic = on;
    Text* caption = AddTermLabel(o, "Text", terms[i], 44, {300, 90}, {20, 0}, popup->disableColor);
    popup->togglesLanguage.push_back(toggle);
    popup->textsLanguage.push_back(caption);
  }
}

void BuildControls(SceneObject* panel, OptionPopup* popup) {
  SceneObject* section = Section(panel, "Controls", -20, 300);
  Caption(section, "IconGamepad", "name_option_controls", 95);
  AddIconButton(section, "InfoButton", "IconQuestion", {kRowWidth / 2 - 70, 95}, 90)
      ->onClick.AddListener([popup] { popup->OnClickJoystickOpen(); });

  Button* toggle = MakeButton(Child(section, "SwitchButton", {820, 140}, {0, -25}), "PanelSmall", palette::Field);
  toggle->gameObject()->GetComponent<Image>()->type = ImageType::Sliced;
  toggle->onClick.AddListener([popup] { popup->OnClickJoystick(); });
  SceneObject* preview = Child(toggle->gameObject(), "Preview", {780, 140});
  preview->AddComponent<SiblingRow>();
  popup->objLeft = SideMark(preview, "Wheel", WheelPicture, "name_option_wheel");
  popup->objRight = SideMark(
      preview, "Jump", [](SceneObject* p) { AddImage(p, "JumpButton"); }, "name_option_jump");
  AddTermLabel(section, "Hint", "name_option_controls_switch", 32, {800, 50}, {0, -122}, palette::TextDim);
}

void BuildAccount(SceneObject* panel, OptionPopup* popup) {
  SceneObject* section = Section(panel, "Account", -430, 100);
  AddImage(Child(section, "Icon", {72, 72}, {-kRowWidth / 2 + 70, 0}), "IconUser", palette::Accent);
  popup->textUserID = AddLabel(section, "TextUserID", "", 34, {640, 95}, {-20, 0});
  popup->textUserID->alignment = TextAnchor::MiddleLeft;
  AddIconButton(section, "CopyButton", "IconCopy", {kRowWidth / 2 - 70, 0}, 90)
      ->onClick.AddListener([popup] { popup->OnClickIDCopy(); });
}

// The player's own data: a copy of the account, and its deletion (in the
// danger colour, since it cannot be undone).
// The Google link's row is empty while the button is hidden (a linked
// account, a device without a platform sign-in): the row of the player's
// own data moves up into it then, so no gap is left.
class TakesItsRowWhenHidden : public Component {
 public:
  RectTransform* follower = nullptr;
  Vec2 whileShown, whileHidden;
  void OnEnable() override { Place(); }
  // Also when the whole popup closes: only the button's own state counts.
  void OnDisable() override { Place(); }

 private:
  void Place() {
    if (follower) follower->anchoredPosition = gameObject()->activeSelf() ? whileShown : whileHidden;
  }
};

constexpr float kGoogleRowY = -650;
constexpr float kDataRightsY = -760;

SceneObject* BuildDataRights(SceneObject* panel, OptionPopup* popup) {
  SceneObject* row = Child(panel, "DataRights", {kRowWidth, 100}, {0, kDataRightsY});
  Button* exportButton =
      IconTermButton(row, "ExportButton", {430, 100}, {-225, 0}, palette::PanelLight, "IconCopy", "name_option_export");
  exportButton->onClick.AddListener([popup] { popup->OnClickExport(); });
  Button* deleteButton =
      IconTermButton(row, "DeleteButton", {430, 100}, {225, 0}, palette::Danger, "IconClose", "name_option_delete");
  deleteButton->onClick.AddListener([popup] { popup->OnClickDeleteAccount(); });
  // A size smaller than the buttons above, so the longer captions (Russian,
  // Italian) stay on one line.
  for (Button* b : {exportButton, deleteButton})
    if (SceneObject* label = b->gameObject()->Find("Label")) label->GetComponent<Text>()->fontSize = 34;
  return row;
}

// A switch row: the icon and caption at the left, at the right a button whose
// label (the popup writes a term into it) names the state in force.
Text* SwitchRow(SceneObject* panel, const std::string& name, float y, const std::string& icon, const std::string& term,
                std::function<void()> onClick) {
  SceneObject* section = Section(panel, name, y, 90);
  AddImage(Child(section, "Icon", {72, 72}, {-kRowWidth / 2 + 70, 0}), icon, palette::Accent);
  Text* label = AddTermLabel(section, "Label", term, 38, {390, 90}, {-kRowWidth / 2 + 325, 0});
  label->alignment = TextAnchor::MiddleLeft;
  label->bold = true;
  Button* button = MakeButton(Child(section, "SwitchButton", {330, 76}, {kRowWidth / 2 - 185, 0}), "PanelSmall",
                              palette::Field);
  button->gameObject()->GetComponent<Image>()->type = ImageType::Sliced;
  button->onClick.AddListener(std::move(onClick));
  Text* state = AddLabel(button->gameObject(), "Text", "", 36, {310, 70}, {}, palette::Accent);
  state->bold = true;
  return state;
}

// The colour-blind switch moves on to the next mode; the reduced-motion
// switch turns the softer fever on and off.
void BuildSwitches(SceneObject* panel, OptionPopup* popup) {
  popup->textColorBlind = SwitchRow(panel, "ColorBlind", -225, "IconPalette", "name_option_colorblind",
                                    [popup] { popup->OnClickColorBlind(); });
  popup->textReducedMotion = SwitchRow(panel, "ReducedMotion", -325, "IconPause", "name_option_reduced_motion",
                                       [popup] { popup->OnClickReducedMotion(); });
}

// The inner panel about the control side: what the switch does, a picture
// of both layouts, and a button that closes the panel (as the back key does).
void BuildJoystickPanel(SceneObject* root, OptionPopup* popup) {
  SceneObject* inner = StretchedChild(root, "JoystickPopup");
  AddImage(inner, "", palette::Dim, true);
  const Vec2 size{860, 940};
  SceneObject* box = Child(inner, "Panel", size);
  AddImage(box, "PopupPanel", palette::PanelLight, true)->type = ImageType::Sliced;
  AddTermLabel(box, "Title", "name_option_controls_help_title", 48, {800, 90}, {0, 345})->bold = true;
  SceneObject* picture = Child(box, "Picture", {760, 200}, {0, 185});
  for (int side = 0; side < 2; ++side) {
    SceneObject* phone = Child(picture, side == 0 ? "Left" : "Right", {330, 190}, {side == 0 ? -190.0f : 190.0f, 0});
    AddImage(phone, "PanelOutline", palette::TextDim)->type = ImageType::Sliced;
    const float wheelX = side == 0 ? -85.0f : 85.0f;
    WheelPicture(Child(phone, "Wheel", {120, 120}, {wheelX, 0}));
    AddImage(Child(phone, "Jump", {100, 100}, {-wheelX, 0}), "JumpButton");
  }
  Text* body = AddTermLabel(box, "Body", "name_option_controls_help", 36, {800, 380}, {0, -105});
  body->alignment = TextAnchor::MiddleCenter;
  AddButton(box, "ButtonOk", {360, 120}, {0, -365}, palette::Accent, "name_ok")
      ->onClick.AddListener([popup] { popup->Close(); });
  inner->SetActive(false);
  popup->joystickPopup = inner;
}

std::unique_ptr<SceneObject> BuildOptionPopup() {
  auto root = ScreenRoot("OptionPopup");
  auto* popup = root->AddComponent<OptionPopup>();
  popup->backGroundType = eBackGroundType::DimBlur;
  popup->isBannerMode = true;
  popup->enableColor = palette::Accent;
  popup->disableColor = palette::TextDim;
  SceneObject* panel = PopupPanel(root.get(), kPanelSize, popup);
  CloseButton(panel, kPanelSize, popup);
  AddPopupTitle(panel, "IconSettings", "name_option_title", {0, kPanelSize.y / 2 - style::TitleInset});

  SceneObject* sound = Section(panel, "Sound", 600, 220);
  popup->bgmSlider = VolumeRow(sound, "Music", "IconMusic", "name_option_music", 52, &popup->textBgmValue);
  popup->effectSlider = VolumeRow(sound, "Effect", "IconSound", "name_option_effect", -52, &popup->textEffectValue);
  popup->bgmSlider->onValueChanged.AddListener([popup](float v) { popup->OnValueChagnedBGM(v); });
  popup->effectSlider->onValueChanged.AddListener([popup](float v) { popup->OnValueChagnedEffect(v); });

  BuildLanguages(panel, popup);
  BuildControls(panel, popup);
  BuildSwitches(panel, popup);
  BuildAccount(panel, popup);

  IconTermButton(panel, "SupportButton", {430, 100}, {-225, -540}, palette::PanelLight, "IconMail",
                 "name_option_support")
      ->onClick.AddListener([popup] { popup->OnClickMail(); });
  IconTermButton(panel, "MusicButton", {430, 100}, {225, -540}, palette::PanelLight, "IconMusic",
                 "name_option_music_credit")
      ->onClick.AddListener([popup] { popup->OnClickMusicLink(); });
  Button* google = IconTermButton(panel, "GoogleButton", {880, 100}, {0, kGoogleRowY}, palette::Bonus, "IconLink",
                                  "name_option_google");
  google->onClick.AddListener([popup] { popup->OnClickGoogleLink(); });
  popup->googleButton = google->gameObject();

  SceneObject* dataRights = BuildDataRights(panel, popup);
  auto* place = google->gameObject()->AddComponent<TakesItsRowWhenHidden>();
  place->follower = dataRights->GetComponent<RectTransform>();
  place->whileShown = {0, kDataRightsY};
  place->whileHidden = {0, kGoogleRowY};

  popup->textVersion = AddLabel(panel, "TextVersion", "", 34, {700, 50}, {0, -840}, palette::TextDim);

  BuildJoystickPanel(root.get(), popup);
  return root;
}

}  // namespace

void RegisterOptionTemplates() { Resources::RegisterTemplate("UI/OptionPopup", BuildOptionPopup); }

}  // namespace chroma::content
