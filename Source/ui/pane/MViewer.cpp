/*
 * One pane of the viewer: a widget that owns a ViewerSession and switches between a sign-in panel
 * and the video view as the session's state changes. The panel pushes each edit straight into the
 * session through TakeEdits, and ShowFields writes the session's values back with that path
 * suppressed. Mouse, wheel and key input steer or zoom the camera, select the pane or ask for full
 * screen, and requests to the form are posted through PostToParent. The context menu is built from
 * a model of the session's state, and the chosen entry expands into actions run here.
 */
#include "pane/MViewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QWheelEvent>

#include "controls/MButton.h"
#include "controls/MInfoBox.h"
#include "controls/FitText.h"
#include "controls/MessageBoxes.h"
#include "controls/Skin.h"
#include "StringTable.h"
#include "TopMost.h"
#include "base/base.h"

namespace {

const QColor kPanelGreen(165, 198, 99);
const QColor kFrameGreen(86, 140, 0);
const QColor kBannerBlue(0, 0, 255);
// Below this width the panel uses its narrow layout, with shorter edits and the port box and
// sign-in button moved left.
constexpr int kNarrowWidth = 320;
// The motion and sensor labels at the pane's bottom right.
constexpr QSize kAlarmLabelSize{59, 15};
const QColor kAlarmGreen(0, 225, 0);
// This is the duration handed to ShowModeless for each pane message box.
constexpr int kBoxMilliseconds = 5000;

QFont PanelFont(int pixelHeight) {
  QFont f = skin::BoldFont();
  f.setPixelSize(pixelHeight);
  return f;
}

// The sign-in panel paints its green background, the white edit boxes and
// their captions.
class SignInPanel : public QWidget {
 public:
  explicit SignInPanel(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), kPanelGreen);
    p.setFont(PanelFont(13));
    const bool narrow = width() < kNarrowWidth;
    // The frames match LayoutPanel, sitting one pixel around each edit: for the first row the
    // frame spans (49,19) to (right,40) and the edit spans (50,20) to (right-1,39).
    const int right = narrow ? 227 : 250;
    const char* captions[] = {"Url:", "Id:", "Pw:", "Alias:"};
    for (int i = 0; i < 4; ++i) {
      const int top = 20 + 30 * i;
      p.setPen(kFrameGreen);
      p.setBrush(Qt::white);
      p.drawRect(QRect(QPoint(49, top - 1), QPoint(right, top + 20)));
      // The first row also frames the port edit to the right of the address.
      if (i == 0) p.drawRect(QRect(QPoint(narrow ? 236 : 259, top - 1), QPoint(narrow ? 267 : 310, top + 20)));
      p.setPen(Qt::white);
      // A caption too wide for its box steps down in size, never cut.
      const QRect box(i == 3 ? 0 : 10, top, i == 3 ? 40 : 30, 20);
      const QString caption = QString::fromLatin1(captions[i]);
      p.setFont(fit::FittingFont(PanelFont(13), caption, box.width()));
      p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, caption);
    }
  }
};

QLineEdit* MakeEdit(QWidget* parent, int id, int maxLength) {
  auto* e = new QLineEdit(parent);
  // The numeric id is kept as the object name.
  e->setObjectName(QString::number(id));
  e->setMaxLength(maxLength);
  e->setFrame(false);
  e->setFont(PanelFont(13));
  return e;
}

QCheckBox* MakeBox(QWidget* parent, int id, const char* text) {
  auto* b = new QCheckBox(QString::fromLatin1(text), parent);
  b->setObjectName(QString::number(id));
  b->setFont(PanelFont(11));
  b->setStyleSheet(QStringLiteral("color: white"));
  return b;
}

}  // namespace

