/*
 * Builds the Video page's controls and shows the display-text and microphone parts only when the
 * model's fields allow them. The router delivers the VIDEO and AUDIO replies, which fill the
 * controls. Save gathers the controls into VideoControls and sends VIDEO, while the microphone box
 * sends AUDIO the moment it is clicked. Each heading and label is recorded both in the painted
 * look and in texts_, so the layout checks see exactly what is drawn.
 */
#include "setup/MFormSetupAV.h"

#include <QKeyEvent>

#include "controls/MCheckBox.h"
#include "controls/MComboBox.h"
#include "controls/MEdit.h"
#include "controls/MTrackBar.h"
#include "link/KeyValue.h"
#include "link/LinkMessages.h"
#include "setup/MPopupAdvanceSetup.h"
#include "setup/SetupChecks.h"

namespace {

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

void Fill(MComboBox* box, const std::vector<std::string>& items) {
  for (const std::string& item : items) box->AddString(QString::fromStdString(item));
}

int Number(const MEdit* edit) { return ValueToInt(edit->text().toUtf8().constData()); }

}  // namespace

MFormSetupAV::MFormSetupAV(QWidget* parent, SetupLink& link, int slot, int model)
    : MFormBase(parent, link, slot, SetupPage::kVideoAudio), fields_(model) {
  CreateControls();
  PlaceForModel();
  // Handlers are registered only once the controls exist, because each reply writes into them.
  router().Register(WM_SETUP_VIDEO_GET, [this](WindowMessageEvent& m) {
    OnVideoReply(reinterpret_cast<const char*>(m.lParam));
  });
  router().Register(WM_SETUP_AUDIO_GET, [this](WindowMessageEvent& m) {
    OnAudioReply(reinterpret_cast<const char*>(m.lParam));
  });
}

void MFormSetupAV::Heading(const QString& text, QPoint at) {
  AddHeading(text, at);
  texts_.push_back({text, at, true});
}

void MFormSetupAV::Label(const QString& text, QPoint at) {
  AddLabel(text, at);
  texts_.push_back({text, at, false});
}

