/*
 * A modal dialog in two halves. The constructor derives dialog units from the font, sizes the
 * dialog and builds the controls. It then registers target_ for the slot's ADVANCE replies, sends
 * ADVANCE GET and fills the queue fields from the queue file. event() passes the GET reply to
 * OnAdvanceReply, which fills the camera side. Camera Save turns the shown controls into pairs and
 * sends SET, closing only when it went out. Viewer Save writes the file, closes the dialog and
 * ends the program. done() unregisters the target once, whichever way the dialog ends.
 */
#include "setup/MPopupAdvanceSetup.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "StringTable.h"
#include "base/QueueFile.h"
#include "base/base.h"
#include "controls/MessageBoxes.h"
#include "link/KeyValue.h"
#include "link/LinkMessages.h"
#include "setup/AdvanceFields.h"

namespace {

// The dialog's size in dialog units.
constexpr int kWidthDu = 282;
constexpr int kHeightDu = 252;

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }
// Converts the field text with ValueToInt; what empty text gives is ValueToInt's rule.
int Number(const QLineEdit* edit) { return ValueToInt(Text(edit).c_str()); }

}  // namespace

MPopupAdvanceSetup::MPopupAdvanceSetup(QWidget* parent, SetupLink& link, int slot)
    : QDialog(parent), link_(link), slot_(slot), target_(this) {
  setWindowTitle(QStringLiteral("Advance Setup"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  // Dialog units from the font: a quarter of the average character width
  // across, an eighth of the line height down.
  const QFontMetrics metrics(font());
  const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The 52 letters measured and divided by 26 give twice the average width, and (w + 1) / 2 halves
  // it, rounding up: 338 pixels gives 13, then 7.
  baseX_ = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
  baseY_ = metrics.height();
  // With baseX_ 6 and baseY_ 13, the dialog is 282 * 6 / 4 = 423 by 252 * 13 / 8 = 409 pixels.
  setFixedSize(Du(0, 0, kWidthDu, kHeightDu).size());
  CreateControls();

  // The target is registered before the GET goes out, so the reply has somewhere to arrive.
  // registered_ lets done() and the destructor unregister only once.
  link_.Register(slot_, SetupPage::kAdvance, &target_);
  registered_ = true;
  const int sent = link_.Request(slot_, "ADVANCE", "GET", nullptr);
  // A failed GET is only logged; the camera-side fields stay as they were built.
  if (sent != 1) LogMessage("%s:%d (ADVANCE GET: %d)\r\n", LOGPOS, sent);
  LoadQueueFile();
}

MPopupAdvanceSetup::~MPopupAdvanceSetup() {
  if (registered_) link_.Unregister(slot_, SetupPage::kAdvance, &target_);
}

QRect MPopupAdvanceSetup::Du(int x, int y, int w, int h) const {
  // Integer division truncates each value. With baseX_ 6 and baseY_ 13, Du(79, 30, 40, 14) is x
  // 118, y 48, width 60, height 22.
  return QRect(x * baseX_ / 4, y * baseY_ / 8, w * baseX_ / 4, h * baseY_ / 8);
}

void MPopupAdvanceSetup::CreateControls() {
  auto group = [this](const char* title, QRect r) {
    auto* box = new QGroupBox(QString::fromLatin1(title), this);
    box->setGeometry(r);
    // The box goes to the bottom of its siblings, so it does not cover the labels and fields
    // placed inside its area.
    box->lower();
    return box;
  };
  auto label = [this](const char* text, QRect r) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    l->setGeometry(r);
  };
  auto edit = [this](int id, QRect r, bool digits) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::number(id));
    e->setGeometry(r);
    // The validator allows empty text, which Number then converts.
    if (digits) e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    return e;
  };
  auto button = [this](int id, const char* text, QRect r) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QString::number(id));
    b->setGeometry(r);
    // Without this, a focused Save button would be pressed by Enter in the dialog.
    b->setAutoDefault(false);
    return b;
  };

  group("Viewer Side", Du(7, 9, 268, 87));
  group("Queue", Du(14, 19, 113, 66));
  label("Max", Du(21, 30, 56, 14));
  max_ = edit(kMax, Du(79, 30, 40, 14), true);
  label("High Threshold", Du(21, 46, 56, 14));
  high_ = edit(kHigh, Du(79, 47, 40, 14), true);
  label("Low Threshold", Du(21, 63, 56, 14));
  low_ = edit(kLow, Du(79, 64, 40, 14), true);
  connect(button(kViewerSave, "Save", Du(234, 79, 38, 14)), &QPushButton::clicked, this,
          &MPopupAdvanceSetup::SaveViewerSide);

  group("Camera Side", Du(7, 117, 268, 121));
  group("Video", Du(16, 131, 84, 82));
  label("Fps", Du(22, 143, 30, 14));
  fps_ = edit(kFps, Du(54, 143, 40, 14), true);
  label("Type", Du(22, 160, 30, 14));
  type_ = new QComboBox(this);
  type_->setObjectName(QString::number(kType));
  type_->setGeometry(Du(54, 160, 40, 14));
  type_->addItems({QStringLiteral("NTSC"), QStringLiteral("PAL")});
  label("Hsync", Du(22, 175, 30, 14));
  hsync_ = edit(kHsync, Du(54, 175, 40, 14), false);
  label("Vsync", Du(22, 192, 30, 14));
  vsync_ = edit(kVsync, Du(54, 192, 40, 14), false);

  group("RS485", Du(105, 131, 87, 82));
  label("ID", Du(110, 143, 29, 14));
  id_ = edit(kId, Du(140, 143, 47, 14), false);
  label("Protocol", Du(110, 160, 29, 14));
  protocol_ = new QComboBox(this);
  protocol_->setObjectName(QString::number(kProtocol));
  protocol_->setGeometry(Du(140, 160, 47, 14));
  protocol_->setEditable(true);
  protocol_->setInsertPolicy(QComboBox::NoInsert);
  protocol_->addItems({QStringLiteral("Pelco-D"), QStringLiteral("VRX-2201")});
  // Sorting comes before any reply, so the camera's protocol number indexes the sorted items.
  protocol_->model()->sort(0);
  label("Speed", Du(110, 176, 29, 14));
  speed_ = edit(kSpeed, Du(140, 176, 47, 14), false);

  group("I/O Port", Du(197, 130, 75, 82));
  ioEnable_ = new QCheckBox(QStringLiteral("I/O Port Enable"), this);
  ioEnable_->setObjectName(QString::number(kIoEnable));
  ioEnable_->setGeometry(Du(203, 142, 66, 12));
  group("Sensor 1", Du(204, 158, 61, 49));
  sensor_ = new QButtonGroup(this);
  sensor_->setExclusive(false);  // "none marked" is a state the camera may send
  const char* sensorLabels[] = {"Diable", "Low Active", "High Active"};
  for (int i = 0; i < 3; ++i) {
    auto* radio = new QRadioButton(QString::fromLatin1(sensorLabels[i]), this);
    radio->setObjectName(QString::number(kSensorOff + i));
    radio->setGeometry(Du(209, 169 + 11 * i, 54, 10));
    // Each radio is also not auto-exclusive, so the camera's "none marked" state can be shown.
    radio->setAutoExclusive(false);
    sensor_->addButton(radio, i);
  }
  connect(sensor_, &QButtonGroup::idClicked, this, [this](int chosen) {
    // Clicking the marked radio marks it again, so a click can never leave all three unmarked.
    for (int i = 0; i < 3; ++i) sensor_->button(i)->setChecked(i == chosen);
  });
  connect(button(kCameraSave, "Save", Du(234, 221, 38, 14)), &QPushButton::clicked, this,
          &MPopupAdvanceSetup::SaveCameraSide);
}

