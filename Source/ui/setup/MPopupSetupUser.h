// The user page's two popups, modal over the setup window: adding a user or
// power user (MPopupAddUser) and changing the administrator's ID and
// password (MPopupModifyUser). Both are 286 x 237, with a title band that
// drags them, an ID edit, the group choice, a password and its
// confirmation. Save checks the typed text (UserFields::CheckAccount, then
// the characters the camera's format cannot carry); the first failure shows
// its box and keeps the popup open. The popups send nothing: the page reads
// their fields once they end with Save.
//
// The passwords stay in the edits (hidden characters) until the popup is
// destroyed. UI thread.
#pragma once

#include "controls/MDialog.h"
#include <QPoint>
#include <QRect>
#include <functional>
#include <vector>

#include "controls/MCheckBox.h"

class MButton;
class MEdit;

class MPopupUserBase : public MDialog {
  Q_OBJECT
 public:
  enum : int {
    kIdEdit = 2201,
    kPasswordEdit = 2202,
    kConfirmEdit = 2386,
    kCancel = 2317,
    kClose = 2100,
  };
  inline static constexpr QSize kSize{286, 237};

  QString Id() const;
  QString Password() const;
  int Group() const { return group_; }
  // What a press of the button |id| does (Save checks first; Cancel and the
  // close button end the popup with their id).
  void Command(int id);

  // The painted labels and frames, for the layout checks.
  struct PaintedLabel {
    QString text;
    QRect rect;
  };
  const std::vector<PaintedLabel>& Labels() const { return labels_; }
  QRect TitleRect() const { return titleRect_; }
  QFont TitleFont() const { return titleFont_; }
  QString Title() const { return title_; }

 protected:
  // |saveId| ends the popup when the checks pass; |saveAt| is where its
  // button goes, |cancelAt| the Cancel button.
  MPopupUserBase(QWidget* parent, const QString& title, int saveId, QPoint saveAt, QPoint cancelAt);
  // A choice of group (a radio-style check box) and its label.
  MCheckBox* AddGroupChoice(int id, const QString& label, const QRect& rect, int group);
  void AddGroupLabel(int y);
  void SelectGroup(int id);

  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void reject() override;

  MEdit* id_ = nullptr;
  MEdit* password_ = nullptr;
  MEdit* confirm_ = nullptr;

 private:
  void AddLabel(const QString& text, int y);
  MEdit* AddEdit(int id, int y, bool hidden);
  bool Checked();

  QString title_;
  QRect titleRect_;
  QFont titleFont_;
  int saveId_;
  int group_ = 2;
  MCheckBoxGroup groups_;
  std::vector<std::pair<int, int>> choiceGroups_;  // control id, group number
  std::vector<PaintedLabel> labels_;
  std::vector<QRect> frames_;
};

// Adds a user (group 2, chosen at start) or power user (group 1). Ends with
// 2342 when saved.
class MPopupAddUser : public MPopupUserBase {
  Q_OBJECT
 public:
  enum : int { kSave = 2342, kUser = 2383, kPowerUser = 2384 };
  explicit MPopupAddUser(QWidget* parent);
};

// Changes the administrator (group 0): the ID edit starts with |currentId|.
// Ends with 2316 when saved.
class MPopupModifyUser : public MPopupUserBase {
  Q_OBJECT
 public:
  enum : int { kSave = 2316, kAdministrator = 2385 };
  MPopupModifyUser(QWidget* parent, const QString& currentId);
};

// Runs |popup| modally and returns the id it ended with. A test may answer
// instead (fill the fields, press buttons through Command, return result()).
int RunUserPopup(MPopupUserBase& popup);
using UserPopupHook = std::function<int(MPopupUserBase&)>;
UserPopupHook SetUserPopupHook(UserPopupHook hook);
