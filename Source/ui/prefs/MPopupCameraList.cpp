/*
 * Implements the modal popup that adds or edits one camera entry. The constructor builds the
 * fields from fixed rectangles and records each field's label and frame, which paintEvent draws
 * over the skinned background together with the title. The Save and Cancel buttons go through
 * Command: Save checks the typed values with CheckCameraEntry and either focuses the failing field
 * or stores the converted entry and closes with kSave. The caller passes the popup to
 * RunCameraListPopup, where a test hook can answer in place of exec.
 */
#include "prefs/MPopupCameraList.h"

#include <QPainter>
#include <QRegularExpressionValidator>

#include "StringTable.h"
#include "controls/FitText.h"
#include "controls/MButton.h"
#include "controls/MCheckBox.h"
#include "controls/MEdit.h"
#include "controls/MInfoBox.h"
#include "controls/MessageBoxes.h"
#include "controls/Skin.h"
#include "setup/PageLook.h"

namespace {

constexpr int kTitleBand = 25;  // the band that drags the popup
constexpr QSize kButtonSize{72, 24};
constexpr int kLabelX = 20;
constexpr int kLabelWidth = 50;  // labels end at x 70, beside the fields at 75
constexpr QPoint kSaveAt{64, 205};
constexpr QPoint kCancelAt{142, 205};
// The fields (popup coordinates).
const QRect kNameRect(QPoint(75, 50), QPoint(239, 65));
const QRect kUrlRect(QPoint(75, 75), QPoint(239, 90));
const QRect kPortRect(QPoint(75, 100), QPoint(129, 115));
const QRect kIdRect(QPoint(75, 125), QPoint(239, 140));
const QRect kPasswordRect(QPoint(75, 150), QPoint(239, 165));
const QRect kMjpegRect(QPoint(75, 175), QPoint(239, 190));

CameraListPopupHook& Hook() {
  static CameraListPopupHook hook;
  return hook;
}

}  // namespace

// The title is the add or the change string depending on the mode, and its bold font is shrunk
// until the title fits 10 pixels less than the popup's width.
MPopupCameraList::MPopupCameraList(QWidget* parent, Mode mode, const CameraEntry& entry)
    : MDialog(parent, kTitleBand),
      title_(StringText(mode == Mode::kAdd ? 20177 : 20178)),
      titleRect_(5, 5, kSize.width() - 10, 20),
      titleFont_(fit::FittingFont(skin::BoldFont(), title_, titleRect_.width())),
      entry_(entry) {
  setFixedSize(kSize);
  setModal(true);
  setWindowTitle(title_);

  name_ = AddField(kName, QStringLiteral("Name : "), kNameRect, camera_list::kTextMax);
  url_ = AddField(kUrl, QStringLiteral("Url : "), kUrlRect, camera_list::kTextMax);
  port_ = AddField(kPort, QStringLiteral("Port : "), kPortRect, camera_list::kPortMax);
  // Digits only, and empty is allowed; the length limit comes from the field's max length.
  port_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), port_));
  id_ = AddField(kId, QStringLiteral("Id : "), kIdRect, camera_list::kIdMax);
  password_ = AddField(kPassword, QStringLiteral("Pw : "), kPasswordRect, camera_list::kPasswordMax);
  password_->setEchoMode(QLineEdit::Password);

  mjpeg_ = MCheckBox::Drawn(QStringLiteral("Use Motion JPEG"), this, kMjpeg, kMjpegRect, setup_look::kBackground);
  mjpeg_->setObjectName(QString::number(kMjpeg));
  // The box does not toggle itself; the popup flips it on each command.
  connect(mjpeg_, &MCheckBox::commanded, this, [this] { mjpeg_->SetCheck(!mjpeg_->Check()); });

  auto button = [this](int id, QPoint at, const QString& label) {
    MButton* b = MButton::Labelled(this, id, at.x(), at.y(), kButtonSize, label);
    b->setObjectName(QString::number(id));
    connect(b, &MButton::commanded, this, [this](int pressed) { Command(pressed); });
  };
  button(kSave, kSaveAt, QStringLiteral("Save"));
  button(kCancel, kCancelAt, QString::fromUtf8(UiString(UiText::kCancel)));

  name_->setText(entry.name);
  url_->setText(entry.url);
  port_->setText(entry.port);
  id_->setText(entry.id);
  // The stored password is decoded before it is shown, and the field echoes it masked.
  password_->setText(CameraListStore::DecodePassword(entry.password));
  // Long texts show their beginning.
  for (MEdit* edit : {name_, url_, port_, id_, password_}) edit->setCursorPosition(0);
  mjpeg_->SetCheck(entry.UsesMjpeg());
}

