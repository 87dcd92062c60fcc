#pragma once
// The pages of the character picker of the name and comment dialogs (platform/char_picker.h):
// hiragana, katakana, a short list of kanji common in names, and Latin letters with digits. CP932.
// A UTF-8 game's dialogs have Latin letters, Latin letters with accents and the Hangul syllables
// common in names first, then the Japanese pages (UTF-8).
#include <vector>

#include "platform/char_picker.h"

namespace lumeno {

// The name dialog takes two-byte characters only: its Latin page is full-width.
const std::vector<platform::PickerPage>& NamePickerPages();
// The comment dialog also takes one-byte characters: its Latin page is half-width, with a space and
// a few signs.
const std::vector<platform::PickerPage>& CommentPickerPages();

}  // namespace lumeno
