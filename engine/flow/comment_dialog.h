#pragma once
// The save-comment dialog ("コメントの入力") of the save screen, and the comment it starts with.
#include <cstddef>
#include <string>

namespace lumeno::flow {

class CommentDialog {
public:
    static constexpr size_t kMaxLength = 56;

    // The edit's rule after every change, scanning from the start: backslashes go, a two-byte
    // character is stepped over whole (its second byte may be 0x5C), and the text ends at byte 56,
    // or at 55 when a two-byte character would start there.
    static std::string EdCommentChange(const std::string& text);

    // Shows the dialog modally with `comment` (CP932; the empty-slot mark alone shows as empty).
    // OK: true, `comment` holds the edited text. Cancel or a closing window: false, unchanged.
    // Headless runs take the set line `EdComment TEXT` and the next queued answer: "cancel", "ok"
    // (the text as shown) or the text to type (UTF-8, put through the edit's rule); without an
    // answer the dialog takes OK. Under the edit a character picker (hiragana, katakana, kanji,
    // half-width Latin) serves a player without a keyboard; headless runs without an answer line
    // play the pad lines that follow in it.
    static bool ShowModal(std::string& comment);
};

// The comment a save starts with: the speaker name and the message text of the page on screen,
// every one-byte character removed, the hero-name placeholders replaced, cut to 56 bytes on a
// character boundary.
std::string DefaultComment();

}  // namespace lumeno::flow