// The label takes the same top and height as its field in a 50-pixel column from x 20, so it ends
// beside the field; the frame lies one pixel outside the field.
MEdit* MPopupCameraList::AddField(int id, const QString& label, const QRect& rect, int maxLength) {
  auto* edit = new MEdit(this, id, rect, Qt::white, Qt::black);
  edit->setObjectName(QString::number(id));
  edit->setMaxLength(maxLength);
  edit->setFrame(false);
  edit->setTextMargins(2, 0, 2, 0);
  frames_.push_back(rect.adjusted(-1, -1, 1, 1));
  labels_.push_back({label, QRect(kLabelX, rect.top(), kLabelWidth, rect.height())});
  return edit;
}

TypedCamera MPopupCameraList::Typed() const {
  return {name_->text(), url_->text(), port_->text(), id_->text(), password_->text(), mjpeg_->Check()};
}

void MPopupCameraList::Save() {
  const TypedCamera typed = Typed();
  const CameraEntryCheck check = CheckCameraEntry(typed);
  if (!check.ok()) {
    ShowError(check.messageId);
    using Field = CameraEntryCheck::Field;
    // Any failing field not named here is treated as the password field.
    MEdit* field = check.field == Field::kName  ? name_
                   : check.field == Field::kUrl ? url_
                   : check.field == Field::kPort ? port_
                   : check.field == Field::kId   ? id_
                                                 : password_;
    field->setFocus(Qt::OtherFocusReason);
    return;
  }
  // entry_ changes only when the check passes, so a cancelled popup leaves the caller's entry
  // untouched.
  entry_ = ToCameraEntry(typed);
  done(kSave);
}

void MPopupCameraList::Command(int id) {
  if (id == kSave) {
    Save();
  } else if (id == kCancel) {
    done(kCancel);
  }
}

// Escape and closing the window end the popup with kCancel, the same result as the Cancel button.
void MPopupCameraList::reject() { done(kCancel); }  // Escape is Cancel

void MPopupCameraList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, skin::BoxBackground(size()));
  p.setFont(titleFont_);
  p.setPen(Qt::white);
  p.drawText(titleRect_, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
  p.setPen(setup_look::kLabel);
  for (const PaintedLabel& label : labels_) {
    // Each label is refitted to its 50-pixel column on every paint.
    p.setFont(fit::FittingFont(skin::PlainFont(), label.text, label.rect.width()));
    p.drawText(label.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label.text);
  }
  p.setPen(setup_look::kFrame);
  // The one-pixel shrink keeps the outline on the frame rectangle's own last row and column, so it
  // sits exactly one pixel around the field.
  for (const QRect& frame : frames_) p.drawRect(frame.adjusted(0, 0, -1, -1));
}

void MPopupCameraList::showEvent(QShowEvent* e) {
  MDialog::showEvent(e);
  // The base show runs first, then the Name field takes the focus.
  name_->setFocus(Qt::OtherFocusReason);
}

int RunCameraListPopup(MPopupCameraList& popup) {
  // A set hook returns the result in place of running the dialog.
  if (Hook()) return Hook()(popup);
  return popup.exec();
}

CameraListPopupHook SetCameraListPopupHook(CameraListPopupHook hook) {
  CameraListPopupHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}
