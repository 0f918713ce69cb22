/*
 * Centres each dialog over its parent's window every time it is shown and keeps it inside the
 * screen's work area. A left press in the top band starts a drag that moves the dialog with the
 * cursor, keeping the press offset.
 */
#include "controls/MDialog.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

MDialog::MDialog(QWidget* parent, int band) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), band_(band) {}

void MDialog::showEvent(QShowEvent* e) {
  PlaceOverParent();
  QDialog::showEvent(e);
}

void MDialog::PlaceOverParent() {
  QWidget* parent = parentWidget();
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  QRect over = area;
  if (parent && parent->isVisible() && !parent->window()->isMinimized()) over = parent->window()->frameGeometry();
  QRect box(QPoint(0, 0), size());
  box.moveCenter(over.center());
  // Kept inside the work area.
  if (box.right() > area.right()) box.moveRight(area.right());
  if (box.bottom() > area.bottom()) box.moveBottom(area.bottom());
  // Left and top are clamped last, so a box larger than the area ends up at the area's top-left
  // corner.
  if (box.left() < area.left()) box.moveLeft(area.left());
  if (box.top() < area.top()) box.moveTop(area.top());
  move(box.topLeft());
}

void MDialog::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && e->position().y() < band_) {
    dragging_ = true;
    dragOffset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
  }
}

void MDialog::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_ && (e->buttons() & Qt::LeftButton)) {
    move(e->globalPosition().toPoint() - dragOffset_);
  } else {
    // A move without the left button held ends the drag.
    dragging_ = false;
  }
}
