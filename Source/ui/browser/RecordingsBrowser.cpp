/*
 * A window that lists recorded video files in a tree (pane, day, hour, file) and plays the chosen
 * one. A playback clock maps the current time to a file position. On each timer tick, Advance
 * steps the player until it passes that position, renders each picture into RecordingPictureView
 * and updates the slider. OnSound plays mu-law sound only at normal speed while playing. At a
 * file's end, a file still being written is waited on; otherwise the next file may be opened.
 * OpenRecordingsBrowser keeps one window at a time, and snapshots save the paused picture to the
 * capture directory.
 */
#include "browser/RecordingsBrowser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <utility>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "MessageRouter.h"
#include "StringTable.h"
#include "audio/MuLaw.h"
#include "audio/QtAudioDevices.h"
#include "base/RecordPaths.h"
#include "base/avxxx.h"
#include "base/base.h"
#include "form/FormContext.h"
#include "pane/MViewer.h"
#include "pane/PaneMenu.h"
#include "video/Convert.h"
#include "video/JpegSnapshot.h"

namespace {

QString Ui(UiText key) { return QString::fromUtf8(UiString(key)); }

// The speed choices of the combo box, in its order; kNormalSpeed is the index of 1.0, selected at
// start.
const double kSpeeds[] = {0.5, 1.0, 2.0, 4.0};
constexpr int kNormalSpeed = 1;
// Pictures decoded per tick at most; behind by more than this, the clock
// waits for the pictures instead of skipping ahead.
constexpr int kMaxStepsPerTick = 8;
// In microseconds, like every position here: 500000 is half a second of file time.
constexpr std::int64_t kMaxLagUs = 500000;

// Formats microseconds as minutes:seconds.hundredths, negatives as zero; e.g. 83456789 us gives 83
// s, so "1:23.45".
QString Clock(std::int64_t us) {
  if (us < 0) us = 0;
  const std::int64_t s = us / 1000000;
  return QString::asprintf("%lld:%02lld.%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60),
                           static_cast<long long>(us % 1000000 / 10000));
}

// Length column text: a note for a file still being written, a dash for an unknown length, else
// minutes:seconds, e.g. 125 s as "2:05".
QString LengthText(const RecordingFile& f) {
  if (f.beingWritten) return Ui(UiText::kRecordingsBeingWritten);
  if (!f.length.Known()) return QStringLiteral("-");
  const std::uint64_t s = f.length.Microseconds() / 1000000;
  return QString::asprintf("%llu:%02llu", static_cast<unsigned long long>(s / 60),
                           static_cast<unsigned long long>(s % 60));
}

// Adds seconds by letting mktime normalise an overflowing tm_sec into minutes, hours and days,
// with tm_isdst -1 so it decides daylight time itself; e.g. 23:59:50 plus 15 gives 00:00:05 of the
// next day. A failing mktime returns the start unchanged.
LocalTime AddSeconds(const LocalTime& t, std::int64_t seconds) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second + static_cast<int>(seconds);
  tm.tm_isdst = -1;
  const std::time_t at = std::mktime(&tm);
  return at == static_cast<std::time_t>(-1) ? t : ToLocalTime(at);
}

// Every error other than missing or vanished is reported as damaged.
QString ReasonText(PlayerError e) {
  switch (e) {
    case PlayerError::kMissing: return Ui(UiText::kRecordingsMissing);
    case PlayerError::kVanished: return Ui(UiText::kRecordingsVanished);
    default: return Ui(UiText::kRecordingsDamaged);
  }
}

}  // namespace

// The picture area: paints the player's converted picture, centred, at the
// size it was converted for (no scaling while painting).
class RecordingPictureView : public QWidget {
 public:
  // Opaque painting: paintEvent fills the whole area itself, so Qt need not clear it first.
  explicit RecordingPictureView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(320, 240);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  // Filled by ShowCurrent through the player's Render, already at the size Fit chose.
  PlayerPicture picture;
  // Called on every resize; the browser sets it to re-render the current picture at the new size.
  std::function<void()> resized;

