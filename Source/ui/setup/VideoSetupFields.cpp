/*
 * Converts between the camera's VIDEO text and the page's controls. ReadVideoReply parses a reply
 * into values_, and the index and position methods map values_ onto list rows and bar positions.
 * ValuesToSend merges the controls with values_, so an unselected list sends the camera's value
 * back, and VideoSetPairs orders the result for VIDEO SET. The codec list depends on model_: on
 * the two-codec model, VCODEC is shifted by one.
 */
#include "setup/VideoSetupFields.h"

#include <algorithm>
#include <cstring>

#include "link/KeyValue.h"

namespace {

// Parses a VAR text (at most kVarBufferSize - 1 characters are read) into
// |list|; |buffer| holds the split text the list points into.
void ParseVar(const char* var, char (&buffer)[kVarBufferSize], KeyValueList* list) {
  // A null var gives an empty text. The forced NUL at the end bounds an over-long text, which
  // strncpy would leave unterminated.
  buffer[0] = '\0';
  if (var != nullptr) {
    std::strncpy(buffer, var, kVarBufferSize - 1);
    buffer[kVarBufferSize - 1] = '\0';
  }
  ParseKeyValues(buffer, list, kVarDelimiters);
}

// Keeps the low 8 bits: 257 reads as 1, and -1 as 255.
int LowByte(const KeyValueList& list, const char* key) { return ValueToInt(FindValue(&list, key)) & 0xFF; }

// Values outside 0 to count - 1 give -1, the no-selection position.
int IndexIn(int value, int count) { return value >= 0 && value < count ? value : -1; }

}  // namespace

