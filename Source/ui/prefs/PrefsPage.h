// A page of the viewer setup window: a child of the window at (16, 58),
// 440 x 472, in the setup pages' look (PageLook), loaded from the settings
// store when it is shown and saved when the user presses Save while it is
// current. UI thread; created and destroyed with the window.
#pragma once

#include <QObject>
#include <QWidget>
#include <functional>

#include "base/MRegistry.h"
#include "setup/PageLook.h"

// What the pages may use of the program around the window.
struct PrefsContext {
  SettingsKey viewer;      // the current pane's settings key
  int group = 2;           // the pane's signed-in group; 2 when it is not signed in
  int paneCount = 4;       // panes on the main form now (4, 9 or 16)
  QObject* form = nullptr;  // the main form: 1186 (the camera list changed) goes there
  QObject* pane = nullptr;  // the current pane's session: 1185 (reservations changed) goes there
  bool keepAspect = false;  // pictures keep their proportions now
  std::function<void(bool)> setKeepAspect;  // the form's switch for it
};

class PrefsPage : public QWidget {
  Q_OBJECT
 public:
  explicit PrefsPage(QWidget* parent);
  // Fills the page from the store (every time the page is shown).
  virtual void Load() = 0;
  // Checks and writes the page (one settings batch). 0 keeps the window
  // open (a box has said why), non-zero lets it close.
  virtual int Save() = 0;

 protected:
  PageLook& look() { return look_; }
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  PageLook look_;
};
