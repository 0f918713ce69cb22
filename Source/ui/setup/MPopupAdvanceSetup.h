// The advanced setup dialog, a service dialog of plain Qt widgets opened
// with Control+F3 on the camera setup window's video page.
//
// Its upper half (viewer side) edits the frame-queue numbers of queue.ini
// in the program's data folder; saving them writes the file and ends the
// program (through the orderly end: the main loop ends, the window closes
// and the recordings are finished). Its lower half (camera side) reads the
// camera's ADVANCE section when the dialog opens and writes it on Save.
// Escape or the close box end it without sending or writing anything.
//
// The dialog registers its own window target for the slot's ADVANCE
// replies while it is open. UI thread.
#pragma once

#include <QDialog>
#include <functional>

#include "WindowMessage.h"
#include "setup/SetupLink.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class MPopupAdvanceSetup : public QDialog {
  Q_OBJECT
 public:
  enum : int {
    kMax = 1101,
    kHigh = 1104,
    kViewerSave = 1105,
    kLow = 1107,
    kFps = 1108,
    kHsync = 1112,
    kVsync = 1113,
    kCameraSave = 1114,
    kType = 1115,
    kProtocol = 1117,
    kId = 1118,
    kSpeed = 1119,
    kIoEnable = 1124,
    kSensorOff = 1125,
    kSensorLow = 1126,
    kSensorHigh = 1127,
  };

  // Sends the ADVANCE GET and reads queue.ini.
  MPopupAdvanceSetup(QWidget* parent, SetupLink& link, int slot);
  ~MPopupAdvanceSetup() override;

  // What ends the program after the viewer side was saved; by default the
  // main loop's end, queued so that it runs once this dialog has closed.
  void SetEndProgram(std::function<void()> end) { endProgram_ = std::move(end); }
  int slot() const { return slot_; }

  void done(int result) override;

 protected:
  bool event(QEvent* e) override;

 private:
  void CreateControls();
  void LoadQueueFile();
  void OnAdvanceReply(const char* var);
  void SaveViewerSide();
  void SaveCameraSide();
  // Dialog units to pixels with the dialog's font.
  QRect Du(int x, int y, int w, int h) const;

  SetupLink& link_;
  int slot_;
  QtWindowTarget target_;
  bool registered_ = false;
  std::function<void()> endProgram_;
  int baseX_ = 6, baseY_ = 13;
  QLineEdit* max_ = nullptr;
  QLineEdit* high_ = nullptr;
  QLineEdit* low_ = nullptr;
  QLineEdit* fps_ = nullptr;
  QComboBox* type_ = nullptr;
  QLineEdit* hsync_ = nullptr;
  QLineEdit* vsync_ = nullptr;
  QLineEdit* id_ = nullptr;
  QComboBox* protocol_ = nullptr;
  QLineEdit* speed_ = nullptr;
  QCheckBox* ioEnable_ = nullptr;
  QButtonGroup* sensor_ = nullptr;
};
