/*
 * Plays back a recorded AVI file through the library's demuxer. It opens the file, learns its
 * video and audio streams, decodes video packets into a planar picture buffer, and converts that
 * picture on request into a scaled RGB picture. Step reads and decodes packets until a picture
 * comes. SeekTo reopens the decoder and decodes from the key frame at or before the target,
 * leaving the next packet pending for Step. A file still being written is followed: at its end the
 * player reopens it if it grew and skips packets already read, and it fails once the path names
 * another file. PlaybackClock maps wall time to a playback position at a speed, with pause.
 */
#include "video/RecordingPlayer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include "base/base.h"
#include "video/Convert.h"
#include "video/VideoFormat.h"

namespace {

// The conversions serve pictures up to this width.
constexpr int kMaxPlayableWidth = 2048;

// False when stat fails for any reason; callers treat that as a missing or vanished file.
bool StatPath(const std::string& path, struct stat* st) { return ::stat(path.c_str(), st) == 0; }

}  // namespace

RecordingPlayer::RecordingPlayer() = default;

RecordingPlayer::~RecordingPlayer() { Close(); }

// Every failing path returns kError through here, after logging the path and dropping input,
// decoder and picture, so nothing is left half open.
PlayerResult RecordingPlayer::Fail(PlayerError error) {
  error_ = error;
  LogMessage("%s:%d (%d) (%s)\r\n", LOGPOS, static_cast<int>(error), path_.c_str());
  CloseInput();
  decoder_.Close();
  havePicture_ = false;
  return PlayerResult::kError;
}

// Both library calls null their pointer, so a second call does nothing, and format_ == nullptr
// afterwards tells Step and SeekTo the input is closed. pending_ is cleared because the pending
// packet lived in the freed packet_.
void RecordingPlayer::CloseInput() {
  if (packet_ != nullptr) av_packet_free(&packet_);
  if (format_ != nullptr) avformat_close_input(&format_);
  pending_ = false;
}

// The read filters go back to -1, so the first packets of the next file (pts 0 or more) pass them.
void RecordingPlayer::Close() {
  CloseInput();
  decoder_.Close();
  havePicture_ = false;
  atEnd_ = false;
  lastPts_ = -1;
  lastReadPts_ = -1;
  lastAudioPts_ = -1;
  duration_ = -1;
  codec_ = Codec::kNone;
  audio_ = PlayerAudioFormat{};
}

// Stream ticks from the stream's start, in microseconds. Example: time base 1/100, startPts_ 0,
// pts 250 gives 2,500,000.
std::int64_t RecordingPlayer::ToMicros(std::int64_t pts) const {
  return av_rescale_q(pts - startPts_, AVRational{tbNum_, tbDen_}, AVRational{1, 1000000});
}

// The inverse of ToMicros. Example: time base 1/100, 25,999 us gives 25,999 * 100 / 1,000,000 =
// 2.5999, rounded down to 2, then startPts_ is added.
std::int64_t RecordingPlayer::ToStreamTime(std::int64_t us) const {
  // Rounded down: the picture shown at a time began at or before it.
  return av_rescale_rnd(us, tbDen_, static_cast<std::int64_t>(tbNum_) * 1000000, AV_ROUND_DOWN) + startPts_;
}

// True when the path cannot be stat'ed, or names a file on another device or with another inode
// than the one opened first (a recording deleted and written again under the same name).
bool RecordingPlayer::FileVanished() {
  struct stat st{};
  if (!StatPath(path_, &st)) return true;
  return static_cast<std::uint64_t>(st.st_dev) != device_ || static_cast<std::uint64_t>(st.st_ino) != inode_;
}