void MPopupAdvanceSetup::LoadQueueFile() {
  const QueueFileContents contents = ReadQueueFile(QueueFilePath());
  // An empty file clears the fields rather than showing zeros.
  if (contents.state == QueueFileContents::State::kEmpty) {
    for (QLineEdit* e : {max_, high_, low_}) e->clear();
    return;
  }
  max_->setText(QString::number(contents.numbers.max));
  high_->setText(QString::number(contents.numbers.high));
  low_->setText(QString::number(contents.numbers.low));
}

bool MPopupAdvanceSetup::event(QEvent* e) {
  if (auto* m = dynamic_cast<WindowMessageEvent*>(e)) {
    if (m->message() == WM_SETUP_ADVANCE_GET) OnAdvanceReply(reinterpret_cast<const char*>(m->lParam));
    // Every window message is consumed here, even one that is not the ADVANCE reply, and never
    // reaches QDialog.
    return true;
  }
  return QDialog::event(e);
}

void MPopupAdvanceSetup::OnAdvanceReply(const char* var) {
  const AdvanceValues v = ReadAdvanceReply(var);
  fps_->setText(QString::number(v.fps));
  // An out-of-range type shows no item selected.
  type_->setCurrentIndex(v.type >= 0 && v.type < type_->count() ? v.type : -1);
  hsync_->setText(QString::number(v.hsync));
  vsync_->setText(QString::number(v.vsync));
  id_->setText(QString::number(AdvanceIdShown(v.id)));
  if (v.protocol >= 0 && v.protocol < protocol_->count()) {
    protocol_->setCurrentIndex(v.protocol);
  } else {
    protocol_->setCurrentIndex(-1);
    // An unknown protocol leaves no item selected and an empty text, which Save's findText matches
    // to no item.
    protocol_->setEditText(QString());
  }
  speed_->setText(QString::number(v.speed));
  ioEnable_->setChecked(v.ioEnable != 0);
  for (int i = 0; i < 3; ++i) sensor_->button(i)->setChecked(v.sensor == i);
}

