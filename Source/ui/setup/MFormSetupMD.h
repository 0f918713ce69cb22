// The "Motion Detect" page of the camera setup window: the camera's MDALARM
// section (the motion sensitivity, and whether the camera sends pictures to
// an FTP server or e-mail through an SMTP server when it detects motion).
// The field logic is MotionFields'.
//
// Load asks MDALARM GET; the reply fills the controls. Save checks the
// fields of the chosen action and sends MDALARM SET. The passwords typed
// here go to the camera only: nothing writes them to the log or the
// settings. UI thread.
#pragma once

#include <QPoint>
#include <QRect>
#include <array>
#include <vector>

#include "controls/MCheckBox.h"
#include "setup/MFormBase.h"
#include "setup/MotionFields.h"

class MEdit;
class MTrackBar;

// The page's layout (page coordinates), one place for the drawing and for
// the checks that nothing is cut or overlaps.
namespace md_layout {
inline constexpr int kHeadingX = 20;
inline constexpr int kLabelX = 34;     // labels and the check boxes
inline constexpr int kControlX = 150;  // the bar and the fields' frames
inline constexpr int kWideField = 250;
inline constexpr int kShortField = 160;
inline constexpr int kFieldHeight = 21;
inline constexpr int kCheckHeight = 18;
inline constexpr QSize kBarSize{200, 21};
inline constexpr int kMotionHeadingY = 14;
inline constexpr int kSensitivityY = 40;
inline constexpr int kAlarmHeadingY = 80;
inline constexpr int kActionY = 106;
inline constexpr int kActionX[3] = {kLabelX, 150, 270};
inline constexpr int kActionWidth[3] = {110, 115, 130};
inline constexpr int kRowStep = 26;
inline constexpr int kFtpServerY = 136;             // then directory, id, password
inline constexpr int kSmtpServerY = 248;            // then the check, id, password, addresses
inline constexpr int kAuthY = kSmtpServerY + kRowStep;
}  // namespace md_layout

class MFormSetupMD : public MFormBase {
  Q_OBJECT
 public:
  // Control ids.
  enum : int {
    kSmtpAuth = 2365,
    kSmtpServer = 2366,
    kSmtpId = 2367,
    kSmtpPw = 2368,
    kSendMail = 2399,
    kRecvMail = 2400,
    kFtpServer = 2401,
    kFtpId = 2402,
    kFtpPw = 2403,
    kSensitivity = 2404,
    kDisable = 2405,
    kSendFtp = 2406,
    kSendEmail = 2407,
    kFtpDir = 2419,
  };

  MFormSetupMD(QWidget* parent, SetupLink& link, int slot);

  void Load(int slot) override;
  // Sends the MDALARM section. 0 when it was not sent (a check failed, a
  // field holds a character the format cannot carry, the text is too long
  // for one message, or the request failed; a box said why), 1 otherwise.
  int Save(int slot) override;

  // The control id of each typed field (by MotionText).
  static int FieldId(MotionText t);

  // The painted headings and labels as placed (text and where it is drawn
  // from), for the layout checks.
  struct PaintedText {
    QString text;
    QPoint at;
    bool heading;
  };
  const std::vector<PaintedText>& PaintedTexts() const { return texts_; }

 private:
  void CreateControls();
  MotionForm Shown() const;
  void Show(const MotionForm& form);
  void ApplyEnabling();
  void OnReply(const char* var);
  void OnCommand(int id);
  MEdit* Edit(MotionText t) const { return edits_[static_cast<std::size_t>(t)]; }
  void Heading(const QString& text, QPoint at);
  void Label(const QString& text, QPoint at);

  MTrackBar* sensitivity_ = nullptr;
  MCheckBoxGroup actions_;  // Disable, Send FTP, Send E-mail (owns them)
  MCheckBox* auth_ = nullptr;
  std::array<MEdit*, kMotionTextCount> edits_{};
  std::vector<PaintedText> texts_;
};
