#pragma once
// The controls of the engine's own forms (the options dialog and its kin), drawn with ImGui inside a
// RunModal pass (ui.h). Immediate mode: the form keeps its values and calls these each pass; each
// call draws one control and reports a change the player made. Labels are UTF-8; the form converts
// its CP932 texts. Window runs only; headless forms set their values themselves (dialog.h).
#include <string>
#include <vector>

namespace lumeno::platform::form {

// The form's window, centred over the scene, with no close box. Pair with End.
void Begin(const char* caption, int width, int height);
void End();

// A page control whose tabs wrap onto several rows; `current` is the index into `tabs`. True when
// the player chose another tab.
bool TabRows(const std::vector<std::string>& tabs, int* current);
// The page area under the tabs, leaving `reserveBottom` pixels below it for the form's buttons.
void BeginPage(int reserveBottom);
void EndPage();

// A framed group with a caption; pair with EndGroup.
void BeginGroup(const char* caption);
void EndGroup();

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
// A one-line edit; read-only when `readOnly`. True when the text changed.
bool Edit(const char* id, std::string* text, int width, bool readOnly = false, bool enabled = true);
// A scrolling read-only text (a memo); height in pixels.
void Memo(const char* id, const std::string& text, int width, int height);

}  // namespace lumeno::platform::form
