// The "Video" page of the camera setup window: the camera's VIDEO section
// (resolution, codec, quality, brightness, contrast, night mode and the
// text shown in the picture) and its AUDIO section (whether users may use
// the camera's microphone). The field logic is VideoSetupFields'.
//
// Load asks VIDEO then AUDIO; the replies fill the controls. Save sends the
// VIDEO section. The microphone check is sent the moment it is clicked.
// Control+F3 on the page opens the advanced setup dialog for the same pane.
// UI thread.
#pragma once

#include <QRect>

#include "setup/MFormBase.h"
#include "setup/VideoSetupFields.h"

class MCheckBox;
class MComboBox;
class MEdit;
class MTrackBar;

// The page's layout (page coordinates), one place for the drawing and for
// the checks that nothing is cut or overlaps.
namespace av_layout {
inline constexpr int kLabelX = 34;     // labels and check boxes
inline constexpr int kControlX = 150;  // the lists, bars and the name field
inline constexpr int kHeadingX = 20;
inline constexpr int kListWidth = 170;
inline constexpr QSize kBarSize{200, 21};
inline constexpr int kCheckHeight = 18;
inline constexpr int kVideoHeadingY = 14;
inline constexpr int kResY = 40;
inline constexpr int kCodecY = 68;
inline constexpr int kQualityY = 98;
inline constexpr int kContrastY = 126;
inline constexpr int kBrightY = 154;
inline constexpr int kNightY = 184;
inline constexpr int kOsdHeadingY = 218;
inline constexpr int kNameY = 244;
inline constexpr int kTimeY = 272;
inline constexpr int kColorY = 300;
inline constexpr int kAudioBelowOsdY = 336;  // the audio heading below the display block
inline constexpr int kTimezoneOpenHeight = 150;
}  // namespace av_layout

class MFormSetupAV : public MFormBase {
  Q_OBJECT
 public:
  // Control ids.
  enum : int {
    kResolution = 2347,
    kCodec = 2348,
    kQuality = 2349,
    kBright = 2350,
    kContrast = 2351,
    kMic = 2352,
    kNight = 2353,
    kWidth = 2394,
    kHeight = 2395,
    kOsdName = 2431,
    kOsdTime = 2432,
    kName = 2433,
    kTimezone = 2434,
    kColor = 2435,
  };

  // |model| is the camera's MODEL as it signed in.
  MFormSetupAV(QWidget* parent, SetupLink& link, int slot, int model);

  void Load(int slot) override;
  // Sends the VIDEO section. 0 when it was not sent (the name holds a
  // character the format cannot carry, or the request failed; a box said
  // why), non-zero otherwise.
  int Save(int slot) override;

  const VideoSetupFields& fields() const { return fields_; }
  // The painted headings and labels as placed now (text and where it is
  // drawn from), for the layout checks.
  struct PaintedText {
    QString text;
    QPoint at;
    bool heading;
  };
  const std::vector<PaintedText>& PaintedTexts() const { return texts_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void CreateControls();
  void PlaceForModel();
  void OnVideoReply(const char* var);
  void OnAudioReply(const char* var);
  void OnCheck(int id);
  void OpenAdvanced();
  void Heading(const QString& text, QPoint at);
  void Label(const QString& text, QPoint at);

  VideoSetupFields fields_;
  MComboBox* resolution_ = nullptr;
  MComboBox* codec_ = nullptr;
  MTrackBar* quality_ = nullptr;
  MTrackBar* contrast_ = nullptr;
  MTrackBar* bright_ = nullptr;
  MCheckBox* night_ = nullptr;
  MEdit* width_ = nullptr;
  MEdit* height_ = nullptr;
  MCheckBox* osdName_ = nullptr;
  MEdit* name_ = nullptr;
  MCheckBox* osdTime_ = nullptr;
  MComboBox* timezone_ = nullptr;
  MComboBox* color_ = nullptr;
  MCheckBox* mic_ = nullptr;
  std::vector<PaintedText> texts_;
};