  // The largest size of W x H proportions inside the area.
  QSize Fit(int width, int height) const {
    // A zero or negative size (nothing open) gives an empty size, which makes ShowCurrent render
    // nothing; each side is at least 2. E.g. 640x480 in a 1000x600 area gives 800x600.
    if (width <= 0 || height <= 0) return {};
    const QSize s = QSize(width, height).scaled(size(), Qt::KeepAspectRatio);
    return QSize(std::max(2, s.width()), std::max(2, s.height()));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Only black is drawn until an RGB32 picture is held; the QImage wraps the pixels without
    // copying and lives only during this paint.
    if (picture.pixels.empty() || picture.kind != kKindRGB32) return;
    const QImage image(picture.pixels.data(), picture.width, picture.height, picture.pitch, QImage::Format_RGB32);
    // Centred: e.g. an 800-wide picture in a 1000-wide area is drawn at x = 100, leaving black
    // bars at the sides.
    p.drawImage(QPoint((width() - picture.width) / 2, (height() - picture.height) / 2), image);
  }
  void resizeEvent(QResizeEvent*) override {
    if (resized) resized();
  }
};

// The audio sink and the widgets must exist before Rescan fills the tree and UpdateControls sets
// the buttons. The player's sound goes to OnSound, and its time argument is ignored.
RecordingsBrowser::RecordingsBrowser(std::string recordDir, std::string captureDir, QWidget* parent)
    : QWidget(parent), recordDir_(std::move(recordDir)), captureDir_(std::move(captureDir)) {
  setWindowFlag(Qt::Window);
  setWindowTitle(Ui(UiText::kRecordingsTitle));
  elapsed_.start();
  player_.SetAudioSink([this](const std::uint8_t* data, int size, std::int64_t) { OnSound(data, size); });
  BuildUi();
  Rescan();
  UpdateControls();
}

// Closes the device only if OnSound opened it.
RecordingsBrowser::~RecordingsBrowser() {
  if (audioOpen_) audio_->Close();
}

// The old output is closed first if it is open; the new one is opened lazily on the first accepted
// sound.
void RecordingsBrowser::SetAudioOutput(std::unique_ptr<AudioOutput> output) {
  if (audioOpen_) audio_->Close();
  audioOpen_ = false;
  audio_ = std::move(output);
}

// Only mu-law sound is played, and only while playing at x1; other codecs and speeds are dropped.
// The device opens on the first accepted block. If opening fails, the output is discarded, so
// every later block returns at the null check.
void RecordingsBrowser::OnSound(const std::uint8_t* data, int size) {
  if (audio_ == nullptr || !playing_ || clock_.Speed() != 1.0 || size <= 0 ||
      player_.AudioFormat().codecId != static_cast<int>(AV_CODEC_ID_PCM_MULAW)) {
    return;
  }
  if (!audioOpen_) {
    audioOpen_ = audio_->Open() == 1 && audio_->Play() == 1;
    if (!audioOpen_) {
      LogMessage("%s:%d\r\n", LOGPOS);
      audio_.reset();  // no device: the file plays without sound
      return;
    }
  }
  // pcm_ grows to size elements and never shrinks; the write of size*2 bytes implies two bytes per
  // decoded sample.
  if (pcm_.size() < static_cast<std::size_t>(size)) pcm_.resize(static_cast<std::size_t>(size));
  UlawToLinear(data, size, pcm_.data());
  const int written = audio_->Write(reinterpret_cast<const std::uint8_t*>(pcm_.data()), size * 2);
  // A lost device gets one Restore attempt per lost write; a failed restore is only logged.
  if (written == AudioOutput::kLost && audio_->Restore() != 1) LogMessage("%s:%d\r\n", LOGPOS);
}

// Stops and rewinds the open device without closing it, so audio_->Play() can resume it later.
void RecordingsBrowser::SilenceSound() {
  if (!audioOpen_) return;
  audio_->Stop();
  audio_->Rewind();
}

