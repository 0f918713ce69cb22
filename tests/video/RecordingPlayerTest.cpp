// Playback of recorded AVI files made by the ffmpeg tool from its test
// pattern: the picture after a seek and after a step must look like the
// tool's own decode of the same frame; a file cut short plays its whole
// frames, a file that grows plays on, the next file of a pane follows, and
// a file that vanishes gives an error.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "VideoTestUtil.h"
#include "base/RecordingIndex.h"
#include "base/avxxx.h"
#include "video/Convert.h"
#include "video/RecordingPlayer.h"

namespace {

constexpr int kW = 320;
constexpr int kH = 240;
constexpr int kFps = 25;
constexpr int kFrames = 75;  // 3 s
constexpr std::int64_t kFrameUs = 1000000 / kFps;
constexpr std::size_t kFrameBytes = static_cast<std::size_t>(kW) * kH * 3;

struct CodecCase {
  const char* name;
  const char* encoder;  // ffmpeg output options
};

const CodecCase kCodecs[] = {
    {"mpeg4", "-c:v mpeg4 -q:v 2 -g 10"},
    {"h264", "-c:v libx264 -bf 0 -g 10 -crf 18 -pix_fmt yuv420p"},
    {"mjpeg", "-c:v mjpeg -q:v 2 -pix_fmt yuvj420p"},
};

// Makes an AVI of the tool's pattern (|pattern| is a lavfi source) with
// mu-law sound, and its reference decode as B, G, R frames.
bool MakeRecording(const std::string& path, const std::string& encoder, const std::string& pattern,
                   vt::Bytes* reference) {
  const std::string cmd = "ffmpeg -nostdin -y -loglevel error -f lavfi -i " + pattern + "=size=" +
                          std::to_string(kW) + "x" + std::to_string(kH) + ":rate=" + std::to_string(kFps) +
                          " -f lavfi -i sine=frequency=440:sample_rate=8000 -t 3 " + encoder +
                          " -c:a pcm_mulaw -ac 1 '" + path + "'";
  if (vt::Run(cmd) != 0) return false;
  return reference == nullptr || vt::ReferenceDecode(path, "bgr24", reference);
}

double FramePsnr(const vt::Bytes& reference, int frame, const PlayerPicture& picture) {
  if (reference.size() < (static_cast<std::size_t>(frame) + 1) * kFrameBytes) return 0;
  return vt::Psnr(reference.data() + static_cast<std::size_t>(frame) * kFrameBytes, picture.pixels.data(),
                  kFrameBytes);
}

int FrameAt(std::int64_t us) { return static_cast<int>(us / kFrameUs); }

class RecordingPlayerCodecTest : public ::testing::TestWithParam<CodecCase> {
 protected:
  void SetUp() override {
    file_ = dir_.File(std::string(GetParam().name) + ".avi");
    ASSERT_TRUE(MakeRecording(file_, GetParam().encoder, "testsrc2", &reference_));
    ASSERT_EQ(reference_.size(), kFrames * kFrameBytes);
  }