MViewer::MViewer(QWidget* parent, QObject* form, int slot, int settingsIndex, const QRect& cellRect,
                 const SessionOptions& options)
    : QWidget(parent), slot_(slot), form_(form), view_(new VideoView(this)) {
  setGeometry(cellRect);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // surface_ is created before session_ because the session is given its pointer.
  surface_ = std::make_unique<PaneSurface>(view_);
  session_ = std::make_unique<ViewerSession>(slot, settingsIndex, surface_.get(), this, this, options);
  connect(session_.get(), &ViewerSession::stateChanged, this, &MViewer::OnStateChanged);
  connect(session_.get(), &ViewerSession::fieldsChanged, this, &MViewer::ShowFields);
  connect(session_.get(), &ViewerSession::alarmLabelsChanged, this, &MViewer::ShowAlarmLabels);
  // The view stays hidden until OnStateChanged sees a live state.
  view_->hide();
  // The overlay is a child of the view, so it moves with the picture and hides with it.
  health_ = new HealthOverlay(view_);
  BuildPanel();
  for (QLabel** label : {&motionLabel_, &sensorLabel_}) {
    *label = new QLabel(this);
    (*label)->setFixedSize(kAlarmLabelSize);
    (*label)->setAlignment(Qt::AlignCenter);
    (*label)->setFont(PanelFont(11));
    (*label)->setAutoFillBackground(true);
    (*label)->hide();
  }
  ShowSignInPanel(true);
  // A stored Zoom setting asks the form to enlarge this pane; the request is posted, not called.
  if (ReadSettingDword(session_->Settings(), "Zoom", "Enable", 0) != 0) {
    PostToParent(WM_PANE_ENLARGE, slot_, reinterpret_cast<std::intptr_t>(this));
  }
}

MViewer::~MViewer() {
  // Any open box closes and the session logs out before the session is destroyed.
  CloseCurrentBox();
  session_->LogOut();
  session_.reset();  // the render stops before the surface and view go
}

void MViewer::BuildPanel() {
  panel_ = new SignInPanel(this);
  address_ = MakeEdit(panel_, kIdAddressEdit, 259);
  port_ = MakeEdit(panel_, kIdPortEdit, 7);
  // The validator allows 0 to 9999999, the seven digits the edit's length permits.
  port_->setValidator(new QIntValidator(0, 9999999, port_));
  user_ = MakeEdit(panel_, kIdUserEdit, 31);
  password_ = MakeEdit(panel_, kIdPasswordEdit, 31);
  password_->setEchoMode(QLineEdit::Password);
  alias_ = MakeEdit(panel_, kIdAliasEdit, 31);
  mjpeg_ = MakeBox(panel_, kIdMjpegBox, "Use Motion JPEG");
  saveId_ = MakeBox(panel_, kIdSaveIdBox, "Save ID on this computer");
  autoSignIn_ = MakeBox(panel_, kIdAutoSignInBox, "Signin Automatically");
  signIn_ = MButton::Labelled(panel_, kIdSignInButton, 230, 170, QSize(72, 24),
                              QString::fromUtf8(UiString(UiText::kSignIn)));

  // The first fill runs before any change signal is connected, so it never reaches TakeEdits.
  ShowFields();

  connect(signIn_, &MButton::clicked, this, &MViewer::OnSignInButton);
  // What the user types or ticks goes into the session at once.
  for (QLineEdit* e : {address_, port_, user_, password_, alias_}) {
    connect(e, &QLineEdit::textChanged, this, &MViewer::TakeEdits);
  }
  // Toggling is connected to TakeEdits before the toggle handlers below, so the session gets the
  // new tick before they clear stored settings.
  for (QCheckBox* b : {mjpeg_, saveId_, autoSignIn_}) connect(b, &QCheckBox::toggled, this, &MViewer::TakeEdits);
  connect(saveId_, &QCheckBox::toggled, this, &MViewer::OnSaveIdToggled);
  connect(autoSignIn_, &QCheckBox::toggled, this, &MViewer::OnAutoSignInToggled);
  for (QLineEdit* e : {address_, port_, user_, password_, alias_}) {
    // Return in any edit acts like the sign-in button.
    connect(e, &QLineEdit::returnPressed, this, &MViewer::OnSignInButton);
  }
  LayoutPanel();
}

