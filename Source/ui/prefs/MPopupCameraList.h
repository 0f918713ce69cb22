// The camera list's entry editor, modal over the viewer setup window: one
// camera's name, address, port, account and password, and whether it is
// asked for Motion JPEG. 266 x 257, titled "add" or "change" by its mode,
// with a title band that drags it.
//
// Save checks the typed entry (CheckCameraEntry); the first failure shows
// its box, focuses its field and keeps the popup open. On success the
// password is scrambled into the entry and the popup ends with 2316; Cancel
// and Escape end it with 2317 and change nothing. The page reads Entry()
// afterwards. The password is in clear only in its hidden edit, while the
// popup lives. UI thread.
#pragma once

#include <QRect>
#include <functional>
#include <vector>

#include "controls/MDialog.h"
#include "prefs/CameraListFields.h"

class MCheckBox;
class MEdit;

class MPopupCameraList : public MDialog {
  Q_OBJECT
 public:
  enum : int {
    kName = 2606,
    kUrl = 2204,
    kPort = 2205,
    kId = 2201,
    kPassword = 2202,
    kMjpeg = 2210,
    kSave = 2316,
    kCancel = 2317,
  };
  enum class Mode { kAdd, kModify };
  inline static constexpr QSize kSize{266, 257};

  // |entry| fills the fields (its stored password shown decoded, hidden);
  // an empty entry for an add.
  MPopupCameraList(QWidget* parent, Mode mode, const CameraEntry& entry = {});

  // The entry as saved (valid once the popup ended with 2316).
  const CameraEntry& Entry() const { return entry_; }
  // What a press of |id| does: Save checks first, Cancel ends the popup.
  void Command(int id);

  QString Title() const { return title_; }
  // The painted labels and the frames around the edits, for layout checks.
  struct PaintedLabel {
    QString text;
    QRect rect;
  };
  const std::vector<PaintedLabel>& Labels() const { return labels_; }
  const std::vector<QRect>& Frames() const { return frames_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void reject() override;

 private:
  MEdit* AddField(int id, const QString& label, const QRect& rect, int maxLength);
  TypedCamera Typed() const;
  void Save();

  QString title_;
  QRect titleRect_;
  QFont titleFont_;
  MEdit* name_ = nullptr;
  MEdit* url_ = nullptr;
  MEdit* port_ = nullptr;
  MEdit* id_ = nullptr;
  MEdit* password_ = nullptr;
  MCheckBox* mjpeg_ = nullptr;
  CameraEntry entry_;
  std::vector<PaintedLabel> labels_;
  std::vector<QRect> frames_;
};

// Runs |popup| modally and returns the id it ended with. A test may answer
// instead (fill the fields, press buttons through Command, return result()).
int RunCameraListPopup(MPopupCameraList& popup);
using CameraListPopupHook = std::function<int(MPopupCameraList&)>;
CameraListPopupHook SetCameraListPopupHook(CameraListPopupHook hook);
