#pragma once
// The controls of the engine's own forms (the options dialog and its kin, the developer tools'
// dialogs), drawn with ImGui inside a RunModal pass or an overlay (ui.h). Immediate mode: the form
// keeps its values and rules and calls these each pass; each call draws one control and reports what
// the player did with it in this pass. Texts are UTF-8; a form converts its CP932 texts. Window runs
// only; headless forms set their values themselves (dialog.h).
#include <string>
#include <vector>

namespace lumeno::platform::form {

// How a form's window stands over the scene.
enum class Window {
    // a dialog: `height` includes the title bar, always in front, fixed in place
    Dialog,
    // a developer tool: a client area of `height` under the title bar, the player may move it, and
    // it is laid out for a dialog font smaller than the UI's own
    Tool,
};
// The form's window, centred over the scene, with no close box. Pair with End.
void Begin(const char* caption, int width, int height, Window kind = Window::Dialog);
void End();

// A page control whose tabs wrap onto several rows; `current` is the index into `tabs`. True when
// the player chose another tab.
bool TabRows(const std::vector<std::string>& tabs, int* current);
// The page area under the tabs, leaving `reserveBottom` pixels below it for the form's buttons.
void BeginPage(int reserveBottom);
void EndPage();

// A group of controls under a caption, indented; pair with EndGroup.
void BeginGroup(const char* caption);
void EndGroup();
// A framed box of a fixed size with a caption, scrolling what does not fit; pair with EndFrame.
void BeginFrame(const char* caption, int width, int height);
void EndFrame();

// A text (long ones wrap at the window's edge), greyed when not enabled.
void Text(const std::string& text, bool enabled = true);
void SameLine(int offset = 0);  // next control on this line (at `offset` pixels from the left when given)
void Spacing();
void Indent(int pixels);
void Unindent(int pixels);
// A hint shown while the mouse rests on the last control.
void Hint(const char* text);

bool CheckBox(const char* caption, bool* checked, bool enabled = true);
// A radio button checked when *value == index; choosing it stores index.
bool RadioButton(const char* caption, int* value, int index, bool enabled = true);
// A track bar (no number drawn: forms show their own labels). `id` must be unique in the form.
bool TrackBar(const char* id, int* position, int min, int max, int width, bool enabled = true);
// A drop-down list; *index -1 shows no item.
bool ComboBox(const char* id, int* index, const std::vector<std::string>& items, int width, bool enabled = true);
bool Button(const char* caption, int width = 0, bool enabled = true);
// The default button: also pressed by Enter when no edit has the keyboard.
bool DefaultButton(const char* caption, int width = 0, bool enabled = true);
// A one-line edit; read-only when `readOnly`. True when the player changed the text.
bool Edit(const char* id, std::string* text, int width, bool readOnly = false, bool enabled = true);
// The same edit with its label in front of it, on one line ("" for none).
bool Edit(const char* label, const char* id, std::string* text, int width, bool readOnly = false);
// A scrolling read-only text (a memo) that can be selected and copied; height in pixels.
void Memo(const char* id, const std::string& text, int width, int height);
// A read-only list of lines in a frame with a vertical scroll bar.
void Memo(const char* id, const std::vector<std::string>& lines, int width, int height);
// A grid of cells (rows of columns); the first `fixedRows` rows and `fixedCols` columns are shaded.
// Wider than the window, it scrolls sideways.
void Grid(const char* id, const std::vector<std::vector<std::string>>& cells, int fixedRows, int fixedCols, int cellW,
          int cellH);

// The Enter and Esc keys pressed in this pass (a form's default and cancel buttons).
bool EnterPressed();
bool EscapePressed();

}  // namespace lumeno::platform::form