void MViewer::LayoutPanel() {
  panel_->setGeometry(rect());
  view_->setGeometry(rect());
  const bool narrow = width() < kNarrowWidth;
  const int right = narrow ? 227 : 250;
  address_->setGeometry(QRect(QPoint(50, 20), QPoint(right - 1, 39)));
  port_->setGeometry(narrow ? 237 : 260, 20, narrow ? 30 : 50, 20);
  user_->setGeometry(QRect(QPoint(50, 50), QPoint(right - 1, 69)));
  password_->setGeometry(QRect(QPoint(50, 80), QPoint(right - 1, 99)));
  alias_->setGeometry(QRect(QPoint(50, 110), QPoint(right - 1, 129)));
  mjpeg_->setGeometry(50, 140, 170, 20);
  saveId_->setGeometry(50, 165, 170, 20);
  autoSignIn_->setGeometry(50, 185, 130, 20);
  // A caption too wide for its box in the installed font steps down in size.
  for (QCheckBox* b : {mjpeg_, saveId_, autoSignIn_}) fit::FitCaption(b, PanelFont(11), b->text());
  signIn_->move(narrow ? 200 : 230, narrow ? 185 : 170);
  // The check covers the layout called from BuildPanel, which runs before the constructor creates
  // the alarm labels.
  if (motionLabel_ != nullptr) {
    // The motion label sits 60 pixels from the right edge and the sensor label 60 further left,
    // both 16 above the bottom: a 640 by 480 pane puts them at x 580 and 520, y 464.
    motionLabel_->move(width() - 60, height() - 16);
    sensorLabel_->move(width() - 120, height() - 16);
  }
}

void MViewer::resizeEvent(QResizeEvent*) {
  LayoutPanel();
  // The steering helper is told the new size so its drag arithmetic follows the pane.
  steering_.Resize(width(), height());
}

QWidget* MViewer::Control(int id) const {
  switch (id) {
    case kIdSignInButton: return signIn_;
    case kIdUserEdit: return user_;
    case kIdPasswordEdit: return password_;
    case kIdSaveIdBox: return saveId_;
    case kIdAddressEdit: return address_;
    case kIdPortEdit: return port_;
    case kIdAliasEdit: return alias_;
    case kIdAutoSignInBox: return autoSignIn_;
    case kIdMjpegBox: return mjpeg_;
    default: return nullptr;
  }
}

void MViewer::ShowFields() {
  const SignInFields f = session_->Fields();
  // Showing the session's values is not the user changing them.
  showingFields_ = true;
  const QSignalBlocker b1(mjpeg_), b2(saveId_), b3(autoSignIn_);
  address_->setText(f.url);
  port_->setText(f.port);
  user_->setText(f.id);
  password_->setText(f.password);
  alias_->setText(f.alias);
  mjpeg_->setChecked(f.useMjpeg);
  saveId_->setChecked(f.saveId);
  autoSignIn_->setChecked(f.autoSignIn);
  // The automatic sign-in box is shown only while Save ID is ticked.
  autoSignIn_->setVisible(f.saveId);
  showingFields_ = false;
}

void MViewer::TakeEdits() {
  if (showingFields_) return;
  SignInFields f;
  f.url = address_->text();
  f.port = port_->text();
  f.id = user_->text();
  f.password = password_->text();
  f.alias = alias_->text();
  f.useMjpeg = mjpeg_->isChecked();
  f.saveId = saveId_->isChecked();
  // Automatic sign-in counts only with Save ID ticked, even if its hidden box is still checked.
  f.autoSignIn = saveId_->isChecked() && autoSignIn_->isChecked();
  session_->EditFields(f);
}

int MViewer::SignIn() { return session_->SignIn(); }

void MViewer::OnSignInButton() {
  // Only an idle pane signs in; in any other state the button does nothing.
  if (session_->State() != kPaneIdle) return;
  // An unselected pane posts a request to be selected, then signs in at once without waiting for
  // it.
  if (!selected_) PostToParent(WM_PANE_SELECT, slot_, reinterpret_cast<std::intptr_t>(this));
  SignIn();
}

