#pragma once
// Pieces of the engine's own forms (the developer tools' dialogs), drawn with the window's UI inside
// RunModal or an overlay (ui.h). The engine keeps each form's state and rules; these calls only draw
// it and report what the player did in this frame. Texts are CP932; an edit's text is CP932 and is
// changed in place.
#include <string>
#include <vector>

namespace lumeno::platform::formui {

// A fixed-size window centred on the screen; every Begin is paired with End.
void Begin(const std::string& caption, int width, int height);
void End();

void Text(const std::string& text);
void SameLine(float x = 0);
void Spacing();
// A framed group with a caption; every BeginGroup is paired with EndGroup.
void BeginGroup(const std::string& caption, int width, int height);
void EndGroup();

// A one-line edit with its label in front; true when the player changed the text in this frame.
bool Edit(const std::string& label, const char* id, std::string& text, int width, bool readOnly = false);
// A read-only text of several lines with a vertical scroll bar.
void Memo(const char* id, const std::vector<std::string>& lines, int width, int height);
bool Button(const std::string& caption, int width);
// A grid of cells (rows of columns); the first `fixedRows` rows and `fixedCols` columns are shaded.
void Grid(const char* id, const std::vector<std::vector<std::string>>& cells, int fixedRows, int fixedCols, int cellW,
          int cellH);

// The Enter and Esc keys pressed in this frame (the default and the cancel button).
bool EnterPressed();
bool EscapePressed();

}  // namespace lumeno::platform::formui
