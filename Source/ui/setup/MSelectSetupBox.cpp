/*
 * Shows the modal choice between camera setup and viewer setup, and folds every other way of
 * closing it into the close id; a hook can answer in its place.
 */
#include "setup/MSelectSetupBox.h"

#include <QKeyEvent>

#include "StringTable.h"
#include "controls/MButton.h"

namespace {

constexpr QSize kChoiceSize{252, 150};
constexpr QSize kButtonSize{72, 24};
constexpr QSize kCloseSize{19, 19};

// Converts an exclusive right and bottom edge into QRect's inclusive corner: Box(50, 50, 237, 150)
// gives a 187 × 100 rectangle.
QRect Box(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }

SetupChoiceHook& Hook() {
  static SetupChoiceHook hook;
  return hook;
}

}  // namespace

MSelectSetupBox::MSelectSetupBox()
    : MBoxBase(StringText(20091), StringText(20092), kIconQuestion, Box(10, 5, kChoiceSize.width() - 5, 25),
               Box(50, 50, 237, 150)) {
  setFixedSize(kChoiceSize);
  AddButton(kIdInfoClose, width() - 24, 5, kCloseSize, QStringLiteral("×"));
  AddButton(kIdSetupCamera, 40, 100, kButtonSize, QStringLiteral("Camera"));
  AddButton(kIdSetupViewer, 140, 100, kButtonSize, QStringLiteral("Viewer"));
}

void MSelectSetupBox::keyPressEvent(QKeyEvent* e) {
  // Escape is the close button; Enter chooses nothing by itself.
  if (e->key() == Qt::Key_Escape) {
    done(kIdInfoClose);
    return;
  }
  // The base handler is not called for other keys, so Enter does not press any button.
  e->ignore();
}

int ChooseSetup(QWidget* parent) {
  if (Hook()) return Hook()();
  MSelectSetupBox box;
  const int chosen = box.DoModal(parent);
  // Any result other than Camera or Viewer, including 0, is reported as the close button.
  return chosen == kIdSetupCamera || chosen == kIdSetupViewer ? chosen : kIdInfoClose;
}

SetupChoiceHook SetSetupChoiceHook(SetupChoiceHook hook) {
  SetupChoiceHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}