void MViewer::OnSaveIdToggled(bool on) {
  if (!on) {
    // Unticking Save ID wipes the stored ID and unticks automatic sign-in, whose handler also
    // clears the password. The password is cleared again here because setChecked(false) on an
    // already unticked box emits no toggle.
    WriteSettingString(session_->Settings(), settings::kSigninId, QString());
    autoSignIn_->setChecked(false);
    WriteSettingString(session_->Settings(), settings::kSigninPw, QString());
  }
  autoSignIn_->setVisible(on);
}

void MViewer::OnAutoSignInToggled(bool on) {
  if (!on) WriteSettingString(session_->Settings(), settings::kSigninPw, QString());
}

void MViewer::SetSelected(bool on) {
  selected_ = on;
  // The session's audio is told about the selection.
  session_->Audio().SetSelected(on);
  update();
}

void MViewer::OnStateChanged(int state) {
  // The view shows only from the live state on; below that the black pane shows, with its panel or
  // banner.
  view_->setVisible(state >= kPaneLive);
  ShowAlarmLabels();
  update();
}

// An administrator's live pane shows its motion and sensor counts while the
// switches are on; the motion count turns red while an alarm clip records,
// the sensor count while the sensor is active.
void MViewer::ShowAlarmLabels() {
  const PaneCameraControls& c = session_->Controls();
  // Both labels need group 0 and a live state, and each also needs its own switch on.
  const bool shown = session_->Group() == 0 && session_->State() >= kPaneLive;
  auto paint = [](QLabel* label, bool show, const QString& text, bool alarm) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, kAlarmGreen);
    pal.setColor(QPalette::WindowText, alarm ? QColor(255, 0, 0) : QColor(Qt::white));
    label->setPalette(pal);
    label->setText(text);
    label->setVisible(show);
    // A shown label is raised above the view.
    if (show) label->raise();
  };
  paint(motionLabel_, shown && c.MotionOn(), QStringLiteral("MD:%1").arg(c.MotionCount()),
        session_->Alarms().AlarmRecording());
  paint(sensorLabel_, shown && c.SensorOn(), QStringLiteral("SD:%1").arg(c.SensorCount()), c.SensorActive());
}

void MViewer::OpenViewerBox(int messageId, int kind, const QString& detail) {
  // A pane keeps at most one box, so a new one closes the previous.
  CloseCurrentBox();
  // Any kind other than error or warning gets the notice title and icon.
  const int title = kind == kBoxError ? kTitleError : kind == kBoxWarning ? kTitleWarning : kTitleNotice;
  const int icon = kind == kBoxError ? kIconError : kind == kBoxWarning ? kIconWarning : kIconNotice;
  auto* box = new MInfoBox(title, messageId, icon, detail);
  currentBox_ = box;
  box->ShowModeless(kBoxMilliseconds, this);
}

void MViewer::ShowViewerBox(int messageId, int kind, const QString& detail) { ShowMessage(messageId, kind, detail); }

void MViewer::CloseCurrentBox() {
  if (currentBox_) currentBox_->close();
  currentBox_ = nullptr;
}

void MViewer::RepaintPane() { update(); }

