// The frame the setup windows share (the camera's and the viewer's): the
// skinned background with the window's title, the close, Save and Cancel
// buttons at their places, and the tab buttons at y 34.
#pragma once

#include <QSize>
#include <QString>

class MButton;
class MCheckBox;
class MCheckBoxGroup;
class QPainter;
class QWidget;

namespace setup_frame {

inline constexpr QSize kWindowSize{472, 587};
inline constexpr int kIdSave = 2316;
inline constexpr int kIdCancel = 2317;
inline constexpr int kIdClose = 2100;
inline constexpr int kTitleBand = 25;  // the strip that drags the window
inline constexpr int kTabY = 34;
inline constexpr int kTabHeight = 22;

struct Buttons {
  MButton* close = nullptr;
  MButton* save = nullptr;
  MButton* cancel = nullptr;
};

// Creates the close (width - 25, 5), Save (168, 541) and Cancel (245, 541)
// buttons of |window|.
Buttons CreateButtons(QWidget* window);

// A tab of |width| at (|x|, 34): a check box whose two faces show |label|,
// named by its id.
MCheckBox* CreateTab(QWidget* window, int id, int x, int width, const QString& label);

// The tab of |tabs| or the window's own button (close, Save, Cancel) with
// |id|; null for none.
QWidget* FindControl(const QWidget* window, const MCheckBoxGroup& tabs, int id);

// The window's background and its title in white at (5, 5).
void PaintWindow(QPainter& p, const QSize& size, const QString& title);

}  // namespace setup_frame
