// The "CameraList" page of the viewer setup window: the stored camera list
// (address book of cameras) the main form's camera combo offers, and its
// switch. The working rows and the selection are CameraListFields'; the
// list control shows their names, five read-only fields the selected
// entry (never its password).
//
// Load reads the store; Add and Modify run the entry editor, Delete asks
// first, Up and Down move the selected entry; nothing is written until
// Save, which writes the whole list in one rewrite of the settings file and
// tells the main form (1186), whose combo follows at once. UI thread.
#pragma once

#include <QPointer>
#include <QRect>
#include <array>

#include "prefs/CameraListFields.h"
#include "prefs/PrefsPage.h"

class MButton;
class MCheckBox;
class MEdit;
class MListViewCtrl;

// The page's layout (page coordinates).
namespace camera_list_layout {
inline constexpr QPoint kHeadingAt{30, 30};
inline const QRect kEnableRect{QPoint(36, 50), QPoint(152, 65)};
inline const QRect kListRect{QPoint(36, 70), QPoint(185, 199)};
inline constexpr int kLabelX = 200;
inline constexpr int kDetailX = 285;
inline constexpr int kDetailWidth = 135;
inline constexpr int kDetailTop = 75;
inline constexpr int kDetailStep = 25;
inline constexpr int kRowHeight = 16;
inline constexpr int kButtonY = 210;
inline constexpr QSize kButtonSize{64, 24};
}  // namespace camera_list_layout

class MFormSetupCameraList : public PrefsPage {
  Q_OBJECT
 public:
  enum : int {
    kEnable = 2602,
    kList = 2603,
    kUp = 2604,
    kDown = 2605,
    kAdd = 2342,
    kModify = 2343,
    kDelete = 2344,
    kDetailName = 2608,  // 2608 to 2612: name, address, port, ID, Motion JPEG
    kDetailCount = 5,
  };

  MFormSetupCameraList(QWidget* parent, const PrefsContext& context);

  void Load() override;
  // Writes the list and tells the main form. Always 1: a store that cannot
  // be written is logged, as every settings failure is.
  int Save() override;

  // What a press of the control |id| does (tests answer the popup and the
  // boxes through their hooks).
  void Command(int id);
  const CameraListFields& fields() const { return fields_; }

 private:
  void Add();
  void Modify();
  void Delete();
  void Move(bool up);
  void ShowAllRows();
  // Puts the fields' selection on the list control (scrolled into view)
  // and refreshes the details.
  void ShowSelection();
  void ShowDetails();
  void OnListSelection();

  QPointer<QObject> form_;
  CameraListFields fields_;
  MCheckBox* enable_ = nullptr;
  MListViewCtrl* list_ = nullptr;
  std::array<MEdit*, kDetailCount> details_{};
};
