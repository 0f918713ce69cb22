/*
 * Creates and places the labels drawn around the panes: one title per pane, five status labels and
 * two format labels that follow the current pane, and a health label per pane made at its first
 * use. The strip functions decide each label's text, colour and visibility from a PaneStatus
 * alone, so the StatusStrip methods only position labels and apply those answers. Every label is
 * created hidden as a child of the form, and shows only once SetTitle, SetCurrent or SetHealth has
 * placed it. SetHealth raises the status labels after each placement because both share the
 * current pane's title line.
 */
#include "form/StatusStrip.h"

#include <algorithm>

#include <QFontMetrics>
#include <QLabel>

#include "controls/MStatic.h"
#include "controls/Skin.h"
#include "pane/ViewerSession.h"

namespace strip {

QString TitleText(const PaneStatus& s) {
  // An alias of "0" counts as no alias, the same as an empty one, so an alias "0" with an empty
  // address gives "0".
  if (!s.alias.isEmpty() && s.alias != QLatin1String("0")) return s.alias;
  return s.address.isEmpty() ? QStringLiteral("0") : s.address;
}

// The pane states are compared by their order, so each of these checks holds for every state past
// the named one.
bool TitleShown(const PaneStatus& s) { return s.renderStarted && s.state > kPaneIdle; }

bool MicShown(const PaneStatus& s) { return s.state > kPaneVideoOpen && s.listening; }

// Speaker, motion and flash marks need group 0 and a live state, while the microphone mark needs
// only a state past video-open.
bool SpeakerShown(const PaneStatus& s) { return s.state >= kPaneLive && s.talking && s.group == 0; }

bool MotionShown(const PaneStatus& s) { return s.state >= kPaneLive && s.motionOn && s.group == 0; }

bool FlashShown(const PaneStatus& s) { return s.state >= kPaneLive && s.flashOn && s.group == 0; }

// A scheduled recording goes on while the pane reconnects or is logged out.
bool RecordingShown(const PaneStatus& s) { return s.recording; }

QColor TitleColour(const PaneStatus& s, bool current) {
  // Recording overrides the usual colours: full red on the current pane and a paler red on the
  // others.
  if (s.recording) return current ? QColor(255, 0, 0) : QColor(255, 100, 100);
  return current ? kCurrentTitleText : kTitleText;
}

QString CodecName(int codec) {
  switch (codec) {
    case 0: return QStringLiteral("MJPEG");
    case 1: return QStringLiteral("MPEG4");
    case 2: return QStringLiteral("H.264");
    default: return {};
  }
}

QString ResolutionName(int resolution) {
  switch (resolution) {
    case 0: return QStringLiteral("QVGA");
    case 1: return QStringLiteral("ZOOM");
    case 2: return QStringLiteral("VGA");
    default: return {};
  }
}

}  // namespace strip

namespace {

// Status labels are 30 pixels wide, so the five take 150 pixels right of the title, and format
// labels are 60 wide.
constexpr int kStatusWidth = 30;
constexpr int kLabelHeight = 15;
constexpr int kFormatWidth = 60;
constexpr int kTitleHeight = 14;

QString Style(const QColor& text, const QColor& background) {
  return QStringLiteral("color: %1; background-color: %2").arg(text.name(), background.name());
}

// A label of the strip: its text steps down in size where its place is too
// narrow for it (a skinned label refits on every text and size).
QLabel* MakeLabel(QWidget* parent, const QString& text, const QColor& colour, Qt::Alignment align) {
  QFont f = skin::BoldFont();
  f.setPixelSize(11);
  auto* l = new MStatic(parent, 0, QRect(), QColor(), colour, f);
  // A label without text, such as a title, gets the object name "strip", and each status label is
  // named after its text.
  l->setObjectName(text.isEmpty() ? QStringLiteral("strip") : text);
  l->setText(text);
  l->setAlignment(align);
  l->setStyleSheet(Style(colour, strip::kBackground));
  l->hide();
  return l;
}

}  // namespace

StatusStrip::StatusStrip(QWidget* form, int paneCount) : form_(form), health_(static_cast<std::size_t>(paneCount)) {
  for (int i = 0; i < paneCount; ++i) {
    titles_.push_back(MakeLabel(form, {}, strip::kTitleText, Qt::AlignLeft | Qt::AlignVCenter));
    // Titles take the skin's bold font at its own size instead of the 11-pixel one MakeLabel set.
    titles_.back()->setFont(skin::BoldFont());
    texts_.emplace_back();
  }
  // Names and colours follow the order of the Status enum, so status_[kMic] is "MIC" and
  // status_[kRecording] is "REC".
  const char* names[kStatusCount] = {"MIC", "SPK", "MD", "LED", "REC"};
  const QColor colours[kStatusCount] = {QColor(0, 255, 0), QColor(0, 255, 255), QColor(255, 0, 255),
                                        QColor(255, 255, 0), QColor(255, 0, 0)};
  for (int i = 0; i < kStatusCount; ++i) {
    status_[i] = MakeLabel(form, QString::fromLatin1(names[i]), colours[i], Qt::AlignCenter);
  }
  codec_ = MakeLabel(form, {}, strip::kTitleText, Qt::AlignRight | Qt::AlignVCenter);
  resolution_ = MakeLabel(form, {}, strip::kTitleText, Qt::AlignRight | Qt::AlignVCenter);
  // The new style sheet replaces the one MakeLabel set, so the format labels keep white text but
  // lose the strip background.
  for (QLabel* l : {codec_, resolution_}) l->setStyleSheet(QStringLiteral("color: white"));
}