void RecordingsBrowser::BuildUi() {
  tree_ = new QTreeWidget(this);
  tree_->setColumnCount(3);
  tree_->setHeaderLabels({Ui(UiText::kRecordingsColumnStart), Ui(UiText::kRecordingsColumnLength),
                          Ui(UiText::kRecordingsColumnKind)});
  tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Activation and a single click both open a file; OnItemActivated ignores rows without a path
  // and the file already open.
  connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) { OnItemActivated(item); });
  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { OnItemActivated(item); });

  view_ = new RecordingPictureView(this);
  // Forced, because a resize leaves the position unchanged and the unforced path would skip it.
  view_->resized = [this] { ShowCurrent(true); };
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(0, 0);
  // updatingSlider_ marks values set by UpdateSlider, so only a user's move seeks; the slider
  // counts milliseconds.
  connect(slider_, &QSlider::valueChanged, this, [this](int ms) {
    if (!updatingSlider_) SeekTo(static_cast<std::int64_t>(ms) * 1000);
  });
  play_ = new QPushButton(Ui(UiText::kRecordingsPlay), this);
  // One button toggles between pause and play according to Playing().
  connect(play_, &QPushButton::clicked, this, [this] { Playing() ? Pause() : Play(); });
  step_ = new QPushButton(Ui(UiText::kRecordingsStep), this);
  connect(step_, &QPushButton::clicked, this, [this] { StepFrame(); });
  speed_ = new QComboBox(this);
  for (const double s : kSpeeds) speed_->addItem(QStringLiteral("x") + QString::number(s));
  speed_->setCurrentIndex(kNormalSpeed);
  speed_->setToolTip(Ui(UiText::kRecordingsSpeed));
  // A speed change restarts the clock rate from now. Any speed but x1 silences the sound, which
  // OnSound drops anyway, and a return to x1 resumes the device while playing.
  connect(speed_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i < 0 || i >= static_cast<int>(std::size(kSpeeds))) return;
    clock_.SetSpeed(kSpeeds[i], NowUs());
    if (kSpeeds[i] != 1.0) SilenceSound();
    else if (playing_ && audioOpen_) audio_->Play();
  });
  next_ = new QCheckBox(Ui(UiText::kRecordingsNextFile), this);
  next_->setChecked(continueWithNext_);
  connect(next_, &QCheckBox::toggled, this, [this](bool on) { continueWithNext_ = on; });
  snapshot_ = new QPushButton(Ui(UiText::kRecordingsSnapshot), this);
  connect(snapshot_, &QPushButton::clicked, this, [this] { SaveSnapshot(); });
  refresh_ = new QPushButton(Ui(UiText::kRecordingsRefresh), this);
  connect(refresh_, &QPushButton::clicked, this, [this] { Rescan(); });
  position_ = new QLabel(this);
  status_ = new QLabel(this);
  status_->setWordWrap(true);

  auto* controls = new QHBoxLayout;
  controls->addWidget(play_);
  controls->addWidget(step_);
  controls->addWidget(speed_);
  controls->addWidget(next_);
  controls->addStretch(1);
  controls->addWidget(position_);
  controls->addWidget(snapshot_);
  controls->addWidget(refresh_);
  auto* right = new QWidget(this);
  auto* column = new QVBoxLayout(right);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(view_, 1);
  column->addWidget(slider_);
  column->addLayout(controls);
  column->addWidget(status_);
  auto* split = new QSplitter(this);
  split->addWidget(tree_);
  split->addWidget(right);
  split->setStretchFactor(1, 1);
  split->setSizes({280, 660});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(split);
  resize(960, 600);
}

// Rebuilds the tree from a fresh scan. Hour, day and pane rows left without file rows are deleted,
// so no empty branch shows. Each file row stores its path under kPathRole, which SelectRow and
// OnItemActivated match.
void RecordingsBrowser::Rescan() {
  index_ = ScanRecordings(recordDir_);
  tree_->clear();
  for (const RecordingPane& pane : index_.panes) {
    auto* paneItem = new QTreeWidgetItem(tree_, {Ui(UiText::kRecordingsPane).arg(pane.slot + 1)});
    for (const RecordingDay& day : pane.days) {
      auto* dayItem = new QTreeWidgetItem(paneItem, {QString::asprintf("%04d-%02d-%02d", day.year, day.month, day.day)});
      for (const RecordingHour& hour : day.hours) {
        auto* hourItem = new QTreeWidgetItem(dayItem, {QString::asprintf("%02d:00", hour.hour)});
        for (const RecordingFile& f : hour.files) {
          if (!f.name.IsVideo()) continue;  // slides are not listed
          QString start = QString::asprintf("%02d:%02d:%02d", f.name.start.hour, f.name.start.minute, f.name.start.second);
          if (f.name.copy > 0) start += QStringLiteral(" (%1)").arg(f.name.copy);
          const bool alarm = f.name.kind == RecordingKind::kAlarm;
          auto* item = new QTreeWidgetItem(hourItem, {start, LengthText(f), alarm ? Ui(UiText::kRecordingsAlarm) : QString()});
          item->setData(0, kPathRole, QString::fromStdString(f.path));
          item->setToolTip(0, QString::fromStdString(f.path));
          if (alarm) {
            // Alarm recordings are red in all three columns.
            for (int c = 0; c < 3; ++c) item->setForeground(c, QColor(200, 0, 0));
          }
        }
        if (hourItem->childCount() == 0) delete hourItem;
      }
      if (dayItem->childCount() == 0) delete dayItem;
    }
    if (paneItem->childCount() == 0) delete paneItem;
  }
  // With no rows, the status line names the record directory; otherwise the open file's row is
  // selected again, since clear() dropped the selection.
  if (tree_->topLevelItemCount() == 0) {
    status_->setText(Ui(UiText::kRecordingsNone).arg(QString::fromStdString(recordDir_)));
  } else if (player_.IsOpen()) {
    SelectRow(player_.Path());
  }
}

