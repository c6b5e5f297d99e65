// Templates of the leaderboard and the display-name popup.
//
//   screen             backdrop  back key  banner          sounds
//   LeaderBoardPopup   DimBlur   closes    always (code)   PopupOn / PopupClose
//   DisplayNamePopup   Dim       ignored   -               PopupOn / PopupClose
//
// The name popup has no close button and ignores the back key: only an
// accepted name closes it.
#include "game/content/ui/LeaderboardContent.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "game/backend/ServerManager.h"
#include "game/content/Content.h"
#include "game/content/ui/Widgets.h"
#include "game/data/DataManager.h"
#include "game/framework/BaseUI.h"
#include "game/platform/GridView.h"
#include "game/platform/Log.h"
#include "game/platform/Routine.h"
#include "game/screens/DisplayNamePopup.h"
#include "game/screens/LeaderBoardCell.h"
#include "game/screens/LeaderBoardPopup.h"

namespace chroma::content {

namespace {

using namespace ui;

constexpr Vec2 kCellSize{860, 128};
constexpr float kCellGap = 12;

// Row backgrounds (rank 1 takes the odd colour) and rank colours.
constexpr Color kOddRow = palette::PanelLight;
constexpr Color kEvenRow = palette::PanelAlternate;
constexpr Color kRankerRank = palette::Warm;
constexpr Color kUserRank = palette::Text;

// The parts of a leaderboard line shared by the rows and the player's own
// line: rank, flag, name and score from left to right.
struct LineLabels {
  Text* rank;
  Image* flag;
  Text* name;
  Text* score;
};

LineLabels BuildLine(SceneObject* line, float width) {
  const float left = -width / 2;
  Text* rank = AddLabel(line, "TextRank", "", 50, {120, 100}, {left + 90, 0});
  rank->bold = true;
  Image* flag = AddImage(Child(line, "Flag", {72, 48}, {left + 205, 0}), "");
  flag->preserveAspect = true;
  // One line from the flag to the score.
  const float nameLeft = left + 255, nameRight = width / 2 - 330;
  Text* name = AddLabel(line, "TextID", "", 40, {nameRight - nameLeft, 100}, {(nameLeft + nameRight) / 2, 0});
  name->alignment = TextAnchor::MiddleLeft;
  // Room at the right end for the watch buttons of a row.
  Text* score = AddLabel(line, "TextScore", "", 46, {160, 100}, {width / 2 - 235, 0});
  score->alignment = TextAnchor::MiddleRight;
  score->bold = true;
  return {rank, flag, name, score};
}

std::unique_ptr<SceneObject> BuildLeaderBoardCell() {
  auto root = Node(LeaderBoardPopup::CELL_TEMPLATE, kCellSize);
  auto* cell = root->AddComponent<LeaderBoardCell>();
  cell->oddnumbersColor = kOddRow;
  cell->evenNumbersColor = kEvenRow;
  cell->rankerColor = kRankerRank;
  cell->userColor = kUserRank;

  Image* bg = AddImage(root.get(), "PanelSmall", kOddRow);
  bg->type = ImageType::Sliced;
  cell->imageBG = bg;

  SceneObject* ranker = Child(root.get(), "Ranker", {96, 96}, {-kCellSize.x / 2 + 90, 4});
  AddImage(ranker, "IconCrown", palette::WithAlpha(palette::Warm, 0.35f));
  cell->objRanker = ranker;

  LineLabels labels = BuildLine(root.get(), kCellSize.x);
  cell->textRank = labels.rank;
  cell->imageCountry = labels.flag;
  cell->textID = labels.name;
  cell->textScore = labels.score;

  // The player's own row: an outline and a worded tag, so it reads without
  // telling colours apart.
  SceneObject* player = StretchedChild(root.get(), "Player");
  AddImage(player, "PanelOutline", palette::Accent)->type = ImageType::Sliced;
  // The tag sits on the row's upper edge, clear of the name's line.
  SceneObject* tag = Child(player, "Tag", {104, 40}, {-kCellSize.x / 2 + 90, kCellSize.y / 2 - 4});
  AddImage(tag, "PanelSmall", palette::Accent)->type = ImageType::Sliced;
  AddTermLabel(tag, "Text", "name_leaderboard_you", 26, {100, 40}, {}, palette::PanelDeep)->bold = true;
  cell->objPlayer = player;
  player->SetActive(false);

  // The entry's kept best run, watched at speed 1 or 4.
  SceneObject* watch = Child(root.get(), "Watch", {140, 100}, {kCellSize.x / 2 - 75, 0});
  cell->buttonWatch = AddIconButton(watch, "ButtonWatch", "IconPlay", {-35, 0}, 64);
  cell->buttonWatchFast = AddCaptionButton(watch, "ButtonWatchFast", {64, 64}, {35, 0}, palette::Accent, "4x", 30);
  cell->objWatch = watch;
  watch->SetActive(false);
  return root;
}

std::unique_ptr<SceneObject> BuildLeaderBoardPopup() {
  auto root = ScreenRoot("LeaderBoardPopup");
  auto* popup = root->AddComponent<LeaderBoardPopup>();
  popup->backGroundType = eBackGroundType::DimBlur;

  // The panel fills the screen above the banner, with margins.
  SceneObject* panel = StretchedChild(root.get(), "BackGround");
  panel->GetComponent<RectTransform>()->Stretch(60, 50, 60, 110);
  Image* panelImage = AddImage(panel, "PopupPanel", palette::Panel, true);
  panelImage->type = ImageType::Sliced;
  popup->backGround = panel;

  auto topAnchored = [](SceneObject* o, float fromTop) {
    auto* rt = o->GetComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {0.5f, 1.0f};
    rt->anchoredPosition.y = -fromTop;
  };

  AddPopupTitle(panel, "IconTrophy", "name_leaderboard", {});
  topAnchored(panel->Find("Title"), style::TitleInset);

  Button* close = AddIconButton(panel, "ButtonClose", "IconClose", {0, 0});
  {
    auto* rt = close->GetComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {1.0f, 1.0f};
    rt->anchoredPosition = {-80, -80};
  }
  popup->ButtonClose = close;

  // The player's own line.
  SceneObject* mine = Child(panel, "MyRank", {kCellSize.x, 140});
  topAnchored(mine, 250);
  AddImage(mine, "PanelSmall", palette::PanelDeep)->type = ImageType::Sliced;
  AddImage(StretchedChild(mine, "Outline"), "PanelOutline", palette::Accent)->type = ImageType::Sliced;
  LineLabels labels = BuildLine(mine, kCellSize.x);
  labels.rank->color = palette::Accent;
  popup->textUserRank = labels.rank;
  popup->imageCountry = labels.flag;
  popup->textUserID = labels.name;
  popup->textUserScore = labels.score;

  // The grid below it, with a touch surface for dragging.
  SceneObject* gridObject = StretchedChild(panel, "ScrollView");
  gridObject->GetComponent<RectTransform>()->Stretch(40, 40, 40, 350);
  AddImage(gridObject, "", Color::Clear(), true);
  StretchedChild(gridObject, "Content");
  auto* grid = gridObject->AddComponent<GridView>();
  grid->columns = 1;
  grid->cellSize = kCellSize;
  grid->spacing = {0, kCellGap};
  grid->topMargin = 6;
  grid->AddTemplate(LeaderBoardPopup::CELL_TEMPLATE,
                    std::make_shared<Template>(LeaderBoardPopup::CELL_TEMPLATE, BuildLeaderBoardCell));
  popup->scrollView = grid;

  // In place of the rows while no one has a score.
  SceneObject* empty = Child(panel, "Empty", {760, 220});
  topAnchored(empty, 520);
  AddImage(Child(empty, "Icon", {96, 96}, {0, 50}), "IconTrophy", palette::WithAlpha(palette::TextDim, 0.6f));
  AddTermLabel(empty, "Text", "name_leaderboard_empty", 42, {760, 110}, {0, -50}, palette::TextDim);
  empty->SetActive(false);
  popup->objEmpty = empty;
  return root;
}

std::unique_ptr<SceneObject> BuildDisplayNamePopup() {
  auto root = ScreenRoot("DisplayNamePopup");
  auto* popup = root->AddComponent<DisplayNamePopup>();
  popup->backGroundType = eBackGroundType::Dim;
  popup->isEscpaeClose = false;

  const Vec2 size{900, 780};
  SceneObject* panel = PopupPanel(root.get(), size, popup);

  AddImage(Child(panel, "Icon", {120, 120}, {0, 280}), "IconUser", palette::Accent);
  AddTermLabel(panel, "Title", "name_nickname_title", 62, {800, 100}, {0, 170})->bold = true;
  AddTermLabel(panel, "Body", "name_nickname_body", 40, {800, 130}, {0, 50}, palette::TextDim);

  SceneObject* fieldObject = Child(panel, "InputField", {720, 130}, {0, -110});
  Image* fieldBack = AddImage(fieldObject, "PanelSmall", palette::Field, true);
  fieldBack->type = ImageType::Sliced;
  auto* field = fieldObject->AddComponent<InputField>();
  field->targetGraphic = fieldBack;
  // Room for a few characters more than a name may have, so that an overlong
  // name reaches the check and is refused with a message, not cut short.
  field->characterLimit = 2 * DisplayNamePopup::MAX_LENGTH;
  field->textComponent = AddLabel(fieldObject, "Text", "", 52, {660, 110});
  field->placeholder = AddTermLabel(fieldObject, "Placeholder", "name_nickname_hint", 48, {660, 110}, {}, palette::TextDim);
  popup->inputField = field;

  Button* ok = AddButton(panel, "ButtonOk", {380, 130}, {0, -285}, palette::Accent, "name_ok");
  ok->onClick.AddListener([popup] { popup->OnClikDisplayName(); });
  return root;
}

// The hooks run from backend replies and the profile load; a failure to make
// the screen (no main canvas) is logged and the game goes on.
void OpenScreen(const char* what, const std::function<void()>& open) {
  try {
    open();
  } catch (const std::exception& e) {
    Debug::LogError(std::string("cannot open the ") + what + ": " + e.what());
  }
}

// Holds the screens' side of the hooks in the scene: points the scene's
// ServerManager at the two screens when it wakes (a scene without one, such
// as a test lobby, is left alone), and opens the name popup for the profile.
class LeaderboardHooks : public Component {
 public:
  void Awake() override { Wire(); }
  void Start() override { Wire(); }

