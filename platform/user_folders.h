#pragma once
// The user's own place for what belongs to no game (the games played recently), and the wall clock.
#include <cstdint>
#include <string>

namespace lumeno::platform {

// $XDG_CONFIG_HOME/lumeno (default ~/.config/lumeno), made with its parents (mode 0700) when `make`
// is set; "" when it cannot be made.
std::string UserConfigFolder(bool make);
// Seconds since 1970 (UTC) now.
int64_t WallClockSeconds();
// "YYYY-MM-DD HH:MM" in local time.
std::string LocalDateText(int64_t seconds);

}  // namespace lumeno::platform
