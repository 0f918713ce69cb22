/*
 * Converts the camera's ADVANCE reply text into numbers, corrects what the dialog's controls hold
 * into numbers the camera accepts, and lays those out as SET pairs in a fixed key order.
 * ReadAdvanceReply feeds the dialog; AdvanceValuesToSend then AdvanceSetPairs feed the request.
 */
#include "setup/AdvanceFields.h"

#include <algorithm>
#include <cstring>

#include "link/KeyValue.h"

namespace {

int Number(const std::string& text) { return ValueToInt(text.c_str()); }

int Position(int index, int count) { return index >= 0 && index < count ? index : 0; }

}  // namespace

AdvanceValues ReadAdvanceReply(const char* var) {
  char buffer[kVarBufferSize] = {};
  // A null reply leaves the zeroed buffer empty, and a longer reply is cut to kVarBufferSize - 1
  // characters so that the buffer stays terminated.
  if (var != nullptr) std::strncpy(buffer, var, kVarBufferSize - 1);
  KeyValueList list;
  ParseKeyValues(buffer, &list, kVarDelimiters);
  auto read = [&list](const char* key) { return ValueToInt(FindValue(&list, key)); };
  AdvanceValues v;
  v.fps = read("FPS");
  v.type = read("TYPE");
  v.hsync = read("HSYNC");
  v.vsync = read("VSYNC");
  v.id = read("ID");
  v.protocol = read("PROTOCOL");
  v.speed = read("SPEED");
  v.ioEnable = read("IO_ENABLE");
  v.sensor = read("SENSOR_SETUP");
  return v;
}

int AdvanceIdShown(int id) { return id >= 0 && id <= 255 ? id : 0; }

AdvanceValues AdvanceValuesToSend(const AdvanceControls& shown) {
  AdvanceValues v;
  // A typed rate outside 1..30 is pulled to the nearer end, so 45 is sent as 30.
  v.fps = std::clamp(Number(shown.fps), kAdvanceFpsMin, kAdvanceFpsMax);
  v.type = Position(shown.typeIndex, 2);
  v.hsync = Number(shown.hsync);
  v.vsync = Number(shown.vsync);
  v.id = AdvanceIdShown(Number(shown.id));
  v.protocol = Position(shown.protocolIndex, 2);
  v.speed = Number(shown.speed);
  v.ioEnable = shown.ioEnabled ? 1 : 0;
  // The sensor value goes out only while the I/O port is on and a button 0..2 is marked. For
  // example, I/O off with button 2 marked sends IO_ENABLE 0 and SENSOR_SETUP 0.
  v.sensor = shown.ioEnabled && shown.sensor >= 0 && shown.sensor <= 2 ? shown.sensor : 0;
  return v;
}

SetupPairs AdvanceSetPairs(const AdvanceValues& v) {
  SetupPairs pairs;
  pairs.Add("FPS", v.fps)
      .Add("TYPE", v.type)
      .Add("HSYNC", v.hsync)
      .Add("VSYNC", v.vsync)
      .Add("ID", v.id)
      .Add("PROTOCOL", v.protocol)
      .Add("SPEED", v.speed)
      .Add("IO_ENABLE", v.ioEnable)
      .Add("SENSOR_SETUP", v.sensor);
  return pairs;
}