// Selects the first row whose stored path equals |path|; with no such row the selection stays as
// it is.
void RecordingsBrowser::SelectRow(const std::string& path) {
  const QString wanted = QString::fromStdString(path);
  for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
    if ((*it)->data(0, kPathRole).toString() == wanted) {
      tree_->setCurrentItem(*it);
      tree_->scrollToItem(*it);
      return;
    }
  }
}

void RecordingsBrowser::OnItemActivated(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  const QString path = item->data(0, kPathRole).toString();
  // A click on the row already open does nothing, so it neither restarts nor pauses that file.
  if (path.isEmpty() || path.toStdString() == player_.Path()) return;
  if (OpenFile(path.toStdString())) Play();
}

// Pauses first so no tick steps the old file. On failure the row is still selected and OnError
// shows the reason. On success the clock starts at the player's position (a negative one taken as
// 0) and the first picture is forced out.
bool RecordingsBrowser::OpenFile(const std::string& path) {
  Pause();
  shownPosition_ = -1;
  sliderMaxMs_ = 0;
  view_->picture.pixels.clear();
  const PlayerResult r = player_.Open(path);
  SelectRow(path);
  if (r == PlayerResult::kError) {
    OnError();
    view_->update();
    return false;
  }
  status_->setText(QString::fromStdString(path));
  clock_.Start(std::max<std::int64_t>(player_.Position(), 0), NowUs());
  ShowCurrent(true);
  view_->update();
  UpdateControls();
  return true;
}

void RecordingsBrowser::Play() {
  if (!player_.IsOpen()) return;
  // At the end of a finished file, play starts it again.
  if (player_.AtEnd() && !FileIsBeingWritten(player_.Path())) SeekTo(0);
  // Only a file still open after that seek is played.
  if (!player_.IsOpen()) return;
  playing_ = true;
  // The clock restarts at the player's position, so time spent paused never makes it jump ahead.
  clock_.Start(std::max<std::int64_t>(player_.Position(), 0), NowUs());
  clock_.SetPaused(false, NowUs());
  if (audioOpen_) audio_->Play();
  // tick_ drives Advance through timerEvent every kTickMs.
  tick_.start(kTickMs, this);
  UpdateControls();
}

// Also works with nothing open: it only stops the tick, the sound and the clock, and refreshes the
// buttons.
void RecordingsBrowser::Pause() {
  playing_ = false;
  tick_.stop();
  SilenceSound();
  clock_.SetPaused(true, NowUs());
  UpdateControls();
}

// Steps one picture while paused; the clock restarts at the new position so a later Play continues
// from there.
void RecordingsBrowser::StepFrame() {
  Pause();
  if (!player_.IsOpen()) return;
  const PlayerResult r = player_.Step();
  if (r == PlayerResult::kError) {
    OnError();
    return;
  }
  ShowCurrent();
  clock_.Start(std::max<std::int64_t>(player_.Position(), 0), NowUs());
}

// Drops the sound queued for the old place and restarts the device at once while playing. The
// picture at the new place is forced out, and the clock restarts there so Advance does not step to
// catch up with the old clock.
void RecordingsBrowser::SeekTo(std::int64_t positionUs) {
  if (!player_.IsOpen()) return;
  SilenceSound();
  if (playing_ && audioOpen_) audio_->Play();
  const PlayerResult r = player_.SeekTo(positionUs);
  if (r == PlayerResult::kError) {
    OnError();
    return;
  }
  ShowCurrent(true);
  clock_.Start(std::max<std::int64_t>(player_.Position(), 0), NowUs());
}