// Opens the container. The first time it also learns the streams; a reopen
// of a file that grew finds its place again after the last packet read.
bool RecordingPlayer::OpenInput(bool first) {
  // The first open records the file's device and inode. A reopen refuses a path that now names a
  // different file.
  struct stat st{};
  if (!StatPath(path_, &st)) {
    error_ = first ? PlayerError::kMissing : PlayerError::kVanished;
    LogMessage("%s:%d (%s)\r\n", LOGPOS, path_.c_str());
    return false;
  }
  if (first) {
    device_ = static_cast<std::uint64_t>(st.st_dev);
    inode_ = static_cast<std::uint64_t>(st.st_ino);
  } else if (static_cast<std::uint64_t>(st.st_dev) != device_ || static_cast<std::uint64_t>(st.st_ino) != inode_) {
    error_ = PlayerError::kVanished;
    LogMessage("%s:%d (%s)\r\n", LOGPOS, path_.c_str());
    return false;
  }
  // The size at this open. AtEndOfInput and SeekTo compare against it to tell whether the file was
  // written on since.
  knownSize_ = static_cast<std::int64_t>(st.st_size);
  inputEnded_ = false;
  packet_ = av_packet_alloc();
  if (packet_ == nullptr) {
    error_ = PlayerError::kRead;
    LogMessage("%s:%d\r\n", LOGPOS);
    return false;
  }
  // The library's file protocol opens the file read-only and takes no lock.
  const AVInputFormat* avi = av_find_input_format("avi");
  int rc = avformat_open_input(&format_, path_.c_str(), avi, nullptr);
  if (rc < 0) {
    // ENOENT means a missing file on the first open and a vanished one on a reopen. Any other
    // failure means the file cannot be played.
    error_ = rc == AVERROR(ENOENT) ? (first ? PlayerError::kMissing : PlayerError::kVanished)
                                   : PlayerError::kNotPlayable;
    LogMessage("%s:%d (%d) (%s)\r\n", LOGPOS, rc, path_.c_str());
    format_ = nullptr;
    return false;
  }
  // A reopen seeks back to the last video packet read. ReadVideoPacket skips packets at or before
  // lastReadPts_, so both the seek and the fallback from the start carry on after it. With
  // lastReadPts_ at -1, reading starts at the top.
  if (!first) {
    // The streams are known from the first open: the header is enough.
    if (lastReadPts_ >= 0 &&
        av_seek_frame(format_, videoIndex_, lastReadPts_, AVSEEK_FLAG_BACKWARD) < 0) {
      // No index to seek with (a file still being written): read from the
      // start and pass over what was read before.
      LogMessage("%s:%d (%s)\r\n", LOGPOS, path_.c_str());
      avformat_close_input(&format_);
      if (avformat_open_input(&format_, path_.c_str(), avi, nullptr) < 0) {
        format_ = nullptr;
        error_ = PlayerError::kRead;
        return false;
      }
    }
    return true;
  }
  // A failed stream probe is only logged: the streams the header declares are still used.
  rc = avformat_find_stream_info(format_, nullptr);
  if (rc < 0) LogMessage("%s:%d (%d) (%s)\r\n", LOGPOS, rc, path_.c_str());
  videoIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex_ < 0) {
    error_ = PlayerError::kNoVideo;
    LogMessage("%s:%d (%s)\r\n", LOGPOS, path_.c_str());
    return false;
  }
  const AVStream* vs = format_->streams[videoIndex_];
  const AVCodecParameters* par = vs->codecpar;
  switch (par->codec_id) {
    case AV_CODEC_ID_MPEG4: codec_ = Codec::kMpeg4; break;
    case AV_CODEC_ID_H264: codec_ = Codec::kH264; break;
    case AV_CODEC_ID_MJPEG: codec_ = Codec::kMjpeg; break;
    default: codec_ = Codec::kNone; break;
  }
  width_ = par->width;
  height_ = par->height;
  // Odd sizes, unknown codecs and pictures beyond the conversion limits are refused before any
  // buffer is sized from them.
  if (codec_ == Codec::kNone || width_ <= 0 || height_ <= 0 || (width_ & 1) != 0 || (height_ & 1) != 0 ||
      width_ > kMaxPlayableWidth || height_ > kMaxVideoSide) {
    error_ = PlayerError::kUnsupported;
    LogMessage("%s:%d (%d %dx%d) (%s)\r\n", LOGPOS, static_cast<int>(par->codec_id), width_, height_, path_.c_str());
    return false;
  }
  config_.clear();
  // A configuration record in start-code form goes in front of the first key
  // frame the decoder sees (an avcC record would not be understood there).
  if (par->extradata != nullptr && par->extradata_size >= 4 && par->extradata[0] == 0 && par->extradata[1] == 0 &&
      (par->extradata[2] == 1 || (par->extradata[2] == 0 && par->extradata[3] == 1))) {
    config_.assign(par->extradata, par->extradata + par->extradata_size);
  }
  tbNum_ = vs->time_base.num;
  tbDen_ = vs->time_base.den;
  // A missing or invalid time base falls back to 1/100, so the rescaling never divides by zero.
  if (tbNum_ <= 0 || tbDen_ <= 0) {
    tbNum_ = 1;
    tbDen_ = 100;
  }
  // An unknown or negative start time counts as 0.
  startPts_ = vs->start_time != AV_NOPTS_VALUE && vs->start_time > 0 ? vs->start_time : 0;
  duration_ = -1;
  // The stream's duration is preferred, then the container's (in AV_TIME_BASE units). Otherwise it
  // stays -1 for unknown.
  if (vs->duration != AV_NOPTS_VALUE && vs->duration > 0) {
    duration_ = av_rescale_q(vs->duration, vs->time_base, AVRational{1, 1000000});
  } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
    duration_ = av_rescale_q(format_->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, 1000000});
  }
  audioIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  audio_ = PlayerAudioFormat{};
  if (audioIndex_ >= 0) {
    const AVCodecParameters* ap = format_->streams[audioIndex_]->codecpar;
    audio_.codecId = static_cast<int>(ap->codec_id);
    audio_.sampleRate = ap->sample_rate;
    audio_.channels = ap->ch_layout.nb_channels;
  }
  // A luma plane of width*height followed by two quarter planes. For 640x480 that is 460,800
  // bytes.
  picture_.assign(static_cast<std::size_t>(width_) * height_ * 3 / 2, 0);
  return true;
}

