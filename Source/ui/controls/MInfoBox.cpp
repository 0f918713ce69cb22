/*
 * Builds the skinned boxes. MBoxBase holds the title, message, icon and rectangles, paints them
 * over the skin background, and routes each button click to OnButton. OnButton ends a modal run
 * with the button's id or, for a box shown modeless, sets that id as the result and closes the
 * box. Subclasses place their buttons before calling GrowToFitMessage, because MessageArea stops
 * above them. The message font is fitted to that area again on every paint.
 */
#include "controls/MInfoBox.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>
#include <algorithm>

#include "controls/FitText.h"
#include "controls/MButton.h"
#include "controls/Skin.h"
#include "StringTable.h"
#include "WindowMessage.h"

namespace {

constexpr QSize kButtonSize{72, 24};
constexpr QSize kCloseSize{19, 19};
constexpr int kTitleBand = 25;  // the draggable caption band

}  // namespace

QString StringText(int id) {
  // Messages are written with CR LF line ends; Qt breaks lines on LF alone.
  return QString::fromUtf8(LoadStringText(id)).remove(QLatin1Char('\r'));
}

// The title is cut to 255 characters and the message to 2047 before anything is measured. The
// title font is fitted once, here, to the width of the title rectangle.
MBoxBase::MBoxBase(const QString& title, const QString& message, int iconId, QRect titleRect,
                   QRect messageRect)
    : MDialog(nullptr, kTitleBand),
      title_(title.left(255)),
      message_(message.left(2047)),
      iconId_(iconId),
      titleRect_(titleRect),
      messageRect_(messageRect),
      titleFont_(fit::FittingFont(skin::BoldFont(), title_, titleRect.width())) {
  setFixedSize(skin::kBoxSize);
  setFont(skin::BoldFont());
  setWindowTitle(title_);
}

MButton* MBoxBase::AddButton(int id, int x, int y, QSize size, const QString& label) {
  MButton* b = MButton::Labelled(this, id, x, y, size, label);
  connect(b, &MButton::clicked, this, [this, id] { OnButton(id); });
  return b;
}

void MBoxBase::OnButton(int id) {
  // A box shown with ShowModeless has no exec loop to end, so the id is stored with setResult and
  // the box is closed.
  if (modeless_) {
    setResult(id);
    close();
  } else {
    done(id);
  }
}

int MBoxBase::DoModal(QWidget* parent) {
  if (parent) {
    // Reparenting keeps the current window flags, so the box stays a frameless dialog.
    setParent(parent, windowFlags());
  }
  return exec();
}



void MBoxBase::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, skin::BoxBackground(size()));
  p.drawPixmap(16, 49, skin::BoxIcon(iconId_));
  p.setFont(titleFont_);
  p.setPen(Qt::white);
  p.drawText(titleRect_, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
  p.setFont(MessageFont());
  p.setPen(Qt::black);
  // The clip keeps wrapped lines from drawing over buttons below the message area.
  p.setClipRect(MessageArea());
  p.drawText(messageRect_, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, message_);
}

void MBoxBase::GrowToFitMessage() {
  // Below this size a message is hard to read: the box grows instead.
  constexpr int kReadablePixelSize = 10;
  const QRect area = MessageArea();
  QFont font = skin::BoldFont();
  // The bold font capped at 10 pixels is the smallest size tried. When the wrapped message fits at
  // that size, the box keeps its size.
  if (font.pixelSize() > kReadablePixelSize) font.setPixelSize(kReadablePixelSize);
  if (fit::WrappedFits(font, message_, area.size())) return;
  // The text is measured in a column of the area's width and nearly unlimited height, which shows
  // how far it overruns. For example, 300 pixels of text in a 270-pixel area gives missing 30:
  // buttons below the area's top move down 30, and the message rectangle and the box each grow by
  // 30.
  const QRect drawn = QFontMetrics(font).boundingRect(QRect(area.topLeft(), QSize(area.width(), 1 << 20)),
                                                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, message_);
  const int missing = drawn.height() - area.height();
  if (missing <= 0) return;
  for (MButton* b : findChildren<MButton*>(Qt::FindDirectChildrenOnly)) {
    if (b->geometry().top() > area.top()) b->move(b->x(), b->y() + missing);
  }
  messageRect_.setBottom(messageRect_.bottom() + missing);
  setFixedSize(width(), height() + missing);
}

QRect MBoxBase::MessageArea() const {
  QRect area = messageRect_ & rect();
  // A button below the message's top that shares its columns ends the area
  // two pixels above it: text under a button cannot be read.
  for (const MButton* b : findChildren<MButton*>(Qt::FindDirectChildrenOnly)) {
    const QRect g = b->geometry();
    if (g.top() > area.top() && g.left() <= area.right() && g.right() >= area.left()) {
      area.setBottom(std::min(area.bottom(), g.top() - 3));
    }
  }
  return area;
}