void MFormSetupAV::CreateControls() {
  using namespace av_layout;
  const QColor background = setup_look::kBackground;
  const int listRow = 18;  // a list row of the open combo boxes

  // Created from the bottom up, so that an open list covers the controls
  // below it.
  mic_ = MCheckBox::Drawn(QStringLiteral("Allow Users To Use Mic"), this, kMic,
                          QRect(kLabelX, 0, 260, kCheckHeight), background);

  // A box's rectangle is 21 pixels plus listRow for each listed row plus 4. That makes the color
  // box 21 + 3*18 + 4 = 79 pixels high, the codec box 61 and the resolution box 97.
  color_ = new MComboBox(this, kColor, QRect(kControlX, kColorY, kListWidth, 21 + 3 * listRow + 4), kWhite, kBlack);
  Fill(color_, VideoSetupFields::ColorItems());
  timezone_ =
      new MComboBox(this, kTimezone, QRect(kControlX, kTimeY, kListWidth, kTimezoneOpenHeight), kWhite, kBlack);
  Fill(timezone_, VideoSetupFields::TimezoneItems());
  osdTime_ = MCheckBox::Drawn(QStringLiteral("Current Time"), this, kOsdTime,
                              QRect(kLabelX, kTimeY + 2, kControlX - kLabelX - 6, kCheckHeight), background);
  name_ = new MEdit(this, kName, QRect(kControlX + 1, kNameY + 1, kListWidth - 2, 19), kWhite, kBlack);
  name_->setMaxLength(kOsdNameMax);
  osdName_ = MCheckBox::Drawn(QStringLiteral("Camera Name"), this, kOsdName,
                              QRect(kLabelX, kNameY + 2, kControlX - kLabelX - 6, kCheckHeight), background);

  // The width and height edits are created hidden and disabled. OnVideoReply still fills them and
  // Save still reads them, so the reply's size passes into ValuesToSend.
  width_ = new MEdit(this, kWidth, QRect(kControlX, kNightY, 60, 20), kWhite, kBlack);
  height_ = new MEdit(this, kHeight, QRect(kControlX + 70, kNightY, 60, 20), kWhite, kBlack);
  for (MEdit* size : {width_, height_}) {
    size->setEnabled(false);
    size->hide();
  }
  night_ = MCheckBox::Drawn(QStringLiteral("DuskMode"), this, kNight,
                            QRect(kLabelX, kNightY, kControlX - kLabelX - 6, kCheckHeight), background);

  bright_ = MTrackBar::Drawn(this, kBright, kControlX, kBrightY, kBarSize);
  // The second value is the bar's width less a margin on each side, divided by the maximum with
  // integer division.
  bright_->SetRange(kBrightMax, (kBarSize.width() - 2 * kTrackMargin) / kBrightMax);
  contrast_ = MTrackBar::Drawn(this, kContrast, kControlX, kContrastY, kBarSize);
  contrast_->SetRange(kContrastMax, (kBarSize.width() - 2 * kTrackMargin) / kContrastMax);
  quality_ = MTrackBar::Drawn(this, kQuality, kControlX, kQualityY, kBarSize);
  quality_->SetRange(kQualityMax, (kBarSize.width() - 2 * kTrackMargin) / kQualityMax);

  codec_ = new MComboBox(this, kCodec, QRect(kControlX, kCodecY, kListWidth, 21 + 2 * listRow + 4), kWhite, kBlack);
  Fill(codec_, fields_.CodecItems());
  // The codec list starts on the model's initial choice, so it shows a selection before any VIDEO
  // reply arrives.
  codec_->SetCurSel(fields_.InitialCodecIndex());
  resolution_ =
      new MComboBox(this, kResolution, QRect(kControlX, kResY, kListWidth, 21 + 4 * listRow + 4), kWhite, kBlack);
  Fill(resolution_, VideoSetupFields::ResolutionItems());
  for (MComboBox* box : {resolution_, codec_, timezone_, color_}) {
    box->SetFitToRows(true);
    box->setObjectName(QString::number(box->id()));
  }
  for (MTrackBar* bar : {quality_, contrast_, bright_}) bar->setObjectName(QString::number(bar->id()));
  for (MEdit* edit : {name_, width_, height_}) edit->setObjectName(QString::number(edit->id()));

  for (MComboBox* box : {resolution_, codec_, timezone_, color_}) {
    // Choosing from the open list sets the box's selection here; nothing goes to the camera until
    // Save.
    connect(box, &MComboBox::chosen, this, [box](int, int index) { box->SetCurSel(index); });
  }
  for (MCheckBox* box : {night_, osdName_, osdTime_, mic_}) {
    connect(box, &MCheckBox::commanded, this, [this](int id) { OnCheck(id); });
  }
  // The name edit starts disabled and is enabled only while the Camera Name box is checked, which
  // OnVideoReply and OnCheck keep in step.
  name_->setEnabled(false);
}

void MFormSetupAV::PlaceForModel() {
  using namespace av_layout;
  Heading(QStringLiteral("Video Setup"), {kHeadingX, kVideoHeadingY});
  Label(QStringLiteral("Resolution :"), {kLabelX, kResY + 2});
  Label(QStringLiteral("Codec :"), {kLabelX, kCodecY + 2});
  Label(QStringLiteral("Quality :"), {kLabelX, kQualityY + 2});
  Label(QStringLiteral("Contrast :"), {kLabelX, kContrastY + 2});
  Label(QStringLiteral("Brightness :"), {kLabelX, kBrightY + 2});

  const bool osd = fields_.ShowsOsd();
  // When the model has no display text, the name, time, time zone and color controls are hidden,
  // and the frame and the color label are never painted.
  for (QWidget* w : std::initializer_list<QWidget*>{osdName_, name_, osdTime_, timezone_, color_}) w->setVisible(osd);
  mic_->setVisible(fields_.ShowsMic());
  if (osd) {
    Heading(QStringLiteral("OSD Setup"), {kHeadingX, kOsdHeadingY});
    AddFrame(QRect(kControlX, kNameY, kListWidth, 21));
    Label(QStringLiteral("Osd Color :"), {kLabelX, kColorY + 2});
    if (fields_.DrawsAudioHeading()) Heading(QStringLiteral("Audio Setup"), {kHeadingX, kAudioBelowOsdY});
  } else {
    // The microphone setting takes the display block's place.
    Heading(QStringLiteral("Audio Setup"), {kHeadingX, kOsdHeadingY});
    mic_->move(kLabelX, kNameY + 2);
  }
}

