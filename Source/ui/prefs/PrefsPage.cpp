/*
 * Places each viewer setup page at one fixed spot and size, paints it through PageLook, and lets a
 * background click take the focus.
 */
#include "prefs/PrefsPage.h"

#include <QMouseEvent>
#include <QPainter>

PrefsPage::PrefsPage(QWidget* parent) : QWidget(parent), look_(this) {
  setGeometry(QRect(kPagePlace, kPageSize));
  // With ClickFocus, the page takes focus only when clicked, so a click on the background pulls
  // focus out of an edit.
  setFocusPolicy(Qt::ClickFocus);
}

void PrefsPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  look_.Paint(p, rect());
}

void PrefsPage::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);  // a click on the background takes the focus
  QWidget::mousePressEvent(e);
}
