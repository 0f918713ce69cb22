// The recordings browser: a window over a record directory with the tree of
// panes, days, hours and video files (start time, length, alarm clips and
// files still being written marked), a picture area, and playback controls:
// play and pause, a position slider that seeks, one frame forward, speed
// x0.5 to x4, going on with the pane's next file at the end of one, and a
// snapshot of the paused picture into the capture directory.
//
// The index (RecordingIndex.h) and the player (RecordingPlayer.h) only read:
// the browser never changes, locks or removes a recording. A file the
// recorder is still writing plays as far as it is written and waits there
// for more. Slides are not listed. Recorded mu-law sound plays at speed x1
// through the output the browser is given (silent at other speeds, paused
// or without one).
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioDevice.h"
#include "base/RecordingIndex.h"
#include "video/RecordingPlayer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTreeWidget;
class QTreeWidgetItem;
class RecordingPictureView;

class RecordingsBrowser : public QWidget {
  Q_OBJECT
 public:
  // Item data role of a file row: its path.
  static constexpr int kPathRole = Qt::UserRole + 1;
  // The playback tick while playing.
  static constexpr int kTickMs = 10;

  RecordingsBrowser(std::string recordDir, std::string captureDir, QWidget* parent = nullptr);
  ~RecordingsBrowser() override;

  // Reads the record directory again and rebuilds the tree (the open file
  // stays selected when it is still listed).
  void Rescan();
  // Opens |path| paused on its first picture and selects its row. False
  // (with the reason in the status line) when it cannot be played.
  bool OpenFile(const std::string& path);
  void Play();
  void Pause();
  bool Playing() const { return playing_; }
  void StepFrame();
  void SeekTo(std::int64_t positionUs);
  // 0.5, 1, 2 or 4.
  void SetSpeed(double speed);
  void SetContinueWithNext(bool on);
  // The sound output (opened when the first sound is played, closed with
  // the window); null plays no sound.
  void SetAudioOutput(std::unique_ptr<AudioOutput> output);
  // Saves the paused picture as a JPEG in the capture directory, named for
  // the moment it was recorded; the path in |saved|. False while playing,
  // without a picture, or when it cannot be written.
  bool SaveSnapshot(std::string* saved = nullptr);

  const RecordingPlayer& Player() const { return player_; }
  const RecordingIndex& Index() const { return index_; }
  QTreeWidget* Tree() const { return tree_; }
  QString StatusText() const;
  const std::string& RecordDir() const { return recordDir_; }

 protected:
  void timerEvent(QTimerEvent* e) override;

 private:
  void BuildUi();
  void OnItemActivated(QTreeWidgetItem* item);
  // Plays on to the clock's position; handles the end and failures.
  void Advance();
  void OnEnd();
  void OnError();
  // Converts the current picture for the view unless it is shown already.
  void ShowCurrent(bool force = false);
  void UpdateControls();
  void UpdateSlider();
  void SelectRow(const std::string& path);
  std::int64_t NowUs() const { return elapsed_.nsecsElapsed() / 1000; }
  // A sound packet the player read on the way to a picture.
  void OnSound(const std::uint8_t* data, int size);
  // Drops the sound queued and not yet heard (a pause, a seek, a new file).
  void SilenceSound();

  std::string recordDir_;
  std::string captureDir_;
  RecordingIndex index_;
  RecordingPlayer player_;
  PlaybackClock clock_;
  QElapsedTimer elapsed_;
  QBasicTimer tick_;
  bool playing_ = false;
  bool continueWithNext_ = true;
  bool updatingSlider_ = false;
  std::int64_t shownPosition_ = -1;
  std::int64_t sliderMaxMs_ = 0;
  std::unique_ptr<AudioOutput> audio_;
  bool audioOpen_ = false;
  std::vector<std::int16_t> pcm_;  // one packet's samples, reused

  QTreeWidget* tree_ = nullptr;
  RecordingPictureView* view_ = nullptr;
  QSlider* slider_ = nullptr;
  QPushButton* play_ = nullptr;
  QPushButton* step_ = nullptr;
  QComboBox* speed_ = nullptr;
  QCheckBox* next_ = nullptr;
  QPushButton* snapshot_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QLabel* position_ = nullptr;
  QLabel* status_ = nullptr;
};

class FormContext;
class MessageRouter;

// Claims command 33040 (the pane menu's item, forwarded to the form): it
// opens the browser over |window|.
void RegisterRecordingsBrowser(MessageRouter& router, FormContext& form, QWidget* window);
// Opens the one browser window (or brings it forward) over the current
// pane's record directory, snapshots going to its capture directory.
// Control+R and the tray menu call it as well. Null without a pane.
RecordingsBrowser* OpenRecordingsBrowser(FormContext& form, QWidget* window);