void MFormSetupAV::Load(int slot) {
  (void)slot;  // the page belongs to one pane's window
  // AUDIO is requested only when the VIDEO request went out, so a failing link shows the "not
  // sent" box once and not twice.
  if (!SendRequest("VIDEO", "GET")) return;
  SendRequest("AUDIO", "GET");
}

int MFormSetupAV::Save(int slot) {
  (void)slot;
  // The name is cut to kOsdNameMax before it is checked. If CheckTypedText refuses it, Save
  // returns 0 before anything is gathered or sent, and the window stays open.
  const QString typed = name_->text().left(kOsdNameMax);
  if (!CheckTypedText(typed, name_)) return 0;
  VideoControls shown;
  shown.resIndex = resolution_->CurSel();
  shown.codecIndex = codec_->CurSel();
  shown.quality = quality_->Pos();
  shown.bright = bright_->Pos();
  shown.contrast = contrast_->Pos();
  shown.nightMode = night_->Check();
  shown.width = Number(width_);
  shown.height = Number(height_);
  shown.osdTime = osdTime_->Check();
  shown.timezoneIndex = timezone_->CurSel();
  shown.osdNameShown = osdName_->Check();
  shown.osdName = CameraText(typed);
  shown.colorIndex = color_->CurSel();
  const SetupPairs pairs = VideoSetupFields::VideoSetPairs(fields_.ValuesToSend(shown));
  return SendSet("VIDEO", pairs) ? 1 : 0;
}

void MFormSetupAV::OnVideoReply(const char* var) {
  fields_.ReadVideoReply(var);
  const VideoValues& v = fields_.values();
  // A reply with resolution 3 adds the user-defined entry only while the list holds three entries,
  // so a later reply does not add it a second time.
  if (v.res == 3 && resolution_->Count() == 3) resolution_->AddString(QString::fromUtf8(VideoSetupFields::UserDefineItem()));
  resolution_->SetCurSel(fields_.ResolutionIndex(resolution_->Count()));
  codec_->SetCurSel(fields_.CodecIndex());
  quality_->SetPos(fields_.QualityPos());
  bright_->SetPos(fields_.BrightPos());
  contrast_->SetPos(fields_.ContrastPos());
  night_->SetCheck(v.nightMode != 0);
  width_->setText(QString::number(v.width));
  height_->setText(QString::number(v.height));
  osdName_->SetCheck(v.osdNameShown != 0);
  osdTime_->SetCheck(v.osdTime != 0);
  timezone_->SetCurSel(fields_.TimezoneIndex());
  name_->setText(QString::fromUtf8(v.osdName.c_str()));
  color_->SetCurSel(fields_.ColorIndex());
  // The name edit follows the reply's show-name flag, as OnCheck keeps it afterwards.
  name_->setEnabled(v.osdNameShown != 0);
}

void MFormSetupAV::OnAudioReply(const char* var) { mic_->SetCheck(VideoSetupFields::ReadAllowMic(var)); }

void MFormSetupAV::OnCheck(int id) {
  switch (id) {
    case kMic: {
      // The value sent is the opposite of what the box shows now, so clicking a checked box sends
      // ALLOW_MIC 0.
      const bool allow = !mic_->Check();
      // The check shows what the camera was told: it flips only once sent.
      if (SendSet("AUDIO", SetupPairs().Add("ALLOW_MIC", allow ? 1 : 0))) mic_->SetCheck(allow);
      break;
    }
    case kOsdName:
      // These boxes flip only on the page; their values go out with the next Save.
      osdName_->SetCheck(!osdName_->Check());
      name_->setEnabled(osdName_->Check());
      break;
    case kNight: night_->SetCheck(!night_->Check()); break;
    case kOsdTime: osdTime_->SetCheck(!osdTime_->Check()); break;
    default: break;
  }
}

void MFormSetupAV::keyPressEvent(QKeyEvent* e) {
  // The page receives keys only while it has focus, which a click on its background gives it.
  if (e->key() == Qt::Key_F3 && (e->modifiers() & Qt::ControlModifier)) {
    OpenAdvanced();
    return;
  }
  MFormBase::keyPressEvent(e);
}

void MFormSetupAV::OpenAdvanced() {
  // The advanced dialog runs modally on the same link and slot, so its requests address this
  // page's pane.
  MPopupAdvanceSetup dialog(this, link(), slot());
  dialog.exec();
}