  vt::TempDir dir_;
  std::string file_;
  vt::Bytes reference_;
};

// Seeks into and between groups of pictures, forwards and backwards, each
// followed by a step; every picture must be the frame its time names.
TEST_P(RecordingPlayerCodecTest, SeekAndStepGiveTheFramesTheToolDecodes) {
  RecordingPlayer player;
  ASSERT_EQ(player.Open(file_), PlayerResult::kPicture);
  EXPECT_EQ(player.Position(), 0);
  EXPECT_EQ(player.Width(), kW);
  EXPECT_EQ(player.Height(), kH);
  PlayerPicture picture;
  ASSERT_TRUE(player.Render(kKindRGB24, kW, kH, &picture));
  EXPECT_GE(FramePsnr(reference_, 0, picture), 35.0);

  // Times inside a frame's span, on a key frame, just before one, backwards.
  const std::int64_t targets[] = {1230000, 400000, 2950000, 390000, 1000000, 2999999, 0};
  for (const std::int64_t target : targets) {
    SCOPED_TRACE(target);
    ASSERT_EQ(player.SeekTo(target), PlayerResult::kPicture);
    const int frame = FrameAt(target);
    EXPECT_EQ(player.Position(), frame * kFrameUs);
    ASSERT_TRUE(player.Render(kKindRGB24, kW, kH, &picture));
    EXPECT_EQ(picture.positionUs, frame * kFrameUs);
    EXPECT_GE(FramePsnr(reference_, frame, picture), 35.0);
    if (frame + 1 < kFrames) {
      ASSERT_EQ(player.Step(), PlayerResult::kPicture);
      EXPECT_EQ(player.Position(), (frame + 1) * kFrameUs);
      ASSERT_TRUE(player.Render(kKindRGB24, kW, kH, &picture));
      EXPECT_GE(FramePsnr(reference_, frame + 1, picture), 35.0);
    } else {
      EXPECT_EQ(player.Step(), PlayerResult::kEnd);
      EXPECT_TRUE(player.AtEnd());
    }
  }
  // Past the end: the last picture.
  EXPECT_EQ(player.SeekTo(60000000), PlayerResult::kPicture);
  EXPECT_EQ(player.Position(), (kFrames - 1) * kFrameUs);
  EXPECT_TRUE(player.AtEnd());
}

INSTANTIATE_TEST_SUITE_P(Codecs, RecordingPlayerCodecTest, ::testing::ValuesIn(kCodecs),
                         [](const ::testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

// Plays a whole file: every frame once, in order, the sound handed on, and
// a clean end; the picture converts at another size as well.
TEST(RecordingPlayerTest, PlaysAWholeFileWithItsSound) {
  vt::TempDir dir;
  const std::string file = dir.File("whole.avi");
  ASSERT_TRUE(MakeRecording(file, kCodecs[0].encoder, "testsrc2", nullptr));
  RecordingPlayer player;
  std::size_t soundBytes = 0;
  player.SetAudioSink([&](const std::uint8_t*, int size, std::int64_t) { soundBytes += static_cast<std::size_t>(size); });
  ASSERT_EQ(player.Open(file), PlayerResult::kPicture);
  const PlayerAudioFormat audio = player.AudioFormat();
  EXPECT_EQ(audio.codecId, static_cast<int>(AV_CODEC_ID_PCM_MULAW));
  EXPECT_EQ(audio.sampleRate, 8000);
  EXPECT_EQ(audio.channels, 1);
  EXPECT_EQ(player.Duration(), kFrames * kFrameUs);
  int pictures = 1;
  while (player.Step() == PlayerResult::kPicture) {
    EXPECT_EQ(player.Position(), pictures * kFrameUs);
    ++pictures;
  }
  EXPECT_EQ(pictures, kFrames);
  EXPECT_TRUE(player.AtEnd());
  EXPECT_EQ(player.Error(), PlayerError::kNone);
  EXPECT_GT(soundBytes, 20000u);  // 3 s of 8000 bytes a second, less what follows the last picture
  EXPECT_LE(soundBytes, 24000u + 8000u);
  PlayerPicture small;
  ASSERT_TRUE(player.Render(kKindRGB32, 160, 120, &small));
  EXPECT_EQ(small.pitch, 640);
  EXPECT_EQ(small.pixels.size(), 640u * 120u);
}

// A file cut short inside its frames plays its whole frames and ends
// cleanly; one cut before any whole frame opens to an end; bytes written
// later (the recorder going on) are played after that end.
TEST(RecordingPlayerTest, FileCutShortPlaysItsWholeFramesAndWhatIsWrittenLater) {
  vt::TempDir dir;
  const std::string full = dir.File("full.avi");
  vt::Bytes reference;
  ASSERT_TRUE(MakeRecording(full, kCodecs[1].encoder, "testsrc2", &reference));
  vt::Bytes bytes;
  ASSERT_TRUE(vt::ReadFile(full, &bytes));

  struct Cut {
    double fraction;
    bool anyPicture;
  };
  for (const Cut cut : {Cut{0.55, true}, Cut{0.93, true}, Cut{0.0, false}}) {
    SCOPED_TRACE(cut.fraction);
    const std::string file = dir.File("cut.avi");
    // 0 cuts a little after the start of the frames' list.
    std::size_t keep = static_cast<std::size_t>(static_cast<double>(bytes.size()) * cut.fraction);
    if (cut.fraction == 0) {
      const std::string movi = "movi";
      const auto at = std::search(bytes.begin(), bytes.end(), movi.begin(), movi.end());
      ASSERT_NE(at, bytes.end());
      keep = static_cast<std::size_t>(at - bytes.begin()) + 20;
    }
    ASSERT_TRUE(vt::WriteFile(file, vt::Bytes(bytes.begin(), bytes.begin() + static_cast<long>(keep))));
    RecordingPlayer player;
    const PlayerResult first = player.Open(file);
    int pictures = 0;
    PlayerPicture picture;
    if (cut.anyPicture) {
      ASSERT_EQ(first, PlayerResult::kPicture);
      pictures = 1;
      while (player.Step() == PlayerResult::kPicture) ++pictures;
      EXPECT_GT(pictures, 1);
      EXPECT_LT(pictures, kFrames);
      EXPECT_EQ(player.Position(), (pictures - 1) * kFrameUs);
      ASSERT_TRUE(player.Render(kKindRGB24, kW, kH, &picture));
      EXPECT_GE(FramePsnr(reference, pictures - 1, picture), 35.0);
    } else {
      ASSERT_EQ(first, PlayerResult::kEnd);
      EXPECT_EQ(player.Position(), -1);
    }
    EXPECT_EQ(player.Error(), PlayerError::kNone);
    EXPECT_EQ(player.Step(), PlayerResult::kEnd);

    // The rest arrives: the same player goes on to the last frame.
    FILE* out = std::fopen(file.c_str(), "ab");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data() + keep, 1, bytes.size() - keep, out), bytes.size() - keep);
    std::fclose(out);
    while (player.Step() == PlayerResult::kPicture) {
      ++pictures;
      EXPECT_EQ(player.Position(), (pictures - 1) * kFrameUs);
    }
    EXPECT_EQ(pictures, kFrames);
    EXPECT_EQ(player.Error(), PlayerError::kNone);
    ASSERT_TRUE(player.Render(kKindRGB24, kW, kH, &picture));
    EXPECT_GE(FramePsnr(reference, kFrames - 1, picture), 35.0);
  }
}

// A file the recorder is still writing (its header not final, gaps filled
// with empty chunks) plays as far as it is written and on as it grows; the
// player takes no lock the recorder or the index would see.
TEST(RecordingPlayerTest, PlaysAlongWithTheRecorder) {
  vt::TempDir dir;
  const std::string file = dir.File("live.avi");
  avxxx recorder;
  ASSERT_EQ(recorder.Open(kH, kW, file.c_str(), avxxx::kCodecMjpeg, avxxx::BitRateForQuality(6)), 1);
  int written = 0;
  const auto write = [&](int count) {
    for (int i = 0; i < count; ++i, ++written) {
      const vt::Bytes jpeg = vt::EncodeJpeg(vt::Pattern(kW, kH, 2, 2, written), 2, 2, 90, false);
      ASSERT_EQ(recorder.WriteVideo(static_cast<int>(jpeg.size()), jpeg.data(), 1, 40), 1);
    }
  };
  write(40);  // past the recorder's first push to the disk
  RecordingPlayer player;
  ASSERT_EQ(player.Open(file), PlayerResult::kPicture);
  EXPECT_EQ(player.Duration(), -1);
  int pictures = 1;
  std::int64_t last = player.Position();
  const auto playOn = [&] {
    while (player.Step() == PlayerResult::kPicture) {
      // The file stores the first picture at 0 and the next at its 80 ms
      // (the recorder's clock starts one step in); 40 ms steps after that.
      EXPECT_EQ(player.Position() - last, pictures == 1 ? 80000 : 40000) << pictures;
      last = player.Position();
      ++pictures;
    }
    EXPECT_EQ(player.Error(), PlayerError::kNone);
  };
  playOn();
  EXPECT_GE(pictures, 20);
  EXPECT_LE(pictures, written);
  EXPECT_TRUE(FileIsBeingWritten(file));
  write(60);
  playOn();
  EXPECT_GT(pictures, 60);
  recorder.Close();
  EXPECT_FALSE(FileIsBeingWritten(file));
  playOn();
  EXPECT_EQ(pictures, written);
  EXPECT_FALSE(FileIsBeingWritten(file));  // the player holds the file open without a lock

  vt::Bytes reference;
  ASSERT_TRUE(vt::ReferenceDecode(file, "bgr24", &reference));
  ASSERT_GE(reference.size(), kFrameBytes);
  PlayerPicture picture;
  ASSERT_TRUE(player.Render(kKindRGB24, kW, kH, &picture));
  EXPECT_GE(FramePsnr(reference, static_cast<int>(reference.size() / kFrameBytes) - 1, picture), 35.0);
}

// At the end of one file the index names the pane's next one, which plays
// from its own first frame.
TEST(RecordingPlayerTest, TheNextFileOfThePaneFollows) {
  vt::TempDir dir;
  const std::string hour = dir.path() + "/VIEWER03/2026_12_12/13";
  std::filesystem::create_directories(hour);
  const std::string first = hour + "/05_00.avi";
  const std::string second = hour + "/MD_08_10.avi";
  ASSERT_TRUE(MakeRecording(first, kCodecs[0].encoder, "testsrc2", nullptr));
  vt::Bytes reference;
  ASSERT_TRUE(MakeRecording(second, kCodecs[0].encoder, "smptebars", &reference));

  RecordingPlayer player;
  ASSERT_EQ(player.Open(first), PlayerResult::kPicture);
  ASSERT_EQ(player.SeekTo(2900000), PlayerResult::kPicture);
  while (player.Step() == PlayerResult::kPicture) {
  }
  ASSERT_TRUE(player.AtEnd());
  const RecordingIndex index = ScanRecordings(dir.path());
  const RecordingFile* next = index.Next(player.Path());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->path, second);
  ASSERT_EQ(player.Open(next->path), PlayerResult::kPicture);
  EXPECT_EQ(player.Position(), 0);
  PlayerPicture picture;
  ASSERT_TRUE(player.Render(kKindRGB24, kW, kH, &picture));
  EXPECT_GE(FramePsnr(reference, 0, picture), 35.0);
  EXPECT_EQ(index.Next(second), nullptr);
}