QFont MBoxBase::MessageFont() const {
  return fit::FittingWrappedFont(skin::BoldFont(), message_, MessageArea().size());
}



// --- MInfoBox -------------------------------------------------------------

namespace {

QString MessageWithDetail(int messageId, const QString& detail) {
  // A messageId of 0 looks up no string, and an empty detail adds no extra line.
  if (messageId == 0) return detail;
  return detail.isEmpty() ? StringText(messageId) : StringText(messageId) + QLatin1Char('\n') + detail;
}

}  // namespace

MInfoBox::MInfoBox(int titleId, int messageId, int iconId, const QString& detail)
    : MBoxBase(StringText(titleId), MessageWithDetail(messageId, detail), iconId, QRect(10, 5, 227, 20),
               QRect(60, 50, 260, 330)) {
  Build();
}

MInfoBox::MInfoBox()
    : MBoxBase(QStringLiteral("View"), QStringLiteral("Access Denied"), kIconError,
               QRect(10, 5, 227, 20), QRect(60, 50, 260, 330)) {
  Build();
}

void MInfoBox::Build() {
  // The close button sits 24 pixels from the right edge in the title band, and OK sits 60 pixels
  // above the bottom. Both are placed before GrowToFitMessage runs.
  AddButton(kIdInfoClose, width() - 24, 5, kCloseSize, QStringLiteral("×"));
  AddButton(kIdOk, 250, height() - 60, kButtonSize, QString::fromUtf8(UiString(UiText::kOk)));
  GrowToFitMessage();
}

void MInfoBox::ShowModeless(int milliseconds, QWidget* parent) {
  modeless_ = true;
  // WA_DeleteOnClose makes every close, whether by button or by timer, delete the box.
  setAttribute(Qt::WA_DeleteOnClose);
  if (parent) setParent(parent, windowFlags());
  show();
  // A time of zero or less leaves the box open until something else closes it.
  if (milliseconds > 0) timer_.start(milliseconds, this);
}

void MInfoBox::timerEvent(QTimerEvent* e) {
  // Other timers go to the base class. This one is stopped before the close, so it fires once.
  if (e->timerId() != timer_.timerId()) return QDialog::timerEvent(e);
  timer_.stop();
  close();
}

// --- MInfoBox3 ------------------------------------------------------------

MInfoBox3::MInfoBox3(QObject* owner, int boxCode, int messageId, bool noButton)
    : MBoxBase(StringText(kTitleNotice), StringText(messageId), kIconNotice,
               QRect(10, 5, 227, 20), QRect(60, 50, 260, 330)),
      owner_(owner),
      boxCode_(boxCode) {
  // With noButton the box gets no button, so it never sends the cancel message itself.
  if (!noButton) AddButton(kIdOk, 250, height() - 60, kButtonSize, QString::fromUtf8(UiString(UiText::kCancel)));
  GrowToFitMessage();
}

void MInfoBox3::ShowModeless(QWidget* parent) {
  modeless_ = true;
  setAttribute(Qt::WA_DeleteOnClose);
  if (parent) setParent(parent, windowFlags());
  show();
}

void MInfoBox3::OnButton(int id) {
  // The message carries boxCode_ so the owner can tell which box was cancelled. It is posted
  // before the base class closes the box.
  PostWindowMessage(owner_.data(), WM_INFOBOX_CANCEL, static_cast<std::uintptr_t>(boxCode_), 0);
  MBoxBase::OnButton(id);
}

// --- MQuestionBox ---------------------------------------------------------

MQuestionBox::MQuestionBox(int titleId, int messageId, int iconId, const QString& detail)
    : MBoxBase(StringText(titleId),
               detail.isEmpty() ? StringText(messageId)
                                : StringText(messageId) + QLatin1Char('\n') + detail,
               iconId, QRect(10, 5, skin::kBoxSize.width() - 15, 20),
               QRect(50, 50, skin::kBoxSize.width() - 55, skin::kBoxSize.height() - 110)) {
  AddButton(kIdClose, width() - 24, 5, kCloseSize, QStringLiteral("×"));
  AddButton(kIdYes, 150, height() - 60, kButtonSize, QString::fromUtf8(UiString(UiText::kYes)));
  AddButton(kIdNo, 250, height() - 60, kButtonSize, QString::fromUtf8(UiString(UiText::kNo)));
  // The question box has close, Yes and No buttons, so DoModal returns 2, 6 or 7, or 0 when it is
  // closed otherwise.
  GrowToFitMessage();
}
