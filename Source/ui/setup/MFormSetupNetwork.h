// The "Network" page of the camera setup window: how the camera gets its
// address (PPPoE, DHCP or a fixed address), its DNS servers and its web and
// control ports (the camera's NETWORK section), and the button that opens
// the dynamic DNS popup. The field logic is NetworkFields'.
//
// Load asks NETWORK; the reply fills the controls. Save checks the fields,
// asks whether to save and sends the section; the camera restarts on its
// acknowledgement (the pane does that). Choosing PPPoE or DHCP offers the
// DDNS popup first; a DDNS change saved there makes the setup window
// restart the camera when it closes. The PPPoE password is never logged or
// stored. UI thread.
#pragma once

#include <QRect>
#include <vector>

#include "setup/MFormBase.h"
#include "setup/NetworkFields.h"

class MButton;
class MCheckBox;
class MCheckBoxGroup;
class MEdit;

// The page's layout (page coordinates), one place for the drawing and for
// the checks that nothing is cut or overlaps.
namespace network_layout {
inline constexpr int kHeadingX = 20;
inline constexpr int kChoiceX = 34;     // radio boxes and port checks
inline constexpr int kLabelX = 54;      // labels of the fields under a choice
inline constexpr int kFieldX = 220;     // address fields
inline constexpr int kFieldWidth = 150;
inline constexpr int kRowHeight = 21;   // a field with its frame
inline constexpr int kChoiceHeight = 18;
inline constexpr int kChoiceWidth = 380;
inline constexpr int kIpHeadingY = 12;
inline constexpr int kPppoeY = 34;
inline constexpr int kPppoeFieldsY = 56;
inline constexpr int kIdLabelX = 54;
inline constexpr int kIdFieldX = 80;
inline constexpr int kPwLabelX = 224;
inline constexpr int kPwFieldX = 254;
inline constexpr int kPppoeFieldWidth = 116;
inline constexpr int kDhcpY = 84;
inline constexpr int kStaticY = 106;
inline constexpr int kIpY = 128;
inline constexpr int kMaskY = 152;
inline constexpr int kGatewayY = 176;
inline constexpr int kDnsHeadingY = 208;
inline constexpr int kAutoDnsY = 230;
inline constexpr int kManualDnsY = 252;
inline constexpr int kDns1Y = 274;
inline constexpr int kDns2Y = 298;
inline constexpr int kDdnsHeadingY = 334;
inline constexpr QSize kDdnsButtonSize{72, 24};
inline constexpr int kPortHeadingY = 372;
inline constexpr int kHttpY = 396;
inline constexpr int kControlY = 422;
inline constexpr int kPortCheckWidth = 100;
inline constexpr int kPortFieldX = 150;
inline constexpr int kPortFieldWidth = 80;
}  // namespace network_layout

class MFormSetupNetwork : public MFormBase {
  Q_OBJECT
 public:
  // Control ids.
  enum : int {
    kId = 2201,
    kPw = 2202,
    kDhcp = 2327,
    kStatic = 2328,
    kIp = 2329,
    kMask = 2330,
    kGateway = 2331,
    kManualDns = 2332,
    kAutoDns = 2333,
    kDns1 = 2334,
    kDns2 = 2335,
    kPppoe = 2336,
    kHttpPort = 2337,
    kControlPort = 2338,
    kHttp = 2339,
    kControl = 2340,
    kDdns = 2510,
  };

  MFormSetupNetwork(QWidget* parent, SetupLink& link, int slot);
  ~MFormSetupNetwork() override;

  void Load(int slot) override;
  // 0 when a check failed or the request did not go out (a box said why);
  // 1 otherwise, also when the person chose not to save.
  int Save(int slot) override;

  // The address and DNS choices shown now.
  AddressMode Address() const;
  bool ManualDns() const;
  // What Save would read from the controls now.
  NetworkControls Shown() const;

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
  MEdit* Field(int id, QRect frame, int maxLength);
  void Heading(const QString& text, QPoint at);
  void Label(const QString& text, QPoint at);
  void OnReply(const char* var);
  void OnAddressChoice(int id);
  void OnDnsChoice(int id);
  void OnPortCheck(int id);
  // Offers the DDNS popup (the question first); a saved change marks the
  // window's restart.
  void OfferDdns();
  void OpenDdns();
  void SelectAddress(AddressMode mode);
  void SelectDns(bool manual);
  void SetPortChecked(MCheckBox* check, MEdit* field, bool on, int resetPort);
  QWidget* FocusTarget(NetworkField field) const;

  MCheckBoxGroup* address_;
  MCheckBoxGroup* dns_;
  MCheckBox* pppoe_ = nullptr;
  MCheckBox* dhcp_ = nullptr;
  MCheckBox* static_ = nullptr;
  MCheckBox* autoDns_ = nullptr;
  MCheckBox* manualDns_ = nullptr;
  MCheckBox* http_ = nullptr;
  MCheckBox* control_ = nullptr;
  MEdit* id_ = nullptr;
  MEdit* pw_ = nullptr;
  MEdit* ip_ = nullptr;
  MEdit* mask_ = nullptr;
  MEdit* gateway_ = nullptr;
  MEdit* dns1_ = nullptr;
  MEdit* dns2_ = nullptr;
  MEdit* httpPort_ = nullptr;
  MEdit* controlPort_ = nullptr;
  MButton* ddns_ = nullptr;
  std::vector<PaintedText> texts_;
};