bool RecordingPlayer::OpenDecoder() {
  // The configuration record is due again after every decoder open, so the first key frame after a
  // seek carries it too. Motion JPEG needs no decoder object, and its pictures are full range.
  configDue_ = !config_.empty();
  pictureCopied_ = false;
  if (codec_ == Codec::kMjpeg) {
    range_ = PictureRange::kFull;
    return true;
  }
  if (decoder_.Open(codec_ == Codec::kH264 ? kCodecH264 : kCodecMpeg4, width_, height_) != 1) {
    LogMessage("%s:%d (%s)\r\n", LOGPOS, path_.c_str());
    return false;
  }
  return true;
}

PlayerResult RecordingPlayer::Open(const std::string& path) {
  Close();
  path_ = path;
  error_ = PlayerError::kNone;
  if (!OpenInput(true)) return Fail(error_);
  if (!OpenDecoder()) return Fail(PlayerError::kDecoder);
  // Open shows the first picture at once, so its result is Step's. A file with no decodable
  // picture gives kEnd.
  return Step();
}

// kEnd when the file did not grow. kPicture means the file was reopened and reading may go on.
// Anything else has failed through Fail.
PlayerResult RecordingPlayer::AtEndOfInput() {
  if (FileVanished()) return Fail(PlayerError::kVanished);
  struct stat st{};
  if (!StatPath(path_, &st) || static_cast<std::int64_t>(st.st_size) <= knownSize_) return PlayerResult::kEnd;
  // The file grew since it was opened: open it again and carry on after the
  // last packet read. The decoder keeps its state; it saw every packet.
  CloseInput();
  if (!OpenInput(false)) return Fail(error_ == PlayerError::kNone ? PlayerError::kRead : error_);
  return PlayerResult::kPicture;
}