std::string Utf8Prefix(const std::string& text, int count) {
  std::size_t at = 0;
  // Counts one character per lead byte and skips the 10xxxxxx continuation bytes after it. For "é"
  // (C3 A9) followed by "a", count 1 keeps both bytes of é.
  for (int taken = 0; at < text.size() && taken < count; ++taken) {
    ++at;  // the lead byte, then its continuation bytes
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

std::vector<std::string> VideoSetupFields::ResolutionItems() { return {"QVGA", "QVGA-Loupe", "VGA"}; }

std::vector<std::string> VideoSetupFields::CodecItems() const {
  // The two-codec model lists MPEG4 at 0 and H.264 at 1; the others list MJPEG at 0 and MPEG4 at
  // 1. This is why InitialCodecIndex picks MPEG4 either way.
  if (model_ == kModelTwoCodecs) return {"MPEG4", "H.264"};
  return {"MJPEG", "MPEG4"};
}

int VideoSetupFields::InitialCodecIndex() const { return model_ == kModelTwoCodecs ? 0 : 1; }

std::vector<std::string> VideoSetupFields::TimezoneItems() {
  std::vector<std::string> items;
  for (int hours = -12; hours <= 12; ++hours) {
    // Index 0 is "GMT - 12", 12 is "GMT + 0" and 24 is "GMT + 12", giving 25 items to match
    // kTimezoneCount.
    items.push_back(std::string(hours < 0 ? "GMT - " : "GMT + ") + std::to_string(hours < 0 ? -hours : hours));
  }
  return items;
}

std::vector<std::string> VideoSetupFields::ColorItems() { return {"WHITE", "GREY", "BLACK"}; }

void VideoSetupFields::ReadVideoReply(const char* var) {
  char buffer[kVarBufferSize];
  KeyValueList list;
  ParseVar(var, buffer, &list);
  VideoValues v;
  v.res = LowByte(list, "RES");
  v.vcodec = LowByte(list, "VCODEC");
  v.quality = LowByte(list, "QUALITY");
  v.bright = LowByte(list, "BRIGHT");
  v.contrast = LowByte(list, "CONTRAST");
  v.nightMode = LowByte(list, "NIGHT_MODE");
  v.width = ValueToInt(FindValue(&list, "WIDTH"));
  v.height = ValueToInt(FindValue(&list, "HEIGHT"));
  v.osdTime = LowByte(list, "DISPLAY_OSD_TIME");
  v.timezone = LowByte(list, "TIMEZONE");
  v.osdNameShown = LowByte(list, "DISPLAY_OSD_NAME");
  v.osdName = Utf8Prefix(FindValue(&list, "OSD_NAME"), kOsdNameMax);
  v.osdColor = LowByte(list, "OSD_COLOR");
  if (v.osdColor > 2) v.osdColor = 0;
  values_ = v;
}

bool VideoSetupFields::ReadAllowMic(const char* var) {
  char buffer[kVarBufferSize];
  KeyValueList list;
  ParseVar(var, buffer, &list);
  return LowByte(list, "ALLOW_MIC") != 0;
}

int VideoSetupFields::ResolutionIndex(int listCount) const { return IndexIn(values_.res, listCount); }

int VideoSetupFields::CodecIndex() const {
  // On the two-codec model, VCODEC 2 is position 1 (H.264), and VCODEC 0 gives -1, which selects
  // nothing.
  const int position = model_ == kModelTwoCodecs ? values_.vcodec - 1 : values_.vcodec;
  return IndexIn(position, static_cast<int>(CodecItems().size()));
}

int VideoSetupFields::TimezoneIndex() const { return IndexIn(values_.timezone, kTimezoneCount); }
int VideoSetupFields::ColorIndex() const { return IndexIn(values_.osdColor, 3); }
int VideoSetupFields::QualityPos() const { return std::clamp(values_.quality, 0, kQualityMax); }
int VideoSetupFields::BrightPos() const { return std::clamp(values_.bright, 0, kBrightMax); }
int VideoSetupFields::ContrastPos() const { return std::clamp(values_.contrast, 0, kContrastMax); }

VideoValues VideoSetupFields::ValuesToSend(const VideoControls& shown) const {
  VideoValues v;
  v.res = shown.resIndex >= 0 ? shown.resIndex : values_.res;
  // Resolutions 0 and 1 force 320x240 and 2 forces 640x480. Any other RES, such as 3 for
  // USER_DEFINE, sends the hidden size fields.
  switch (v.res) {
    case 0:
    case 1: v.width = 320; v.height = 240; break;
    case 2: v.width = 640; v.height = 480; break;
    default: v.width = shown.width; v.height = shown.height; break;
  }
  if (shown.codecIndex >= 0) {
    // The reverse of CodecIndex: position 1 on the two-codec model sends VCODEC 2.
    v.vcodec = model_ == kModelTwoCodecs ? shown.codecIndex + 1 : shown.codecIndex;
  } else {
    v.vcodec = values_.vcodec;
  }
  // Clamped again, so a control value outside the bar range, such as 15 for quality, goes out as
  // 12.
  v.quality = std::clamp(shown.quality, 0, kQualityMax);
  v.bright = std::clamp(shown.bright, 0, kBrightMax);
  v.contrast = std::clamp(shown.contrast, 0, kContrastMax);
  v.nightMode = shown.nightMode ? 1 : 0;
  v.osdTime = shown.osdTime ? 1 : 0;
  v.timezone = shown.timezoneIndex >= 0 ? shown.timezoneIndex : values_.timezone;
  v.osdNameShown = shown.osdNameShown ? 1 : 0;
  // The typed name is cut to kOsdNameMax whole characters, so a multi-byte character is never
  // split.
  v.osdName = Utf8Prefix(shown.osdName, kOsdNameMax);
  v.osdColor = shown.colorIndex >= 0 ? shown.colorIndex : values_.osdColor;
  return v;
}

SetupPairs VideoSetupFields::VideoSetPairs(const VideoValues& v) {
  SetupPairs pairs;
  pairs.Add("RES", v.res)
      .Add("VCODEC", v.vcodec)
      .Add("QUALITY", v.quality)
      .Add("BRIGHT", v.bright)
      .Add("CONTRAST", v.contrast)
      .Add("NIGHT_MODE", v.nightMode)
      .Add("WIDTH", v.width)
      .Add("HEIGHT", v.height)
      .Add("DISPLAY_OSD_TIME", v.osdTime)
      .Add("TIMEZONE", v.timezone)
      .Add("DISPLAY_OSD_NAME", v.osdNameShown)
      .Add("OSD_NAME", std::string_view(v.osdName.empty() ? "0" : v.osdName))
      .Add("OSD_COLOR", v.osdColor);
  return pairs;
}
