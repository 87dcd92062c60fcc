// The save-comment dialog and the default comment.
#include "engine/flow/comment_dialog.h"

#include <cstdint>

#include "engine/common/picker_pages.h"
#include "engine/script/interpreter.h"
#include "engine/text/message.h"
#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/host.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"

namespace lumeno::flow {

namespace {

using platform::Sj;

bool Lead(char c) { return Interpreter::IsScriptLeadByte(uint8_t(c)); }

size_t CharAt(const std::string& s, size_t i) { return platform::CharBytes(std::string_view(s).substr(i)); }

// Keeps the two-byte characters only. A UTF-8 game's text is mostly one-byte letters: there only
// control characters, line breaks and the escapes' backslashes go.
std::string DoubleByteOnly(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (platform::Utf8Game()) {
            size_t n = CharAt(s, i);
            if (n > 1 || (uint8_t(s[i]) >= 0x20 && uint8_t(s[i]) < 0x7F && s[i] != '\\')) out.append(s, i, n);
            i += n;
        } else if (Lead(s[i]) && i + 1 < s.size()) {
            out.append(s, i, 2);
            i += 2;
        } else {
            ++i;
        }
    }
    return out;
}

// The page without its ruby readings ("$r" up to the next "$"): a comment names the words, not
// how they are read.
std::string WithoutRuby(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (Lead(s[i]) && i + 1 < s.size()) {
            size_t n = CharAt(s, i);
            out.append(s, i, n);
            i += n;
        } else if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == 'r') {
            size_t end = s.find('$', i + 2);
            // ("$" is never the second byte of a two-byte character)
            i = end == std::string::npos ? s.size() : end + 1;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// At most `bytes` bytes, never half a two-byte character.
std::string CutAtCharacter(const std::string& s, size_t bytes) {
    size_t i = 0;
    while (i < s.size()) {
        size_t w = CharAt(s, i);
        if (i + w > bytes) break;
        i += w;
    }
    return s.substr(0, i);
}

}  // namespace

std::string CommentDialog::EdCommentChange(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (out.size() >= kMaxLength) break;
        const char c = text[i];
        if (Lead(c)) {
            // a two-byte character that would start at byte 55 does not fit, nor does a lone lead byte
            // (nor, in a UTF-8 game, a sequence cut short)
            const size_t n = CharAt(text, i);
            if (out.size() + n > kMaxLength || n < 2) break;
            out.append(text, i, n);
            i += n;
        } else {
            if (c != '\\') out += c;
            ++i;
        }
    }
    return out;
}

bool CommentDialog::ShowModal(std::string& comment) {
    std::string text = comment == "\x01" ? std::string() : comment;
    text = EdCommentChange(text);
    const char* caption = Sj("コメントの入力");
    platform::TextDialog d;
    d.caption = caption;
    d.labels = {Sj("［ＯＫ］で上書き"), Sj("［キャンセル］でセーブしない")};
    d.editLabel = Sj("コメント");
    d.picker = CommentPickerPages();
    d.leadByte = [](unsigned char c) { return Interpreter::IsScriptLeadByte(c); };
    bool ok;
    if (platform::UiAvailable()) {
        ok = platform::EditTextDialog(d, text, EdCommentChange);
    } else {
        platform::ControlValues values = platform::ControlValues::TakeQueued();
        std::string typed;
        if (values.Take("EdComment", &typed)) text = EdCommentChange(typed);
        values.ReportUnused(caption);
        const std::string a = platform::TakeQueuedAnswer();
        ok = a != "cancel";
        if (ok && !a.empty() && a != "ok") text = EdCommentChange(platform::ToCp932(a));
        if (a.empty()) {
            // no answer line: the pad lines that follow are the player's moves in the picker
            platform::CharPicker picker(platform::PickerConfigOf(d, EdCommentChange), text);
            ok = platform::PlayQueuedPad(picker, caption) != platform::CharPicker::Outcome::Cancel;
            text = picker.Text();
        }
    }
    platform::LogReport(caption, text, ok ? "ok" : "cancel");
    if (ok) comment = text;
    return ok;
}

std::string DefaultComment() {
    const MessageWindow& m = Message();
    // A hero name from a hand-edited settings file may hold one-byte characters: they go as well.
    std::string text = DoubleByteOnly(ReplacePlaceholders(DoubleByteOnly(m.speakerName + WithoutRuby(m.page))));
    return CutAtCharacter(text, CommentDialog::kMaxLength);
}

}  // namespace lumeno::flow