// Missing, foreign and vanished files give errors the window can name; the
// player never crashes on them.
TEST(RecordingPlayerTest, FilesThatCannotBePlayedGiveErrors) {
  vt::TempDir dir;
  RecordingPlayer player;
  EXPECT_EQ(player.Open(dir.File("none.avi")), PlayerResult::kError);
  EXPECT_EQ(player.Error(), PlayerError::kMissing);
  EXPECT_EQ(player.Step(), PlayerResult::kError);

  const std::string foreign = dir.File("foreign.avi");
  ASSERT_TRUE(vt::WriteFile(foreign, vt::Bytes(4096, 0x5a)));
  EXPECT_EQ(player.Open(foreign), PlayerResult::kError);
  EXPECT_EQ(player.Error(), PlayerError::kNotPlayable);

  const std::string file = dir.File("gone.avi");
  ASSERT_TRUE(MakeRecording(file, kCodecs[0].encoder, "testsrc2", nullptr));
  for (const bool seek : {false, true}) {
    SCOPED_TRACE(seek);
    ASSERT_EQ(player.Open(file), PlayerResult::kPicture);
    ASSERT_EQ(player.Step(), PlayerResult::kPicture);
    const std::string kept = dir.File("kept.avi");
    ASSERT_EQ(::link(file.c_str(), kept.c_str()), 0);
    ASSERT_EQ(::unlink(file.c_str()), 0);
    PlayerResult r = PlayerResult::kPicture;
    if (seek) {
      r = player.SeekTo(2000000);
    } else {
      for (int i = 0; i < kFrames && r == PlayerResult::kPicture; ++i) r = player.Step();
    }
    EXPECT_EQ(r, PlayerResult::kError);
    EXPECT_EQ(player.Error(), PlayerError::kVanished);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.Step(), PlayerResult::kError);
    ASSERT_EQ(::rename(kept.c_str(), file.c_str()), 0);
  }
}

TEST(RecordingPlayerTest, ClockFollowsSpeedAndPause) {
  PlaybackClock clock;
  clock.Start(1000000, 50);
  EXPECT_EQ(clock.PositionAt(1000050), 2000000);
  clock.SetSpeed(4, 1000050);
  EXPECT_EQ(clock.PositionAt(1500050), 4000000);
  clock.SetPaused(true, 1500050);
  EXPECT_EQ(clock.PositionAt(9000000), 4000000);
  clock.SetSpeed(0.5, 9000000);
  clock.SetPaused(false, 9000000);
  EXPECT_EQ(clock.PositionAt(11000000), 5000000);
}

}  // namespace
