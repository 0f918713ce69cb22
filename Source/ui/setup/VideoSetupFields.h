// The field logic of the camera's video page, without widgets: reading the
// VIDEO and AUDIO replies, what the lists hold for the camera's model, which
// list item a value selects, and the VIDEO SET pairs built from what the
// controls show.
//
// A value from the camera that no list item stands for (a resolution,
// codec, time zone the lists lack) selects nothing, and Save sends it back
// as the camera sent it: a setting the page cannot show is never changed by
// saving the others.
#pragma once

#include <string>
#include <vector>

#include "link/SetupText.h"

// The camera models whose page differs (LoginInfo's MODEL).
inline constexpr int kModelNoOsdA = 1 << 24;      // no display settings, a microphone setting
inline constexpr int kModelNoOsdB = 1 << 25;      // the same
inline constexpr int kModelTwoCodecs = 1 << 26;  // MPEG-4 and H.264 only

// The longest camera name shown in the picture, in characters.
inline constexpr int kOsdNameMax = 24;

// The VIDEO section as the camera keeps it.
struct VideoValues {
  int res = 0;
  int vcodec = 0;
  int quality = 0;
  int bright = 0;
  int contrast = 0;
  int nightMode = 0;
  int width = 0;
  int height = 0;
  int osdTime = 0;
  int timezone = 0;
  int osdNameShown = 0;
  std::string osdName;  // UTF-8, at most kOsdNameMax characters
  int osdColor = 0;
};

// What the page's controls show when Save is pressed. A list position of -1
// means nothing is selected: the camera's value is sent back.
struct VideoControls {
  int resIndex = -1;
  int codecIndex = -1;
  int quality = 0;
  int bright = 0;
  int contrast = 0;
  bool nightMode = false;
  int width = 0;   // the hidden size fields
  int height = 0;
  bool osdTime = false;
  int timezoneIndex = -1;
  bool osdNameShown = false;
  std::string osdName;  // UTF-8 as typed
  int colorIndex = -1;
};

// Ranges of the bars.
inline constexpr int kQualityMax = 12;
inline constexpr int kBrightMax = 7;
inline constexpr int kContrastMax = 13;
inline constexpr int kTimezoneCount = 25;

class VideoSetupFields {
 public:
  explicit VideoSetupFields(int model) : model_(model) {}

  int model() const { return model_; }
  // The display settings (name, time, colour) and their heading are shown.
  bool ShowsOsd() const { return model_ != kModelNoOsdA && model_ != kModelNoOsdB; }
  // The microphone setting is shown (under the audio heading).
  bool ShowsMic() const { return !ShowsOsd(); }
  // The audio heading is drawn (over the microphone setting, or below the
  // display block on the models without it, except the two-codec model).
  bool DrawsAudioHeading() const { return ShowsMic() || model_ != kModelTwoCodecs; }

  static std::vector<std::string> ResolutionItems();  // without "USER_DEFINE"
  static const char* UserDefineItem() { return "USER_DEFINE"; }
  std::vector<std::string> CodecItems() const;
  static std::vector<std::string> TimezoneItems();
  static std::vector<std::string> ColorItems();
  // The codec list's initial choice ("MPEG4").
  int InitialCodecIndex() const;

  // Reads a VIDEO GET reply's VAR text into values(): every key as its low
  // 8 bits, WIDTH and HEIGHT whole, OSD_NAME its first kOsdNameMax
  // characters; a missing key reads as "0". The colour above 2 reads as
  // WHITE (0).
  void ReadVideoReply(const char* var);
  // ALLOW_MIC of an AUDIO GET reply (nonzero: allowed).
  static bool ReadAllowMic(const char* var);

  // The camera's values as last read (all 0 before any reply).
  const VideoValues& values() const { return values_; }

  // The list positions the values select, -1 when no item stands for it.
  // The resolution list holds "USER_DEFINE" once a reply carried RES 3.
  int ResolutionIndex(int listCount) const;
  int CodecIndex() const;
  int TimezoneIndex() const;
  int ColorIndex() const;
  // The bars' positions (clamped to their ranges).
  int QualityPos() const;
  int BrightPos() const;
  int ContrastPos() const;

  // The values Save sends for what the controls show.
  VideoValues ValuesToSend(const VideoControls& shown) const;
  // The VIDEO SET pairs in the camera's order: RES, VCODEC, QUALITY,
  // BRIGHT, CONTRAST, NIGHT_MODE, WIDTH, HEIGHT, DISPLAY_OSD_TIME, TIMEZONE,
  // DISPLAY_OSD_NAME, OSD_NAME (an empty name as "0"), OSD_COLOR. A name
  // holding a separator leaves the pairs refused (nothing may be sent).
  static SetupPairs VideoSetPairs(const VideoValues& v);

 private:
  int model_;
  VideoValues values_;
};

// The first |count| characters of UTF-8 |text| (whole characters only).
std::string Utf8Prefix(const std::string& text, int count);
