// The checks every setup page makes on text the user typed before it goes to
// the camera. UI thread.
#pragma once

#include <QString>
#include <string>

class QWidget;

// The text as the camera's format carries it (the system's multibyte
// encoding, UTF-8 here).
std::string CameraText(const QString& text);

// True when |text| holds none of the message format's separators. Otherwise
// shows the error box naming the refused character, gives |field| (when
// given) the focus and returns false: nothing may be sent.
bool CheckTypedText(const QString& text, QWidget* field);

// Shows the box for a character the format cannot carry (the pages' one
// wording of it).
void ShowRefusedCharacter(char c);