void StatusStrip::SetTitle(int index, const QRect& cell, int titleWidth, const PaneStatus& s, bool current,
                           bool covered) {
  QLabel* title = Title(index);
  // The title takes the 14 pixels directly above the cell: a cell with top 100 gets a title from y
  // 86 to 99.
  title->setGeometry(cell.left(), cell.top() - kTitleHeight, titleWidth, kTitleHeight);
  const bool shown = strip::TitleShown(s) && !covered;
  // A hidden title stores an empty text, so TitleText(index) reads empty while the label is
  // hidden.
  texts_[static_cast<std::size_t>(index)] = shown ? strip::TitleText(s) : QString();
  // A long alias or address is shortened to the label, never drawn past it.
  const QString full = texts_[static_cast<std::size_t>(index)];
  // Two pixels of the width are kept free, so titleWidth 120 leaves 118 pixels before the text
  // ends in an ellipsis.
  title->setText(QFontMetrics(title->font()).elidedText(full, Qt::ElideRight, titleWidth - 2));
  title->setToolTip(full);
  title->setStyleSheet(Style(strip::TitleColour(s, current), strip::kBackground));
  title->setVisible(shown);
}

void StatusStrip::SetCurrent(const QRect& cell, int titleWidth, const PaneStatus& s) {
  const bool shown[kStatusCount] = {strip::MicShown(s), strip::SpeakerShown(s), strip::MotionShown(s),
                                    strip::FlashShown(s), strip::RecordingShown(s)};
  // The labels run rightwards from the title's end and hidden ones keep their slot: a cell at left
  // 0 with titleWidth 120 puts them at x 120, 150, 180, 210 and 240, each 15 pixels above the
  // cell.
  int x = cell.left() + titleWidth;
  for (int i = 0; i < kStatusCount; ++i) {
    status_[i]->setGeometry(x, cell.top() - kLabelHeight, kStatusWidth, kLabelHeight);
    status_[i]->setVisible(shown[i]);
    x += kStatusWidth;
  }
  // Both format labels show in every state but idle, even when an unknown value leaves a name
  // empty.
  const bool format = s.state != kPaneIdle;
  codec_->setText(strip::CodecName(s.codec));
  resolution_->setText(strip::ResolutionName(s.resolution));
  // QRect::right() is one less than left plus width, hence the +1: a cell at left 0, 640 wide puts
  // the codec at x 580 and the resolution at x 520, just under the cell.
  codec_->setGeometry(cell.right() + 1 - kFormatWidth, cell.bottom() + 1, kFormatWidth, kTitleHeight);
  resolution_->setGeometry(cell.right() + 1 - 2 * kFormatWidth, cell.bottom() + 1, kFormatWidth, kTitleHeight);
  codec_->setVisible(format);
  resolution_->setVisible(format);
}

QLabel* StatusStrip::HealthLabel(int index) const {
  // An index out of range gives null, and so does a pane whose health label was never needed.
  if (index < 0 || index >= static_cast<int>(health_.size())) return nullptr;
  return health_[static_cast<std::size_t>(index)];
}

void StatusStrip::SetHealth(int index, const QRect& cell, int titleWidth, const QString& text, bool stalled) {
  if (index < 0 || index >= static_cast<int>(health_.size())) return;
  // This is a reference into health_, so a label created below is kept for later calls.
  QLabel*& label = health_[static_cast<std::size_t>(index)];
  // Empty text only hides the label; it is kept for reuse.
  if (text.isEmpty()) {
    if (label != nullptr) label->hide();
    return;
  }
  const QColor colour = stalled ? QColor(255, 70, 70) : strip::kTitleText;
  if (label == nullptr) {
    label = new QLabel(form_);
    label->setObjectName(QStringLiteral("health"));
    QFont f = skin::PlainFont();
    f.setPixelSize(10);
    label->setFont(f);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  label->setStyleSheet(Style(colour, strip::kBackground));
  // The line fills the cell right of the title and is at least 1 pixel wide. It is cut from the
  // left, so the end of the text stays readable.
  const int width = std::max(1, cell.width() - titleWidth);
  label->setGeometry(cell.left() + titleWidth, cell.top() - kTitleHeight, width, kTitleHeight);
  label->setText(QFontMetrics(label->font()).elidedText(text, Qt::ElideLeft, width - 2));
  label->setToolTip(text);
  label->show();
  // The current pane's status labels stay readable over it.
  for (QLabel* l : status_) l->raise();
}