void MViewer::ShowSignInPanel(bool show) {
  // The keys stay with this pane when its panel hides (live start): left to
  // itself the focus would move on to the next pane's address edit and make
  // that pane current.
  if (!show && panel_->isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
  panel_->setVisible(show);
  // Showing the panel hides the view, while hiding it leaves the view to OnStateChanged.
  if (show) view_->hide();
  update();
}

void MViewer::PostToParent(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  PostWindowMessage(form_.data(), message, wParam, lParam);
}

// Restored from the task bar or the tray, in front, its task bar entry
// flashing where the desktop offers that, and on top until EndActivation.
void MViewer::ActivateMainWindow() {
  QWidget* top = window();
  // A minimized or hidden main window is first shown normally so that raising it has an effect.
  if (top->isMinimized() || !top->isVisible()) top->showNormal();
  top->raise();
  top->activateWindow();
  QApplication::alert(top);
  if (!top->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
    // Changing a window flag hides a shown window; show it again in place.
    top->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    top->show();
  }
}

// The user's own always-on-top choice stays.
void MViewer::EndActivation() {
  QWidget* top = window();
  // Returns early when the user chose always-on-top, or when the flag is already off and there is
  // nothing to undo.
  if (AlwaysOnTop() || !top->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return;
  const bool visible = top->isVisible();
  top->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  // The window is shown again only if it was visible, because clearing the flag hides it.
  if (visible) top->show();
}

void MViewer::LeaveFullScreen() {
  // The request is the same full-screen message Enter posts, and is sent only while fullScreen_ is
  // set.
  if (fullScreen_) PostToParent(WM_PANE_FULLSCREEN, slot_, reinterpret_cast<std::intptr_t>(this));
}

void MViewer::MainFocusIn(bool fromOutside) {
  // Only a full-screen pane regaining focus from outside the program raises and activates itself.
  if (!fullScreen_ || !fromOutside) return;
  raise();
  activateWindow();
}

// Losing the main window's focus leaves full screen.
void MViewer::MainFocusOut() { LeaveFullScreen(); }

void MViewer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The pane is opaque to Qt, so every paint must cover the whole rectangle, here with black.
  p.fillRect(rect(), Qt::black);
  // The banner stays up through the reconnect thread's sign-in attempts
  // (states 2 to 5), not only between them.
  const int state = session_->State();
  if (state == kPaneReconnecting || (session_->Reconnecting() && state < kPaneLive)) {
    p.setFont(PanelFont(15));
    p.setPen(kBannerBlue);
    p.drawText(rect(), Qt::AlignCenter, session_->Banner());
  }
}

void MViewer::keyPressEvent(QKeyEvent* e) {
  if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) return;  // other keys swallowed
  // Enter signs in an idle pane and asks for full screen in states above 4; in the states between
  // it does nothing.
  if (session_->State() == kPaneIdle) {
    SignIn();
  } else if (session_->State() > 4) {
    PostToParent(WM_PANE_FULLSCREEN, slot_, reinterpret_cast<std::intptr_t>(this));
  }
}

// The first click on another pane makes it current; a press on the current
// pane begins steering its camera.
void MViewer::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (!selected_) {
    PostToParent(WM_PANE_SELECT, slot_, reinterpret_cast<std::intptr_t>(this));
  } else if (session_->Controls().CanSteer()) {
    steering_.Press(e->position().toPoint().x(), e->position().toPoint().y());
  }
}

// Every model but the fixed one steers by mouse.
bool MViewer::MouseSteers() const { return session_->Info().model != kModelFixed; }

void MViewer::Steer(const std::optional<PtzStep>& step) {
  if (step) session_->Controls().MovePtz(*step);
}

void MViewer::mouseMoveEvent(QMouseEvent* e) {
  // Moves count only during a drag on a camera that steers, and each move may yield a step or
  // none.
  if (!steering_.Dragging() || !MouseSteers()) return;
  Steer(steering_.Move(e->position().toPoint().x(), e->position().toPoint().y()));
}

void MViewer::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Release ends the drag: a camera that steers gets the final step, while any other just drops
  // it.
  if (MouseSteers()) {
    Steer(steering_.Release());
  } else {
    steering_.Cancel();
  }
}

// The wheel zooms a pan/tilt/zoom camera.
void MViewer::wheelEvent(QWheelEvent* e) {
  if (session_->Info().model != kModelPanTilt) return;
  const int delta = e->angleDelta().y();
  // Each wheel event gives one zoom step in its direction, whatever the size of the delta.
  if (delta > 0) session_->Controls().MovePtz(0, 0, 1, 0);
  if (delta < 0) session_->Controls().MovePtz(0, 0, -1, 0);
}