// Accepts only a value listed in kSpeeds; selecting its index fires the combo box handler, which
// sets the clock. Other values are ignored.
void RecordingsBrowser::SetSpeed(double speed) {
  for (int i = 0; i < static_cast<int>(std::size(kSpeeds)); ++i) {
    if (kSpeeds[i] == speed) speed_->setCurrentIndex(i);  // sets the clock
  }
}

void RecordingsBrowser::SetContinueWithNext(bool on) { next_->setChecked(on); }

// Only tick_'s timer is handled here; any other timer goes to QWidget.
void RecordingsBrowser::timerEvent(QTimerEvent* e) {
  if (e->timerId() == tick_.timerId()) {
    Advance();
    return;
  }
  QWidget::timerEvent(e);
}

// Shows and steps pictures until the player passes the clock's target, at most kMaxStepsPerTick
// per tick. E.g. player at 0, target 120000, pictures every 40000 us: the pictures at 0, 40000,
// 80000 and 120000 are shown, and the player ends at 160000.
void RecordingsBrowser::Advance() {
  if (!playing_ || !player_.IsOpen()) return;
  const std::int64_t target = clock_.PositionAt(NowUs());
  for (int i = 0; i < kMaxStepsPerTick; ++i) {
    if (player_.Position() > target) return;  // its time has not come yet
    ShowCurrent();
    const PlayerResult r = player_.Step();
    if (r == PlayerResult::kEnd) {
      OnEnd();
      return;
    }
    if (r == PlayerResult::kError) {
      OnError();
      return;
    }
  }
  // E.g. target 2000000 with the player at 1400000 after eight steps is 600000 behind, over the
  // limit, so the clock restarts from 1400000.
  if (player_.Position() < target - kMaxLagUs) clock_.Start(player_.Position(), NowUs());
}

// Shows the last picture first. For a file still being written, playing_ and the tick stay on, so
// Advance keeps trying to step.
void RecordingsBrowser::OnEnd() {
  ShowCurrent();
  const std::string path = player_.Path();
  if (FileIsBeingWritten(path)) {
    // The recorder is still at it: wait here for what it writes next.
    clock_.Start(player_.Position(), NowUs());
    return;
  }
  if (continueWithNext_) {
    // Files made since the scan are newer than every file it listed: the
    // folder is read again only when the scan knows of no next file.
    const RecordingFile* next = index_.Next(path);
    if (next == nullptr) {
      Rescan();
      // Rescan rebuilt index_, so the next file is looked up again in the new index.
      next = index_.Next(path);
    }
    if (next != nullptr) {
      const std::string nextPath = next->path;
      if (OpenFile(nextPath)) {
        // OpenFile paused and restarted the clock for the new file; Play resumes the tick.
        Play();
        return;
      }
      return;  // its failure is on the status line
    }
  }
  // When continuing is off or there is no next file, playback stops at the end, and a later Play
  // starts the file again from 0.
  Pause();
}

// Pauses and names the file and the reason on the status line; the picture already shown is kept.
void RecordingsBrowser::OnError() {
  Pause();
  status_->setText(Ui(UiText::kRecordingsCannotPlay)
                       .arg(QString::fromStdString(player_.Path()), ReasonText(player_.Error())));
  UpdateControls();
}

// Renders the current picture at the size Fit gives and refreshes the slider. Without |force|, a
// position already shown is skipped, so a tick that did not step draws nothing twice. A negative
// position, an empty fit or a failed render leaves shownPosition_ unchanged.
void RecordingsBrowser::ShowCurrent(bool force) {
  const std::int64_t at = player_.Position();
  if (at < 0 || (!force && at == shownPosition_)) return;
  const QSize size = view_->Fit(player_.Width(), player_.Height());
  if (size.isEmpty() || !player_.Render(kKindRGB32, size.width(), size.height(), &view_->picture)) return;
  shownPosition_ = at;
  view_->update();
  UpdateSlider();
}

// The range is the duration in ms when known, else the furthest position reached so far, kept in
// sliderMaxMs_. Both values are capped at INT32_MAX for QSlider's int range.
void RecordingsBrowser::UpdateSlider() {
  const std::int64_t at = std::max<std::int64_t>(player_.Position(), 0) / 1000;
  const std::int64_t length = player_.Duration() >= 0 ? player_.Duration() / 1000 : std::max(sliderMaxMs_, at);
  sliderMaxMs_ = length;
  updatingSlider_ = true;
  slider_->setRange(0, static_cast<int>(std::min<std::int64_t>(length, INT32_MAX)));
  slider_->setValue(static_cast<int>(std::min<std::int64_t>(at, INT32_MAX)));
  updatingSlider_ = false;
  position_->setText(Clock(player_.Position()) + QStringLiteral(" / ") +
                     (player_.Duration() >= 0 ? Clock(player_.Duration()) : QStringLiteral("?")));
}

