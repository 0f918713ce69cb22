/*
 * Keeps a list of headings, labels and frames and paints them over a page background. Every Add
 * and Clear asks the page widget to repaint. Paint draws the background and the outer frame first,
 * then the items in the order they were added, so later items lie over earlier ones.
 */
#include "setup/PageLook.h"

#include <QPainter>
#include <QWidget>

#include "controls/Skin.h"

void PageLook::AddHeading(const QString& text, QPoint at) {
  // A heading gets a 400 x 16 box, and TextDontClip lets a longer text run past it.
  painted_.push_back({Painted::Kind::Heading, text, QRect(at, QSize(400, 16))});
  page_->update();
}

void PageLook::AddLabel(const QString& text, QPoint at) {
  painted_.push_back({Painted::Kind::Label, text, QRect(at, QSize(200, 16))});
  page_->update();
}

void PageLook::AddFrame(const QRect& rect) {
  painted_.push_back({Painted::Kind::Frame, QString(), rect});
  page_->update();
}

void PageLook::Clear() {
  painted_.clear();
  page_->update();
}

void PageLook::Paint(QPainter& p, const QRect& rect) const {
  p.fillRect(rect, setup_look::kBackground);
  p.setPen(setup_look::kFrame);
  // Shrinking the rect by one pixel keeps the one-pixel outline inside it: for 440 x 472 the
  // outline runs over x 0 to 439 and y 0 to 471.
  p.drawRect(rect.adjusted(0, 0, -1, -1));
  for (const Painted& item : painted_) {
    switch (item.kind) {
      case Painted::Kind::Frame:
        p.setPen(setup_look::kFrame);
        p.drawRect(item.rect.adjusted(0, 0, -1, -1));
        break;
      case Painted::Kind::Heading:
        p.setPen(setup_look::kHeading);
        // The pen and font are set again for each item because the painter keeps them from the
        // item before.
        p.setFont(skin::BoldFont());
        p.drawText(item.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, item.text);
        break;
      case Painted::Kind::Label:
        p.setPen(setup_look::kLabel);
        p.setFont(skin::PlainFont());
        p.drawText(item.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, item.text);
        break;
    }
  }
}
