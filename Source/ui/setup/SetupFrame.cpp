/*
 * Builds the parts the setup windows share: the close, Save and Cancel buttons, tab check boxes
 * whose off and on faces are drawn here as pixmaps, the painted background with its title, and a
 * lookup of these controls by id. Tabs are looked up through their group, and buttons among the
 * window's direct children.
 */
#include "setup/SetupFrame.h"

#include <QPainter>

#include "StringTable.h"
#include "controls/MButton.h"
#include "controls/MCheckBox.h"
#include "controls/Skin.h"
#include "setup/PageLook.h"

namespace setup_frame {

namespace {

constexpr QSize kButtonSize{72, 24};
constexpr QSize kCloseSize{19, 19};

QPixmap TabFace(int width, const QString& label, bool on) {
  QPixmap pm(width, kTabHeight);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The shape is 26 pixels tall in a 22-pixel pixmap, so its bottom rounded corners are cut off
  // and the tab's lower edge is square. The 0.5 offset centres the antialiased one-pixel pen on
  // whole pixels.
  const QRectF r(0.5, 0.5, width - 1, kTabHeight + 4);  // the bottom corners lie below the face
  p.setPen(setup_look::kFrame);
  // The selected face is filled with the frame green and has white text; the other is pale with
  // grey text.
  p.setBrush(on ? setup_look::kFrame : QColor(226, 234, 214));
  p.drawRoundedRect(r, 4, 4);
  p.setPen(on ? Qt::white : setup_look::kLabel);
  const QFont font = skin::ButtonFont(QSize(width - 6, kTabHeight), label);
  p.setFont(font);
  p.drawText(QRect(0, 0, width, kTabHeight), Qt::AlignCenter, label);
  return pm;
}

}  // namespace

Buttons CreateButtons(QWidget* window) {
  Buttons b;
  // In the 472-wide window the close button sits at x 447, and its 19 pixels end 6 short of the
  // right edge.
  b.close = MButton::Labelled(window, kIdClose, window->width() - 25, 5, kCloseSize, QStringLiteral("×"));
  b.save = MButton::Labelled(window, kIdSave, 168, 541, kButtonSize, QStringLiteral("Save"));
  b.cancel = MButton::Labelled(window, kIdCancel, 245, 541, kButtonSize, QString::fromUtf8(UiString(UiText::kCancel)));
  return b;
}

MCheckBox* CreateTab(QWidget* window, int id, int x, int width, const QString& label) {
  auto* tab = new MCheckBox(window, id, x, kTabY, TabFace(width, label, false), TabFace(width, label, true));
  // The id as decimal text becomes the object name, so a tab can be found by name.
  tab->setObjectName(QString::number(id));
  tab->setAccessibleName(label);
  return tab;
}

void PaintWindow(QPainter& p, const QSize& size, const QString& title) {
  p.drawPixmap(0, 0, skin::BoxBackground(size));
  p.setPen(Qt::white);
  p.setFont(skin::BoldFont());
  // The title box spans (5, 5) to (99, 19); TextDontClip lets a longer title run past it.
  p.drawText(QRect(QPoint(5, 5), QPoint(99, 19)), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, title);
}

QWidget* FindControl(const QWidget* window, const MCheckBoxGroup& tabs, int id) {
  for (const auto& box : tabs.Boxes()) {
    // Null entries are skipped, and tabs are searched before buttons, so a tab with the same id as
    // a button is returned first.
    if (box && box->id() == id) return box;
  }
  for (MButton* b : window->findChildren<MButton*>(Qt::FindDirectChildrenOnly)) {
    if (b->id() == id) return b;
  }
  return nullptr;
}

}  // namespace setup_frame