void MPopupAdvanceSetup::SaveCameraSide() {
  AdvanceControls shown;
  shown.fps = Text(fps_);
  shown.hsync = Text(hsync_);
  shown.vsync = Text(vsync_);
  shown.id = Text(id_);
  shown.speed = Text(speed_);
  shown.typeIndex = type_->currentIndex();
  // The typed protocol counts only when it is one of the list's items.
  shown.protocolIndex = protocol_->findText(protocol_->currentText(), Qt::MatchExactly);
  shown.ioEnabled = ioEnable_->isChecked();
  for (int i = 0; i < 3; ++i) {
    // With none marked, shown.sensor keeps AdvanceControls' default.
    if (sensor_->button(i)->isChecked()) shown.sensor = i;
  }
  const SetupPairs pairs = AdvanceSetPairs(AdvanceValuesToSend(shown));
  const int sent = link_.Request(slot_, "ADVANCE", "SET", pairs.text().c_str());
  // A failed send keeps the dialog open with its values, so Save can be tried again.
  if (sent != 1) {
    LogMessage("%s:%d (ADVANCE SET: %d)\r\n", LOGPOS, sent);
    ShowMessage(0, 1, QString::fromUtf8(UiString(UiText::kSetupNotSent)));
    return;
  }
  done(0);
}

void MPopupAdvanceSetup::SaveViewerSide() {
  const QueueNumbers numbers{Number(max_), Number(high_), Number(low_)};
  // When the file cannot be written, the dialog stays open and the program goes on.
  if (!WriteQueueFile(QueueFilePath(), numbers)) {
    ShowMessage(0, 1, QString::fromUtf8(UiString(UiText::kQueueFileNotSaved)));
    return;
  }
  // The dialog closes and unregisters its target before the program's end is started.
  done(0);
  if (endProgram_) {
    endProgram_();
  } else {
    // Queued: the main loop ends once this dialog's own loop has returned.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  }
}

void MPopupAdvanceSetup::done(int result) {
  // Escape and the close box also end the dialog through done(), so the target is unregistered
  // there as well.
  if (registered_) {
    link_.Unregister(slot_, SetupPage::kAdvance, &target_);
    registered_ = false;
  }
  QDialog::done(result);
}
