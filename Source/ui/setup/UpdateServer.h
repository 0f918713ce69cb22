// The process-wide address of the server cameras fetch firmware updates
// from. It is read from the settings ("Global" / "Update" / "Url") the first
// time it is needed; a missing or empty stored value means the built-in
// address. The maintenance page's Save stores a new one, and the value in
// memory follows at once. UI thread only (the page is its only user).
#pragma once

#include <QString>

namespace update_server {

// The longest address kept, in characters.
inline constexpr int kMaxLength = 259;

// The built-in address (an FTP URL whose path is /pub/update).
QString BuiltIn();

// The address updates come from now.
QString Current();

// Stores |typed| (cut to kMaxLength) as the address: an empty text stores ""
// and makes the built-in address current. The address in memory changes in
// any case; returns false (logged) when the settings could not be written.
bool Store(const QString& typed);

// Forgets the address in memory, so the next Current() reads the settings
// again (tests that change the settings behind the program's back).
void Forget();

}  // namespace update_server
