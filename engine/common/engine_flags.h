#pragma once
// The flags of the game state record that mean something to the engine itself (a script sees them
// as F100, F2021 …). Drawing reads some of them, so they sit below both the record and rendering.

namespace lumeno::state {

constexpr int kFlagAffectionMode = 100;    // the affection display's mode (0: off)
constexpr int kFlagBonusGame = 1023;       // set when the game was started from the bonus item
constexpr int kFlagBonusFirst = 1991;      // F1991..F1993 all set: the title offers the bonus
constexpr int kFlagBonusLast = 1993;
constexpr int kFlagExtrasOn = 2000;        // the title offers the extras
constexpr int kFlagDarkening = 2021;       // the scene's darkening
constexpr int kFlagReadTrackingOff = 2023;
constexpr int kFlagDarkeningSecond = 2034; // the second darkening level (signed)
constexpr int kFlagLetterboxTop = 2035;    // letterbox bars in pixels
constexpr int kFlagLetterboxBottom = 2036;
constexpr int kFlagIconBar = 2043;         // what the icon bar of each frame shows
constexpr int kFlagMessageSize = 2044;     // the message text size minus one (`moji`)

}  // namespace lumeno::state
