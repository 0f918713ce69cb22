// The look the pages of the setup windows share: a light background with a
// green frame, bold green headings, dark grey labels and green frames around
// fields, painted in the order added. 440 x 472 at (16, 58) of its window.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

class QPainter;
class QWidget;

inline constexpr QSize kPageSize{440, 472};
inline constexpr QPoint kPagePlace{16, 58};

namespace setup_look {
inline const QColor kFrame(0x56, 0x8C, 0x00);
inline const QColor kHeading(0x00, 0x73, 0x00);
inline const QColor kLabel(0x31, 0x31, 0x31);
inline const QColor kBackground(244, 244, 240);
}  // namespace setup_look

class PageLook {
 public:
  // |page| is repainted when something is added.
  explicit PageLook(QWidget* page) : page_(page) {}
  void AddHeading(const QString& text, QPoint at);
  void AddLabel(const QString& text, QPoint at);
  void AddFrame(const QRect& rect);
  void Clear();
  void Paint(QPainter& p, const QRect& rect) const;

 private:
  struct Painted {
    enum class Kind { Heading, Label, Frame } kind;
    QString text;
    QRect rect;
  };
  QWidget* page_;
  std::vector<Painted> painted_;
};