void RecordingsBrowser::UpdateControls() {
  const bool open = player_.IsOpen();
  play_->setText(playing_ ? Ui(UiText::kRecordingsPause) : Ui(UiText::kRecordingsPlay));
  play_->setEnabled(open);
  step_->setEnabled(open);
  slider_->setEnabled(open);
  // Snapshot needs a paused player with a picture position, matching SaveSnapshot's refusal while
  // playing.
  snapshot_->setEnabled(open && !playing_ && player_.Position() >= 0);
}

QString RecordingsBrowser::StatusText() const { return status_->text(); }

// Saves only while paused. The time is the recording's start plus the position in whole seconds,
// e.g. start 10:15:30 at 95.8 s gives 10:17:05. A path that is not a recording uses the current
// local time and slot 0.
bool RecordingsBrowser::SaveSnapshot(std::string* saved) {
  const std::uint8_t* picture = player_.Picture();
  if (playing_ || picture == nullptr) return false;
  RecordingName name = ParseRecordingPath(player_.Path());
  const LocalTime at = name.IsRecording() ? AddSeconds(name.start, player_.Position() / 1000000) : SystemLocalTime();
  if (!CreateDirectories(captureDir_)) {
    LogMessage("%s:%d (%s)\r\n", LOGPOS, captureDir_.c_str());
    status_->setText(Ui(UiText::kRecordingsSnapshotFailed).arg(QString::fromStdString(captureDir_)));
    return false;
  }
  const std::string first = SnapshotFilePath(captureDir_, name.IsRecording() ? name.slot : 0, at);
  std::string path = first;
  std::error_code ec;
  // A picture of the same second saved before keeps its file.
  for (int n = 1; std::filesystem::exists(path, ec) && n <= avxxx::kMaxNameSuffix; ++n) {
    path = NumberedFilePath(first, n);
  }
  // A failed write is logged and shown; *saved is set only on success.
  if (WriteSnapshotFile(picture, player_.Width(), player_.Height(), player_.Range(), path.c_str()) != 1) {
    LogMessage("%s:%d (%s)\r\n", LOGPOS, path.c_str());
    status_->setText(Ui(UiText::kRecordingsSnapshotFailed).arg(QString::fromStdString(path)));
    return false;
  }
  status_->setText(Ui(UiText::kRecordingsSnapshotSaved).arg(QString::fromStdString(path)));
  if (saved != nullptr) *saved = path;
  return true;
}

// |form| is captured by reference, so it must outlive the router's command.
void RegisterRecordingsBrowser(MessageRouter& router, FormContext& form, QWidget* window) {
  router.RegisterCommand(kMenuRecordings, [&form, window] { OpenRecordingsBrowser(form, window); });
}

// At most one browser at a time: the static QPointer becomes null once the window, deleted on
// close, is destroyed; while it lives, the open one is restored and raised. The directories come
// from the form's current pane, and with no pane nothing opens and null is returned.
RecordingsBrowser* OpenRecordingsBrowser(FormContext& form, QWidget* window) {
  static QPointer<RecordingsBrowser> open;
  if (open) {
    open->showNormal();
    open->raise();
    open->activateWindow();
    return open;
  }
  MViewer* pane = form.CurrentPane();
  if (pane == nullptr) {
    LogMessage("%s:%d\r\n", LOGPOS);
    return nullptr;
  }
  PaneRecording& recording = pane->Session().Recording();
  // The pane directory's parent is the record directory; reading it stores
  // nothing (the pane's own recording stores the default when it starts).
  const std::string recordDir = std::filesystem::path(recording.StoredPaneDir()).parent_path().string();
  auto* browser = new RecordingsBrowser(recordDir, recording.Recorder().CaptureDir(), window);
  // Without ready audio no output is given, and the browser plays silently since OnSound returns
  // while audio_ is null.
  if (form.AudioReady()) browser->SetAudioOutput(std::make_unique<QtAudioOutput>());
  browser->setAttribute(Qt::WA_DeleteOnClose);
  open = browser;
  browser->show();
  browser->raise();
  browser->activateWindow();
  return browser;
}