PlayerResult RecordingPlayer::ReadVideoPacket() {
  bool reopened = false;
  if (inputEnded_) {
    // The demuxer is not read past an end it saw (it would resynchronise
    // inside what was appended since); a file that grew is opened again.
    const PlayerResult r = AtEndOfInput();
    if (r != PlayerResult::kPicture) return r;
    reopened = true;
  }
  for (;;) {
    av_packet_unref(packet_);
    const int rc = av_read_frame(format_, packet_);
    if (rc < 0) {
      if (rc != AVERROR_EOF && format_->pb != nullptr && format_->pb->eof_reached == 0) {
        if (FileVanished()) return Fail(PlayerError::kVanished);
        LogMessage("%s:%d (%d) (%s)\r\n", LOGPOS, rc, path_.c_str());
        return Fail(PlayerError::kRead);
      }
      inputEnded_ = true;
      // Only one reopen per call: a second end right after it is the end for now. A later call
      // checks for growth again.
      if (reopened) return FileVanished() ? Fail(PlayerError::kVanished) : PlayerResult::kEnd;
      const PlayerResult r = AtEndOfInput();
      if (r != PlayerResult::kPicture) return r;
      reopened = true;
      continue;
    }
    // A chunk cut short by the end of what is written is not a whole
    // picture: the written part ends before it.
    if ((packet_->flags & AV_PKT_FLAG_CORRUPT) != 0) {
      av_packet_unref(packet_);
      inputEnded_ = true;
      if (reopened) return PlayerResult::kEnd;
      const PlayerResult r = AtEndOfInput();
      if (r != PlayerResult::kPicture) return r;
      reopened = true;
      continue;
    }
    // Packets without a presentation time fall back to their decode time.
    std::int64_t pts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
    if (packet_->stream_index == audioIndex_ && audioIndex_ >= 0) {
      if (pts != AV_NOPTS_VALUE && pts <= lastAudioPts_) continue;  // read before a reopen
      if (pts != AV_NOPTS_VALUE) lastAudioPts_ = pts;
      // Audio goes to the sink as it is read, in microseconds (-1 when the time is unknown).
      // During a seek it is skipped, so the audio passed over is not played.
      if (audioSink_ && !seeking_ && packet_->size > 0) {
        const AVStream* as = format_->streams[audioIndex_];
        audioSink_(packet_->data, packet_->size,
                   pts == AV_NOPTS_VALUE ? -1 : av_rescale_q(pts, as->time_base, AVRational{1, 1000000}));
      }
      continue;
    }
    // Empty chunks stand for a repeated picture (the recorder's gaps).
    if (packet_->stream_index != videoIndex_ || packet_->size <= 0 || pts == AV_NOPTS_VALUE) continue;
    if (pts <= lastReadPts_) continue;  // read before a reopen or a failed seek
    packet_->pts = pts;
    // The file's identity is checked again at each key frame, not at every packet.
    if ((packet_->flags & AV_PKT_FLAG_KEY) != 0 && FileVanished()) return Fail(PlayerError::kVanished);
    return PlayerResult::kPicture;
  }
}

