// The field logic of the advanced setup dialog's camera side, without
// widgets: reading the camera's ADVANCE reply and building the ADVANCE SET
// pairs from what the controls hold, with the corrections the camera needs
// (a frame rate of 1 to 30, known list positions, an address of 0 to 255,
// no sensor setting while the I/O port is off).
#pragma once

#include <string>

#include "link/SetupText.h"

// The ADVANCE section as numbers.
struct AdvanceValues {
  int fps = 0;
  int type = 0;      // 0 NTSC, 1 PAL
  int hsync = 0;
  int vsync = 0;
  int id = 0;        // RS-485 address
  int protocol = 0;  // 0 "Pelco-D", 1 "VRX-2201"
  int speed = 0;
  int ioEnable = 0;
  int sensor = 0;    // 0 disabled, 1 low active, 2 high active
};

// What the dialog's controls hold when the camera side is saved.
struct AdvanceControls {
  std::string fps, hsync, vsync, id, speed;  // the edits' texts
  int typeIndex = -1;                        // list positions, -1 for none
  int protocolIndex = -1;
  bool ioEnabled = false;
  int sensor = -1;  // the marked radio button (0..2), -1 for none
};

inline constexpr int kAdvanceFpsMin = 1;
inline constexpr int kAdvanceFpsMax = 30;

// Reads an ADVANCE GET reply's VAR text (missing keys read 0).
AdvanceValues ReadAdvanceReply(const char* var);
// The address the ID field shows: the camera's value when 0..255, else 0.
int AdvanceIdShown(int id);
// The values sent for what the controls hold.
AdvanceValues AdvanceValuesToSend(const AdvanceControls& shown);
// The ADVANCE SET pairs: FPS, TYPE, HSYNC, VSYNC, ID, PROTOCOL, SPEED,
// IO_ENABLE, SENSOR_SETUP.
SetupPairs AdvanceSetPairs(const AdvanceValues& v);
