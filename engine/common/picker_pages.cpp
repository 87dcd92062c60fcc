// The character picker's pages, written here in UTF-8 and kept in CP932.
#include "engine/common/picker_pages.h"

#include "platform/encoding.h"

namespace lumeno {
namespace {

// One page from rows of at most ten characters (UTF-8); a space in a row leaves its cell empty, and
// a short row is filled up with empty cells.
template <size_t N>
platform::PickerPage Page(const char* caption, const char* const (&rows)[N]) {
    platform::PickerPage p;
    p.caption = platform::ToCp932(caption);
    for (const char* row : rows) {
        const std::string utf8 = row;
        for (size_t i = 0; i < utf8.size();) {
            const unsigned char c = static_cast<unsigned char>(utf8[i]);
            const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            const std::string ch = utf8.substr(i, n);
            p.cells.push_back(ch == " " ? std::string() : platform::ToCp932(ch));
            i += n;
        }
        while (p.cells.size() % platform::CharPicker::kColumns) p.cells.emplace_back();
    }
    return p;
}

const char* const kHiragana[] = {"あいうえおかきくけこ", "さしすせそたちつてと", "なにぬねのはひふへほ",
                                 "まみむめもや ゆ よ", "らりるれろわをんー、", "がぎぐげござじずぜぞ",
                                 "だぢづでどばびぶべぼ", "ぱぴぷぺぽぁぃぅぇぉ", "っゃゅょゎ。！？「」"};
const char* const kKatakana[] = {"アイウエオカキクケコ", "サシスセソタチツテト", "ナニヌネノハヒフヘホ",
                                 "マミムメモヤ ユ ヨ", "ラリルレロワヲンー・", "ガギグゲゴザジズゼゾ",
                                 "ダヂヅデドバビブベボ", "パピプペポァィゥェォ", "ッャュョヮヴ"};
const char* const kKanji[] = {"一二三四五六七八九十", "大小上下中山川田村木", "林森本原野井石岡島谷",
                              "花子太郎次美真和明光", "春夏秋冬雪月日星空海", "愛優結翔陽健正彦介吾",
                              "奈香里恵沙希菜桜音心"};

std::vector<platform::PickerPage> Common() {
    return {Page("ひらがな", kHiragana), Page("カタカナ", kKatakana), Page("漢字", kKanji)};
}

// A UTF-8 game's extra pages: Latin letters with accents and the Hangul syllables common in names.
const char* const kAccents[] = {"ÀÁÂÃÄÅÆÇÈÉ", "ÊËÌÍÎÏÑÒÓÔ", "ÕÖØÙÚÛÜÝŒŠ", "àáâãäåæçèé",
                                "êëìíîïñòóô", "õöøùúûüýÿß", "œšžčćłńśźż"};
const char* const kHangul[] = {"가나다라마바사아자차", "카타파하김이박최정강", "조윤장임한오서신권황",
                               "안송류전홍고문양손배", "백허유남심노곽성주우", "구민진지수영현준은연",
                               "희혜경미숙선재동호철"};

// The pages of a UTF-8 game: one-byte Latin letters (a name may be "Zoë"), accents, Hangul, then
// the Japanese pages.
std::vector<platform::PickerPage> Utf8Pages() {
    static const char* const latin[] = {"ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZ",    "abcdefghij",
                                        "klmnopqrst", "uvwxyz",     "0123456789", "!?.,-:()'\""};
    platform::PickerPage l = Page("ABC", latin);
    l.cells.push_back(" ");
    while (l.cells.size() % platform::CharPicker::kColumns) l.cells.emplace_back();
    std::vector<platform::PickerPage> p = {l, Page("ÀÉÑ", kAccents), Page("한글", kHangul)};
    for (auto& page : Common()) p.push_back(page);
    return p;
}

}  // namespace

const std::vector<platform::PickerPage>& NamePickerPages() {
    if (platform::Utf8Game()) {
        static const std::vector<platform::PickerPage> utf8 = Utf8Pages();
        return utf8;
    }
    static const std::vector<platform::PickerPage> pages = [] {
        std::vector<platform::PickerPage> p = Common();
        static const char* const latin[] = {"ＡＢＣＤＥＦＧＨＩＪ", "ＫＬＭＮＯＰＱＲＳＴ", "ＵＶＷＸＹＺ",
                                            "ａｂｃｄｅｆｇｈｉｊ", "ｋｌｍｎｏｐｑｒｓｔ", "ｕｖｗｘｙｚ",
                                            "０１２３４５６７８９"};
        p.push_back(Page("英数", latin));
        return p;
    }();
    return pages;
}

const std::vector<platform::PickerPage>& CommentPickerPages() {
    if (platform::Utf8Game()) {
        static const std::vector<platform::PickerPage> utf8 = Utf8Pages();
        return utf8;
    }
    static const std::vector<platform::PickerPage> pages = [] {
        std::vector<platform::PickerPage> p = Common();
        static const char* const latin[] = {"ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZ",    "abcdefghij",
                                            "klmnopqrst", "uvwxyz",     "0123456789", "!?.,-:()'\""};
        platform::PickerPage l = Page("英数", latin);
        // the space: the one cell a blank in a row cannot stand for
        l.cells.push_back(" ");
        while (l.cells.size() % platform::CharPicker::kColumns) l.cells.emplace_back();
        p.push_back(l);
        return p;
    }();
    return pages;
}

}  // namespace lumeno
