#pragma once
// The in-game option screen: two pages of marks, sliders and sample buttons drawn over the hidden
// scene, reached from the title menu and from the icon bar. Changes apply at once; the settings file
// is written when the screen is left.
class Interpreter;

namespace lumeno::flow {

// Runs the screen. True when the game is ending or returning to the title (the caller stops at
// once); false otherwise, after which the caller opens the options dialog when it was asked for.
bool OptionScreen(Interpreter& cs);

// The page shown (kept between visits) and whether the screen was left through its options button.
int& OptionPage();
bool& OptionsDialogRequested();

// The sliders' mappings between a setting and the knob offset p on the track.
enum class SliderKind {
    Plain,       // p = value
    Reversed,    // p = 255 - value
    Speed,       // reversed, p made even: Message/Speed is always odd
    ReadDimLumi,  // reversed, 255 stored as 254
    Group,       // voice-group volume: p 0..169 <-> 0..256
};
int SliderOffset(SliderKind kind, int value);
// The value of an offset taken from the mouse (clamped to the track first).
int SliderValue(SliderKind kind, int p);

// The page Page Up (+1) and Page Down (-1) lead to.
int NextOptionPage(int page, int direction);

}  // namespace lumeno::flow