  // The profile asks for a name at the end of sign-in, once the busy
  // indicator has closed, so the popup goes on top of a settled stack.
  void OpenDisplayNamePopup() {
    OpenScreen("display-name popup", [] { DisplayNamePopup::Instance()->Open(); });
  }

 private:
  void Wire() {
    if (wired_ || !ServerManager::HasLiveInstance()) return;
    wired_ = true;
    ServerManager* server = ServerManager::Instance();
    server->openLeaderBoard = [] { OpenScreen("leaderboard", [] { LeaderBoardPopup::Instance()->Open(); }); };
    server->closeDisplayName = [] {
      if (BaseUI<DisplayNamePopup>::HasInstance()) DisplayNamePopup::Instance()->Close();
    };
  }
  bool wired_ = false;
};

}  // namespace

void RegisterLeaderboardTemplates() {
  Resources::RegisterTemplate("UI/LeaderBoardPopup", BuildLeaderBoardPopup);
  Resources::RegisterTemplate("UI/DisplayNamePopup", BuildDisplayNamePopup);
}

void WireLeaderboardHooks() {
  // The scene's objects wake once it is built: the backend front's hooks are
  // set from there.
  Handle<LeaderboardHooks> hooks(SceneObject::Create("LeaderboardHooks")->AddComponent<LeaderboardHooks>());
  DataManager::Instance()->openDisplayNamePopup = [hooks] {
    if (LeaderboardHooks* live = hooks.get(); live && live->isActiveAndEnabled())
      live->OpenDisplayNamePopup();
    else
      OpenScreen("display-name popup", [] { DisplayNamePopup::Instance()->Open(); });
  };
}

}  // namespace chroma::content
