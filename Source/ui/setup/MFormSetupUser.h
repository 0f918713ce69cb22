// The "User" page of the camera setup window: the camera's accounts (PASSWD
// section) and its limit of simultaneous viewers (USER section). The field
// logic is UserFields'.
//
// Load asks USER; its answer fills the limit and asks PASSWD, whose answer
// fills the list. Add, Delete and Modify (the administrator's ID and
// password) go to the camera at once; the list changes when the camera
// acknowledges them, and a refusal reads the list again. Save writes the
// limit. UI thread.
#pragma once

#include <QRect>
#include <vector>

#include "setup/MFormBase.h"
#include "setup/UserFields.h"

class MButton;
class MEdit;
class MListViewCtrl;

// The page's layout (page coordinates).
namespace user_layout {
inline const QRect kListRect{30, 50, 300, 150};
inline constexpr int kIdColumnWidth = 220;
inline constexpr int kGroupColumnWidth = 80;
inline constexpr QPoint kAddAt{350, 70};
inline constexpr QPoint kDeleteAt{350, 100};  // Modify takes the same place
inline constexpr QSize kButtonSize{72, 24};
inline constexpr QPoint kHeadingAt{30, 30};
inline constexpr QPoint kLimitLabelAt{70, 220};
inline const QRect kLimitRect{360, 219, 30, 18};
}  // namespace user_layout

class MFormSetupUser : public MFormBase {
  Q_OBJECT
 public:
  enum : int {
    kList = 2341,
    kAdd = 2342,
    kModify = 2343,
    kDelete = 2344,
    kLimit = 2346,
  };

  MFormSetupUser(QWidget* parent, SetupLink& link, int slot);

  // Sends USER GET.
  void Load(int slot) override;
  // Sends USER SET with the limit. 0 when the request did not go out (a box
  // said why), 1 otherwise (also when there was nothing to write).
  int Save(int slot) override;

  const UserFields& fields() const { return fields_; }
  // The button commands (public for tests, which answer the popups and the
  // question boxes through their hooks).
  void Command(int id);

  struct PaintedText {
    QString text;
    QPoint at;
    bool heading;
  };
  const std::vector<PaintedText>& PaintedTexts() const { return texts_; }

 private:
  void OnUserReply(const char* var);
  void OnPasswdReply(const char* var);
  void OnAcknowledged(UserFields::Change::Kind kind);
  void OnRefused(std::uintptr_t section, std::intptr_t change);
  void OnSelection();
  void AddAccount();
  void ModifyAdministrator();
  void DeleteAccount();
  bool SendChange(const char* method, const std::string& var, UserFields::Change change);
  void ReloadList();
  void ShowList();

  UserFields fields_;
  MListViewCtrl* list_ = nullptr;
  MButton* add_ = nullptr;
  MButton* delete_ = nullptr;
  MButton* modify_ = nullptr;
  MEdit* limit_ = nullptr;
  std::vector<PaintedText> texts_;
};