bool RecordingPlayer::DecodePacket() {
  // Set before decoding, so a reopen resumes after this packet even when it gives no picture.
  lastReadPts_ = packet_->pts;
  const bool key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
  if (codec_ == Codec::kMjpeg) {
    int rc = -1;
    {
      // Motion JPEG decodes under a shared lock. If the lock is not had within the wait, the
      // packet counts as not decoded. The planes after Y start at area and area*5/4 bytes: 307,200
      // and 384,000 for 640x480.
      TimedLockHolder hold(MotionJpegLock(), TimedLock::kDefaultWaitMs, LOGPOS);
      if (hold.held()) {
        std::uint8_t* y = picture_.data();
        const int area = width_ * height_;
        rc = DecodeJpegFrame(packet_->data, packet_->size, width_, height_, y, y + area * 5 / 4, y + area);
      }
    }
    if (rc != 0) LogMessage("%s:%d (%s)\r\n", LOGPOS, path_.c_str());
    return rc == 0;
  }
  const bool withConfig = configDue_ && key;
  const std::size_t head = withConfig ? config_.size() : 0;
  // The record goes in front of the first key frame only, and kPadding spare bytes follow the
  // data. Example: a 30-byte record and a 5,000-byte key frame need 5,030 + kPadding bytes.
  const std::size_t need = head + static_cast<std::size_t>(packet_->size) + VideoDecoder::kPadding;
  if (payload_.size() < need) payload_.resize(need);  // grows to the largest frame, then stays
  if (head > 0) std::memcpy(payload_.data(), config_.data(), head);
  std::memcpy(payload_.data() + head, packet_->data, static_cast<std::size_t>(packet_->size));
  if (withConfig) configDue_ = false;
  int got = 0;
  const int rc = decoder_.Decode(payload_.data(), static_cast<int>(head) + packet_->size, &got);
  if (rc < 0) LogMessage("%s:%d (%d) (%s)\r\n", LOGPOS, rc, path_.c_str());
  // No picture, either because the decode failed or because the decoder still buffers. Step then
  // moves on to the next packet; SeekTo keeps reading.
  if (got == 0) return false;
  decoder_.CopyOut(picture_.data(), width_, height_);
  range_ = decoder_.Range();
  return true;
}

// A packet left pending by SeekTo is decoded first without reading. atEnd_ is set on kEnd and
// cleared by each picture.
PlayerResult RecordingPlayer::Step() {
  if (format_ == nullptr) {
    if (error_ == PlayerError::kNone) error_ = PlayerError::kRead;
    return PlayerResult::kError;
  }
  for (;;) {
    if (!pending_) {
      const PlayerResult r = ReadVideoPacket();
      if (r == PlayerResult::kEnd) atEnd_ = true;
      if (r != PlayerResult::kPicture) return r;
    }
    pending_ = false;
    const std::int64_t pts = packet_->pts;
    const bool got = DecodePacket();
    av_packet_unref(packet_);
    if (got) {
      lastPts_ = pts;
      position_ = ToMicros(pts);
      havePicture_ = true;
      atEnd_ = false;
      return PlayerResult::kPicture;
    }
  }
}

PlayerResult RecordingPlayer::SeekTo(std::int64_t positionUs) {
  if (format_ == nullptr) {
    if (error_ == PlayerError::kNone) error_ = PlayerError::kRead;
    return PlayerResult::kError;
  }
  if (FileVanished()) return Fail(PlayerError::kVanished);
  // Rounded down, so the picture shown is the last one starting at or before the asked time.
  // Negative positions count as 0.
  const std::int64_t target = ToStreamTime(std::max<std::int64_t>(positionUs, 0));
  pending_ = false;
  // The duplicate filters are cleared, because a seek may go backwards past packets already read.
  lastReadPts_ = -1;
  lastAudioPts_ = -1;
  struct stat st{};
  // A file written on since it was opened is reopened, so the demuxer knows its new end.
  if (StatPath(path_, &st) && static_cast<std::int64_t>(st.st_size) != knownSize_) {
    // Written on since it was opened: the demuxer learns the new end.
    CloseInput();
    if (!OpenInput(false)) return Fail(error_ == PlayerError::kNone ? PlayerError::kRead : error_);
  }
  inputEnded_ = false;
  // Seeks back to a key frame at or before the target, so decoding can start cleanly from it.
  if (av_seek_frame(format_, videoIndex_, target, AVSEEK_FLAG_BACKWARD) < 0) {
    // Without an index (a file still being written) decode from the start.
    LogMessage("%s:%d (%s)\r\n", LOGPOS, path_.c_str());
    CloseInput();
    if (!OpenInput(false)) return Fail(error_ == PlayerError::kNone ? PlayerError::kRead : error_);
  }
  // A fresh decoder keeps reference pictures from the old position out of the new pictures.
  if (!OpenDecoder()) return Fail(PlayerError::kDecoder);
  havePicture_ = false;
  seeking_ = true;
  PlayerResult result = PlayerResult::kPicture;
  for (;;) {
    const PlayerResult r = ReadVideoPacket();
    if (r != PlayerResult::kPicture) {
      result = r == PlayerResult::kEnd ? PlayerResult::kEnd : r;
      if (r == PlayerResult::kEnd) atEnd_ = true;
      break;
    }
    const std::int64_t pts = packet_->pts;
    // Stops at the first packet past the target once a picture is had, leaving it in packet_ for
    // Step. Example: packets 200 (key), 225, 250, 275 and target 250: 200 to 250 are decoded, and
    // 275 is pending. Before any picture, later packets still decode, so the seek always shows
    // something if it can.
    if (havePicture_ && pts > target) {
      pending_ = true;  // the picture after the one asked for: Step's next
      atEnd_ = false;
      break;
    }
    const bool got = DecodePacket();
    av_packet_unref(packet_);
    if (got) {
      lastPts_ = pts;
      position_ = ToMicros(pts);
      havePicture_ = true;
    }
  }
  seeking_ = false;
  // Reaching the end after decoding a picture still reports the picture, with atEnd_ left true.
  if (result == PlayerResult::kEnd && havePicture_) return PlayerResult::kPicture;
  return result;
}

