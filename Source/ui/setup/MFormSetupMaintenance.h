// The "Maintenance" page of the camera setup window: the camera's network
// identity, its signed-in viewers, its software version and model, and the
// firmware update, which the camera runs while the page shows its progress
// and answers its questions (UpdateFlow decides what each code means).
//
// The update server field (hidden until Control+F3) holds an address that
// replaces the built-in one; Save stores it (UpdateServer).
//
// The page owns the notices it opens (children of the page): a progress
// notice (the checking and downloading ones with a Cancel button) and the
// restart notice. Each progress code replaces them; destroying the page
// destroys them. UI thread only.
#pragma once

#include <QPointer>

#include "link/KeyValue.h"
#include "controls/MInfoBox.h"
#include "setup/MFormBase.h"

class MButton;
class MEdit;


class MStatic;
class QLabel;

// Control ids.
inline constexpr int kIdMaintIp = 2354;
inline constexpr int kIdMaintMac = 2355;
inline constexpr int kIdMaintUsers = 2356;
inline constexpr int kIdMaintVersion = 2358;
inline constexpr int kIdMaintUpdate = 2359;
inline constexpr int kIdMaintProduct = 2360;
inline constexpr int kIdMaintServer = 2428;

class MFormSetupMaintenance : public MFormBase {
  Q_OBJECT
 public:
  MFormSetupMaintenance(QWidget* parent, SetupLink& link, int slot);
  ~MFormSetupMaintenance() override;

  // MAINTENANCE GET.
  void Load(int slot) override;
  // Stores the update server field as the update server address; nothing
  // goes to the camera. 0 (after an error box) when the settings could not
  // be written, else 1.
  int Save(int slot) override;

  // The open notices (nullptr when none), for the window and its tests.
  MInfoBox3* ProgressNotice() const { return progress_.data(); }
  MInfoBox* RestartNotice() const { return restart_.data(); }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void CreateControls();
  void OnGetReply(const char* var);
  void OnUpdatePressed();
  void OnProgress(int code);
  void OnFailure(int code);
  void OnNoticeCancel(int code);
  void Ask(int code, int messageId);
  void ShowServerField();
  void CloseProgress();
  void CloseRestart();

  MStatic* ip_ = nullptr;
  MStatic* mac_ = nullptr;
  MStatic* users_ = nullptr;
  MStatic* version_ = nullptr;
  MStatic* product_ = nullptr;
  MButton* update_ = nullptr;
  MEdit* server_ = nullptr;
  QLabel* maker_ = nullptr;
  QLabel* legal_ = nullptr;

  QPointer<MInfoBox3> progress_;
  QPointer<MInfoBox> restart_;
  // Counts the camera's codes: a question answered after a later code came
  // (the camera gave up waiting and said so) is stale and not sent.
  unsigned codes_ = 0;
  // Questions open on this page (nested when a code arrives while one is).
  int asking_ = 0;
  KeyValueList values_;  // the last GET reply, parsed
};
