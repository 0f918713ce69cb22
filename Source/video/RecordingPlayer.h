// Playback of one recorded AVI file: libavformat demuxes it, the live
// decoders (VideoDecoder for MPEG-4 and H.264, DecodeJpegFrame for Motion
// JPEG) decode it into a YV12 picture, and the surface conversions turn that
// into RGB at the size the caller asks for. No Qt; one thread at a time.
//
// Read only: the file is opened read-only through the library's file
// protocol and never locked, written, renamed or deleted. A file the
// recorder is still writing plays as far as it is written: at its end the
// player looks at the file's size again and, when it grew, opens it afresh
// and carries on after the last picture it gave.
//
// Pictures are matched with the packet that gave them, which holds for the
// streams cameras send and the recorder writes (no reordered frames).
//
// Failures never throw: they give PlayerResult::kError with Error() telling
// why (a file removed while it plays is kVanished), and are logged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "video/MotionJpeg.h"
#include "video/PictureRange.h"
#include "video/VideoDecoder.h"

struct AVFormatContext;
struct AVPacket;

enum class PlayerResult {
  kPicture,  // a new picture is current
  kEnd,      // nothing more is written (the current picture stays)
  kError,    // see Error(); the player must be opened again
};

enum class PlayerError {
  kNone,
  kMissing,      // the file is not there or cannot be opened
  kNotPlayable,  // no readable container (not an AVI, header damaged)
  kNoVideo,      // no video stream
  kUnsupported,  // a codec or picture size the decoders do not serve
  kVanished,     // the file was removed or replaced while it was open
  kRead,         // the library could not read on
  kDecoder,      // the decoder could not be opened
};

// The sound stream of a recording as stored (the recorder writes mu-law,
// 8000 Hz, mono). codecId is the library's AVCodecID; 0 when none.
struct PlayerAudioFormat {
  int codecId = 0;
  int sampleRate = 0;
  int channels = 0;
  bool Present() const { return codecId != 0; }
};

// A picture converted for the screen; the player reuses the buffer.
struct PlayerPicture {
  std::vector<std::uint8_t> pixels;
  int kind = 0;  // kKindRGB565, kKindRGB24 or kKindRGB32 (Convert.h)
  int width = 0;
  int height = 0;
  int pitch = 0;
  std::int64_t positionUs = 0;  // the picture's presentation time
};

class RecordingPlayer {
 public:
  // Called with each sound packet read on the way to a picture: the stored
  // bytes and their presentation time. Not called for packets passed over
  // by a seek.
  using AudioSink = std::function<void(const std::uint8_t* data, int size, std::int64_t positionUs)>;

  RecordingPlayer();
  ~RecordingPlayer();
  RecordingPlayer(const RecordingPlayer&) = delete;
  RecordingPlayer& operator=(const RecordingPlayer&) = delete;

  // Opens |path| and decodes its first picture. kPicture, kEnd for a file
  // without any whole picture yet, or kError. Closes what was open first.
  PlayerResult Open(const std::string& path);
  void Close();
  bool IsOpen() const { return format_ != nullptr; }

  // Decodes the next picture (one frame forward).
  PlayerResult Step();
  // Makes the picture shown at |positionUs| current: from the key frame at or
  // before it, decoded forward to the last picture whose time is not past
  // it. Before the first picture gives the first, past the end the last;
  // AtEnd() then tells whether anything follows. kEnd only when the file
  // holds no whole picture.
  PlayerResult SeekTo(std::int64_t positionUs);

  // Converts the current picture into |out| as |kind| at W x H (the
  // nearest-neighbour scaling of ConvertPictureScaled). False when there is
  // no picture or the conversion refuses the sizes.
  bool Render(int kind, int width, int height, PlayerPicture* out);

  // The current picture as decoded (YV12, W x H: Y, then Cr at W*H, then
  // Cb at W*H*5/4) and its sample range; null before any picture.
  const std::uint8_t* Picture() const { return havePicture_ ? picture_.data() : nullptr; }
  PictureRange Range() const { return range_; }

  // The current picture's presentation time from the file's start; -1
  // before any.
  std::int64_t Position() const { return havePicture_ ? position_ : -1; }
  // The length the container states (microseconds), -1 when unknown (a file
  // still being written).
  std::int64_t Duration() const { return duration_; }
  bool AtEnd() const { return atEnd_; }
  PlayerError Error() const { return error_; }
  const std::string& Path() const { return path_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  PlayerAudioFormat AudioFormat() const { return audio_; }
  void SetAudioSink(AudioSink sink) { audioSink_ = std::move(sink); }

 private:
  enum class Codec { kNone, kMpeg4, kH264, kMjpeg };

  bool OpenInput(bool first);
  void CloseInput();
  bool OpenDecoder();
  // Reads the next video packet into packet_ (sound packets go to the sink).
  // kPicture when one was read, kEnd at the end, kError on failure.
  PlayerResult ReadVideoPacket();
  // Decodes packet_; true when it gave a picture.
  bool DecodePacket();
  // At the end of what was read: kError when the file vanished; kPicture
  // after reopening a file that grew (packet_ then holds the next packet),
  // else kEnd.
  PlayerResult AtEndOfInput();
  bool FileVanished();
  PlayerResult Fail(PlayerError error);
  std::int64_t ToMicros(std::int64_t pts) const;
  std::int64_t ToStreamTime(std::int64_t us) const;

  std::string path_;
  AVFormatContext* format_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool pending_ = false;  // packet_ holds a video packet not decoded yet
  int videoIndex_ = -1;
  int audioIndex_ = -1;
  int tbNum_ = 1;
  int tbDen_ = 1;
  std::int64_t startPts_ = 0;
  Codec codec_ = Codec::kNone;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> config_;  // the stream's configuration record, if any
  bool configDue_ = false;           // put config_ in front of the next key frame
  VideoDecoder decoder_;
  std::vector<std::uint8_t> payload_;  // a packet with the decoder's padding
  std::vector<std::uint8_t> picture_;  // YV12, W x H
  bool pictureCopied_ = false;         // picture_ holds the decoder's last picture
  PictureRange range_ = PictureRange::kVideo;
  bool havePicture_ = false;
  std::int64_t position_ = 0;
  std::int64_t lastPts_ = -1;       // stream time of the current picture
  std::int64_t lastReadPts_ = -1;   // stream time of the last video packet decoded
  std::int64_t lastAudioPts_ = -1;  // stream time of the last sound packet handed on
  bool inputEnded_ = false;         // the demuxer reached the end of what was written
  bool seeking_ = false;            // sound packets read now are passed over
  std::int64_t duration_ = -1;
  std::int64_t knownSize_ = 0;      // the file's size when it was last opened
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  bool atEnd_ = false;
  PlayerError error_ = PlayerError::kNone;
  PlayerAudioFormat audio_;
  AudioSink audioSink_;
};

// The playback clock: where in the file the picture should be now, from
// the caller's monotonic time. Speed 0.5, 1, 2 or 4; paused it stands.
class PlaybackClock {
 public:
  // Sets the position |positionUs| at the caller's time |nowUs|.
  void Start(std::int64_t positionUs, std::int64_t nowUs);
  void SetSpeed(double speed, std::int64_t nowUs);
  void SetPaused(bool paused, std::int64_t nowUs);
  std::int64_t PositionAt(std::int64_t nowUs) const;
  double Speed() const { return speed_; }
  bool Paused() const { return paused_; }

 private:
  std::int64_t basePosition_ = 0;
  std::int64_t baseTime_ = 0;
  double speed_ = 1.0;
  bool paused_ = false;
};
