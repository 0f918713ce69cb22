// The choice between the camera's setup and the viewer's own, offered to an
// administrator: "Camera" (2325), "Viewer" (2326) or the close button (2100).
#pragma once

#include <functional>

#include "controls/MInfoBox.h"

inline constexpr int kIdSetupCamera = 2325;
inline constexpr int kIdSetupViewer = 2326;

class MSelectSetupBox : public MBoxBase {
  Q_OBJECT
 public:
  MSelectSetupBox();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

// Runs the box modally over |parent|; returns 2325, 2326 or 2100 (a test may
// answer instead, see SetSetupChoiceHook).
int ChooseSetup(QWidget* parent);
using SetupChoiceHook = std::function<int()>;
SetupChoiceHook SetSetupChoiceHook(SetupChoiceHook hook);
