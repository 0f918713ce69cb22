// The program's skinned dialogs share this base: frameless (the skin draws
// the title band), dragged by the top band, and centred over the window they
// belong to, inside the screen's work area, each time they are shown.
#pragma once

#include <QDialog>
#include <QPoint>

class MDialog : public QDialog {
  Q_OBJECT
 public:
  // |band|: the height of the top strip that drags the dialog.
  explicit MDialog(QWidget* parent = nullptr, int band = 25);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  // Centres the dialog over its parent's window (the screen when it has
  // none, or that window is hidden or minimised), inside the work area.
  void PlaceOverParent();

 private:
  int band_;
  QPoint dragOffset_;
  bool dragging_ = false;
};