// The buffer is resized only when the size changes. Rows have no padding: at 4 bytes per pixel,
// 320x240 gives a pitch of 1,280 and 307,200 bytes. The picture's position goes along with it.
bool RecordingPlayer::Render(int kind, int width, int height, PlayerPicture* out) {
  if (!havePicture_ || out == nullptr) return false;
  const int bpp = BytesPerPixel(kind);
  if (kind < kKindRGB565 || kind > kKindRGB32 || width <= 0 || height <= 0 || width > kMaxScaledWidth ||
      height > kMaxVideoSide) {
    LogMessage("%s:%d (%d %dx%d)\r\n", LOGPOS, kind, width, height);
    return false;
  }
  const int pitch = width * bpp;
  const std::size_t bytes = static_cast<std::size_t>(pitch) * height;
  if (out->pixels.size() != bytes) out->pixels.resize(bytes);
  if (ConvertPictureScaled(kind, picture_.data(), width_, height_, range_, false, out->pixels.data(), pitch, width,
                           height) != 1) {
    LogMessage("%s:%d (%d %dx%d)\r\n", LOGPOS, kind, width, height);
    return false;
  }
  out->kind = kind;
  out->width = width;
  out->height = height;
  out->pitch = pitch;
  out->positionUs = position_;
  return true;
}

// Anchors the clock: at nowUs the position is positionUs.
void PlaybackClock::Start(std::int64_t positionUs, std::int64_t nowUs) {
  basePosition_ = positionUs;
  baseTime_ = nowUs;
}

void PlaybackClock::SetSpeed(double speed, std::int64_t nowUs) {
  // Re-anchors at the current position first, so the position does not jump when the speed
  // changes. A speed of 0 or less becomes 1.0.
  Start(PositionAt(nowUs), nowUs);
  speed_ = speed > 0 ? speed : 1.0;
}

void PlaybackClock::SetPaused(bool paused, std::int64_t nowUs) {
  // Re-anchors so a pause freezes the position reached, and a resume continues from it.
  Start(PositionAt(nowUs), nowUs);
  paused_ = paused;
}

// Example: anchored at 1,000,000 us at time 0, speed 2, now 500,000 gives 2,000,000.
std::int64_t PlaybackClock::PositionAt(std::int64_t nowUs) const {
  if (paused_) return basePosition_;
  return basePosition_ + static_cast<std::int64_t>(static_cast<double>(nowUs - baseTime_) * speed_);
}