PaneMenuModel MViewer::MenuModel() const {
  PaneMenuInputs in;
  in.state = session_->State();
  in.group = session_->Group();
  in.model = session_->Info().model;
  in.codec = session_->Format().codec;
  in.micOn = session_->Audio().MicOn();
  in.speakerOn = session_->Audio().SpeakerOn();
  const PaneCameraControls& c = session_->Controls();
  in.flashOn = c.FlashOn();
  in.motionOn = c.MotionOn();
  in.mirrored = c.Mirrored();
  in.flipped = c.Flipped();
  // The menu treats either a manual recording or a reserved one as recording.
  in.recording = session_->Recording().Recording() || session_->Recording().ReservationRecording();
  in.enlarged = enlarged_;
  in.fullScreen = fullScreen_;
  in.alwaysOnTop = AlwaysOnTop();
  in.healthOverlay = healthOn_;
  return BuildPaneMenu(in);
}

void MViewer::SetHealthOverlay(bool on) {
  healthOn_ = on;
  // Turning it on only sets the flag, and the overlay appears at the next ShowHealth. Turning it
  // off hides the overlay and resets the rates so old samples do not feed the next figures.
  if (on) return;
  health_->hide();
  healthRates_.Reset();
}

QString MViewer::ShowHealth(const PaneHealth& health) {
  if (!healthOn_) return {};
  // Samples are collected only while the overlay is on.
  healthRates_.Add(health);
  const HealthFigures figures = healthRates_.Figures();
  const bool picture = session_->State() >= kPaneVideoOpen;
  // With no open picture, or over the YUV view, the overlay stays hidden. With a picture the
  // one-line text is returned for the strip, and without one an empty string.
  if (!picture || view_->ShowsYuv()) {
    health_->hide();
    return picture ? HealthLine(health, figures) : QString();
  }
  health_->SetLines(HealthLines(health, figures), figures.stalled);
  // The overlay is raised so it stays above the view's content.
  health_->raise();
  health_->show();
  return {};
}

namespace {

void AddItems(QMenu* menu, const std::vector<PaneMenuItem>& items) {
  for (const PaneMenuItem& item : items) {
    if (item.IsSeparator()) {
      menu->addSeparator();
    } else if (!item.children.empty()) {
      // Items with children become submenus, filled by recursion.
      AddItems(menu->addMenu(QString::fromStdString(item.text)), item.children);
    } else {
      QAction* a = menu->addAction(QString::fromStdString(item.text));
      a->setData(item.id);
      a->setEnabled(item.enabled);
      // Only checked items are made checkable, so unchecked items show no check mark.
      a->setCheckable(item.checked);
      a->setChecked(item.checked);
    }
  }
}

}  // namespace

void MViewer::contextMenuEvent(QContextMenuEvent* e) {
  const PaneMenuModel model = MenuModel();
  // Some states offer no menu at all, and the model decides whether opening it first selects the
  // pane.
  if (model.popup == PanePopup::None) return;
  if (model.selectsPane) PostToParent(WM_PANE_SELECT, slot_, reinterpret_cast<std::intptr_t>(this));
  QMenu menu(this);
  menu.setObjectName(model.popup == PanePopup::Admin  ? QStringLiteral("ADMIN")
                     : model.popup == PanePopup::User ? QStringLiteral("USER")
                                                      : QStringLiteral("RECONNECT"));
  AddItems(&menu, model.items);
  QAction* chosen = menu.exec(e->globalPos());
  // The chosen action's data is the item id set in AddItems, and closing the menu without a choice
  // returns null.
  if (chosen != nullptr) RunMenuCommand(chosen->data().toInt());
}

void MViewer::RunMenuCommand(int id) {
  // One id may expand to several actions, and full screen changes which ones.
  for (const PaneMenuAction& a : PaneMenuActions(id, fullScreen_)) {
    switch (a.kind) {
      // Forward sends the action's number as the command parameter with no pane pointer, while
      // PostToForm uses the number as the message itself.
      case PaneMenuAction::Forward: PostToParent(WM_PANE_COMMAND, static_cast<std::uintptr_t>(a.number), 0); break;
      case PaneMenuAction::PostToForm:
        PostToParent(static_cast<unsigned>(a.number), slot_, reinterpret_cast<std::intptr_t>(this));
        break;
      case PaneMenuAction::ToggleTopMost: ToggleAlwaysOnTop(this); break;
      case PaneMenuAction::LogOut: session_->LogOut(); break;
    }
  }
}
