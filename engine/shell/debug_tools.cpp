// The developer tools of the debug mode.
#include "engine/shell/debug_tools.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/common/engine.h"
#include "engine/common/gameconfig.h"
#include "engine/common/settings.h"
#include "engine/flow/choice_jumps.h"
#include "engine/records/read_record.h"
#include "engine/records/state_record.h"
#include "engine/render/surface.h"
#include "engine/render/glyph.h"
#include "engine/render/pixels.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/resources/archive.h"
#include "engine/resources/file.h"
#include "engine/scene/layer_state.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "engine/shell/debug_forms.h"
#include "engine/shell/input.h"
#include "engine/text/layout.h"
#include "engine/text/message.h"
#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/file.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/shell.h"

namespace lumeno::debug {

using platform::Sj;

namespace {

constexpr size_t kParameterRoom = 1023;  // the editor's parameter text
constexpr size_t kCopyRoom = 4095;       // the copied line text

bool autoSaveChecked = false;  // "最後の4つを自動的にセーブ(&S)" keeps only its mark

Interpreter* Script() { return Engine().script; }


void Unload(int slot) {
    if (Sprite* s = SpriteAt(slot)) s->Clear();
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

}  // namespace

// ----- pieces without side effects ---------------------------------------------------------------

std::vector<std::string> EditorArguments(const std::string& option, const std::string& scriptPath, int line) {
    std::vector<std::string> args;
    size_t used = 0;
    auto fits = [&used](size_t n) { return std::min(n, kParameterRoom - used); };
    if (option.empty()) {
        args.push_back(scriptPath.substr(0, fits(scriptPath.size())));
        return args;
    }
    const std::string lineText = std::to_string(line);
    std::string item;
    bool inItem = false, quoted = false;
    for (size_t i = 0; i < option.size() && used < kParameterRoom; ++i) {
        char c = option[i];
        if (c == '%') {
            // The character after "%" is consumed: "s" gives the script path, any other the line.
            bool path = i + 1 < option.size() && option[i + 1] == 's';
            if (i + 1 < option.size()) ++i;
            const std::string& with = path ? scriptPath : lineText;
            size_t n = fits(with.size());
            item.append(with, 0, n);
            used += n;
            inItem = true;
            continue;
        }
        ++used;
        if (c == '"') {
            quoted = !quoted;
            inItem = true;  // "" is an empty argument
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inItem) args.push_back(item);
            item.clear();
            inItem = false;
        } else {
            item += c;
            inItem = true;
        }
    }
    if (inItem) args.push_back(item);
    return args;
}

std::vector<std::string> PageLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

std::string CopyLineText(const std::string& scriptName, int line, const std::vector<std::string>& lines) {
    std::string out = scriptName + " (" + std::to_string(line) + ")\r\n";
    for (const std::string& l : lines) out += l + "\r\n";
    if (out.size() > kCopyRoom) out.resize(kCopyRoom);
    return out;
}

std::string StandingCharactersLine(const std::string& left, const std::string& centre, const std::string& right) {
    return "sp3_cf \"" + left + "\" \"" + centre + "\" \"" + right + "\"\n";
}

std::string RecordName(const GameState& s, size_t offset) {
    const char* p = reinterpret_cast<const char*>(s.data() + offset);
    return std::string(p, strnlen(p, 64));
}

std::string LayerName(const GameState& s, int position) {
    if (position < 0 || position >= state::kLayerCount) return "";
    return RecordName(s, state::kLayerImage + 64 * size_t(position));
}

bool FindUnreadInScript(const std::string& name, const uint8_t* text, size_t length, std::vector<std::string>* memo) {
    if (!text) return false;
    ReadRecord& rl = ReadList();
    size_t p = 0;
    while (p < length) {
        uint8_t c = text[p];
        if (Interpreter::IsScriptLeadByte(c)) {
            p += platform::Utf8Game() ? platform::CharBytes({reinterpret_cast<const char*>(text) + p, length - p}) : 2;
        } else if (c == ';') {
            const void* lf = std::memchr(text + p, '\n', length - p);
            p = lf ? size_t(static_cast<const uint8_t*>(lf) - text) + 1 : length;
        } else if (c == 'v' && p + 2 < length && text[p + 1] == 'o' && (text[p + 2] == ' ' || text[p + 2] == '\t')) {
            int32_t unit = rl.unitOfPosition(name, int32_t(p));
            if (!rl.isRead(name, unit, false)) {
                if (memo) {
                    memo->push_back(Sj("ここが未読です"));
                    char where[96];
                    std::snprintf(where, sizeof where, "0x%zX (%zu) ", p, p);
                    memo->push_back(name + " " + where + Sj("バイト"));
                    size_t start = p;
                    for (int k = 0; k < 3 && start < length; ++k) {
                        const void* cr = std::memchr(text + start, '\r', length - start);
                        size_t end = cr ? size_t(static_cast<const uint8_t*>(cr) - text) : length;
                        memo->push_back(std::string(reinterpret_cast<const char*>(text + start), end - start));
                        start = end + 2;
                    }
                }
                return true;
            }
            p += 1;
        } else {
            p += 1;
        }
    }
    return false;
}

std::vector<std::string> SearchFirstUnread() {
    std::vector<std::string> memo;
    // Loose scripts first, in the order of their names.
    std::vector<std::string> loose;
    std::string folder = platform::MapPath("scr");
    for (const std::string& n : platform::ListFolder(folder))
        if (EndsWithNoCase(n, ".scr") && platform::GetPathInfo(folder + "/" + n).isRegular) loose.push_back(n);
    std::sort(loose.begin(), loose.end());
    if (!loose.empty()) {
        for (const std::string& n : loose) {
            platform::File f;
            if (!f.Open(folder + "/" + n, platform::FileMode::Read)) continue;
            int64_t size = f.Size();
            if (size < 0) continue;
            std::vector<uint8_t> data;
            try {
                data.resize(size_t(size));
            } catch (const std::bad_alloc&) {
                continue;
            }
            data.resize(f.Read(data.data(), data.size()));
            if (FindUnreadInScript("scr\\" + platform::ToCp932(n), data.data(), data.size(), &memo)) break;
        }
    } else if (Archive* arc = Engine().scrArc) {
        const std::vector<uint8_t> key = ArchiveKey();
        for (int32_t i = 0; i < arc->GetCount(); ++i) {
            if (!arc->SelectIndex(i)) continue;
            std::vector<uint8_t> data;
            try {
                data.resize(arc->GetSize());
            } catch (const std::bad_alloc&) {
                continue;
            }
            data.resize(size_t(std::max(0, arc->Read(data.data(), int32_t(data.size())))));
            if (!data.empty() && data[0] == 'X') {
                if (!key.empty()) XorScramble(data.data() + 1, data.size() - 1, key, 0);
                data[0] = 'N';
            }
            const char* name = arc->GetName(i);
            if (FindUnreadInScript(std::string("scr\\") + (name ? name : ""), data.data(), data.size(), &memo)) break;
        }
    }
    if (memo.empty()) memo.push_back(Sj("未読は見つかりませんでした"));
    return memo;
}

namespace {

// The name as a file inside the picture folder: no climbing out of it with "..", no absolute path
// or drive. Script text names the picture, and a placeholder is written under that name.
bool SafePictureName(const std::string& name) {
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        // two-byte characters are stepped over whole (a trail byte may be 0x5C)
        while (end < name.size() && name[end] != '\\' && name[end] != '/')
            end += Interpreter::IsScriptLeadByte(uint8_t(name[end]))
                       ? (platform::Utf8Game() ? platform::CharBytes(std::string_view(name).substr(end)) : 2)
                       : 1;
        if (name.compare(start, std::min(end, name.size()) - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

bool MakePlaceholderPicture(int slot, const std::string& name) {
    Sprite* s = SpriteAt(slot);
    if (!s || !s->CreateBox(kSceneWidth, kSceneHeight, 1, 0, 0)) return false;
    Surface* bm = s->GetBitmap();
    uint32_t* px = nullptr;
    int pitch = 0;
    if (!bm || bm->Lock(0, &pitch, &px) != 0 || !px) return false;
    FillPixels(px, 0, 0, 0, 255, kSceneWidth, kSceneHeight, pitch);
    bm->Unlock(0);
    s->SetHasAlpha(1);
    // The name in white from the top-left corner, one row of (bytes / 2 + 1) cells.
    std::string text = name.substr(0, 63);
    text::LayoutParams p;
    p.cellW = 28;
    p.pitch = 36;
    p.cols = int(text.size() / 2 + 1);
    p.rows = 1;
    p.rules = false;
    {
        text::SurfaceSink sink(bm, &text::Fonts().large, 0, 0, 28, text::ColourState(0xFFFFFF));
        text::Layout(text, p, sink);
    }
    Unload(slot + 1);  // the layout's text sprite
    if (SafePictureName(name)) {
        std::string path = "cg\\" + name + ".bmp";
        bm->SaveBmp(path.c_str(), 0);
        if (platform::PathExists(path)) {
            FileHandle f;
            if (f.Open(path.c_str(), kOpenRead | kOpenWrite)) f.SetTimeStamp(19990101, 0);
        }
    }
    return true;
}

int GreyOf(uint32_t argb) {
    double r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    float grey = float(0.299 * r + 0.587 * g + 0.114 * b);
    return int(grey);
}

bool GreyNegative(Sprite* background) {
    if (!background || !background->IsLoaded()) return false;
    Surface* bm = background->GetBitmap();
    uint32_t* px = nullptr;
    int pitch = 0;
    if (!bm || bm->Lock(0, &pitch, &px) != 0 || !px) return false;
    int w = std::min(background->GetWidth(), bm->GetWidth());
    int h = std::min(background->GetHeight(), bm->GetHeight());
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(px) + size_t(y) * size_t(pitch));
        for (int x = 0; x < w; ++x) {
            uint32_t v = uint32_t(255 - GreyOf(row[x]));
            row[x] = (row[x] & 0xFF000000u) | (v << 16) | (v << 8) | v;
        }
    }
    bm->Unlock(0);
    return true;
}

// ----- menu items --------------------------------------------------------------------------------

bool Checked(DebugItem item) {
    const ScriptRuntime& rt = Runtime();
    switch (item) {
        case DebugItem::MnExtras:
        case DebugItem::CmExtras: return rt.allExtras;
        case DebugItem::MnMakeCg:
        case DebugItem::CmMakeCg: return rt.makePlaceholders;
        case DebugItem::MnAutoSave: return autoSaveChecked;
        case DebugItem::MnDebugRoot:
        case DebugItem::CmDebugRoot: return rt.branchIgnore;
        case DebugItem::MnDebugSelect:
        case DebugItem::CmDebugSelect: return rt.autoPickChoice;
        case DebugItem::MnBackOff:
        case DebugItem::CmBackOff: return rt.backgroundOff;
        case DebugItem::CmVoiceChk: return rt.voiceCheck;
        default: return false;
    }
}

void MnNowLineClick() {
    Interpreter* cs = Script();
    if (!cs || !cs->state) return;
    DebugDialog& f = DebugForm();
    f.EdLine = std::string(cs->state->ScriptName()) + " (" + std::to_string(cs->line) + ")";
    f.Memo = PageLines(Message().speakerName + Message().page);
    f.FillNames(*cs->state);
    f.ShowModal();
}

void MnDebugCopyClick() {
    Interpreter* cs = Script();
    if (!Engine().debugMode || !cs || !cs->state) return;
    std::string text =
        CopyLineText(cs->state->ScriptName(), cs->line, PageLines(Message().speakerName + Message().page));
    platform::SetClipboardText(platform::ToUtf8(text));
}

void MnGetSp3Click() {
    Interpreter* cs = Script();
    if (!Engine().debugMode || !cs || !cs->state) return;
    const GameState& s = *cs->state;
    platform::SetClipboardText(platform::ToUtf8(StandingCharactersLine(LayerName(s, 2), LayerName(s, 1), LayerName(s, 3))));
}

bool OpenInEditor() {
    Interpreter* cs = Script();
    const auto& ed = Settings().Editor;
    std::string name = cs && cs->state ? cs->state->ScriptName() : "";
    int line = cs ? cs->line : 0;
    // The script's path as the file system names it; the option and the program as UTF-8.
    std::string scriptPath = platform::MapPath(ed.ScrPath + name + ".scr");
    std::vector<std::string> args = EditorArguments(platform::ToUtf8(ed.JumpOption), scriptPath, line);
    std::string program = ed.Path.find_first_of("\\/") != std::string::npos ? platform::MapPath(ed.Path)
                                                                             : platform::ToUtf8(ed.Path);
    if (platform::StartProgram(program, args)) return true;
    platform::MessageBox(std::string(Sj("エディタが起動できません")) + "\n" + ed.Path, kVersionCaption,
                         platform::MsgButtons::Ok, platform::MsgIcon::Error);
    return false;
}

void MnEditorClick() { OpenInEditor(); }

void MnFlagClick() { FlagForm().Show(); }

bool StartLineJump(Interpreter& cs, int target) {
    if (target <= 0) return false;
    auto& rt = Runtime();
    int before = rt.debugLineTarget;
    rt.debugLineTarget = target;
    // A jump that cannot start (the message window is hidden) leaves no target behind for a later
    // menu jump to stop at.
    if (flow::JumpToNextChoice(cs, false)) return true;
    rt.debugLineTarget = before;
    return false;
}

void MnJumpClick() {
    Interpreter* cs = Script();
    if (!Engine().debugMode || !cs) return;
    JumpDialog& f = JumpForm();
    if (!f.ShowModal() || f.EdJump.empty()) return;
    long n = 0;
    if (!ParseNumber(f.EdJump, &n)) {
        platform::MessageBox(Sj("行番号を数字で入力して下さい"), Sj("スキップ先"), platform::MsgButtons::Ok,
                             platform::MsgIcon::Warning);
        return;
    }
    if (n > 0) StartLineJump(*cs, int(std::min<long>(n, INT32_MAX)));
}

void MnNextScrClick() {
    Interpreter* cs = Script();
    if (!Engine().debugMode || !cs) return;
    StartLineJump(*cs, 32000);
}

void MnExtrasClick() { Runtime().allExtras = !Checked(DebugItem::MnExtras); }

void MnMakeCgClick() { Runtime().makePlaceholders = !Checked(DebugItem::MnMakeCg); }

void MnAutoSaveClick() { autoSaveChecked = !autoSaveChecked; }

void MnDebugRootClick(DebugItem sender) {
    auto& rt = Runtime();
    switch (sender) {
        case DebugItem::MnDebugRoot:
        case DebugItem::CmDebugRoot:
            if (Checked(DebugItem::MnDebugRoot)) {
                rt.branchIgnore = false;  // the automatic choice stays as it is
                return;
            }
            // Running through every script needs the script archive; the test reports a miss.
            if (Interpreter* cs = Script()) {
                if (!cs->FileExists("scr.dat", false)) return;
            } else if (!platform::PathExists("scr.dat")) {
                return;
            }
            rt.branchIgnore = true;
            rt.autoPickChoice = true;
            return;
        case DebugItem::MnDebugSelect:
        case DebugItem::CmDebugSelect: rt.autoPickChoice = !Checked(DebugItem::MnDebugSelect); return;
        case DebugItem::MnBackOff:
        case DebugItem::CmBackOff:
            if (Checked(DebugItem::MnBackOff)) {
                rt.backgroundOff = false;  // nothing is reloaded
            } else {
                rt.backgroundOff = true;
                Unload(slot::kBackground);
                Unload(slot::kScreenBack);
            }
            return;
        case DebugItem::CmVoiceChk: rt.voiceCheck = !rt.voiceCheck; return;
        default: return;
    }
}

void DebugKey(int key) {
    if (!Engine().debugMode) return;
    switch (key) {
        case 'B': MnDebugRootClick(DebugItem::MnBackOff); return;
        case 'C': MnDebugCopyClick(); return;
        case 'D': MnNowLineClick(); return;
        case 'E': MnEditorClick(); return;
        case 'F': MnFlagClick(); return;
        case 'J': MnJumpClick(); return;
        case 'M': MnExtrasClick(); return;
        case 'N': MnNextScrClick(); return;
        case 'P': MnGetSp3Click(); return;
        case 'V': GreyNegative(SpriteAt(slot::kBackground)); return;
        default: return;
    }
}

// ----- installation ------------------------------------------------------------------------------

void InstallDebugTools() {
    Input().debugKey = DebugKey;
    // The script error report is the debug dialog with its line field and memo.
    Hooks().errorDialog = [](const std::string& lineField, const std::string& memo) {
        DebugDialog& f = DebugForm();
        f.EdLine = lineField;
        f.Memo.clear();
        size_t start = 0;
        for (;;) {
            size_t lf = memo.find('\n', start);
            f.Memo.push_back(memo.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
            if (lf == std::string::npos) break;
            start = lf + 1;
        }
        f.ShowModal();
    };
    Hooks().refreshFlagViewer = [] {
        FlagViewer& f = FlagForm();
        Interpreter* cs = Script();
        if (f.visible) f.RefreshGrids(cs ? cs->state : nullptr);
    };
    MsgHooks().clearJumpField = [] { JumpForm().EdJump.clear(); };
    scene::Callbacks().makePlaceholder = MakePlaceholderPicture;
}

void ResetDebugTools() {
    ScriptRuntime& rt = Runtime();
    rt.branchIgnore = rt.autoPickChoice = rt.backgroundOff = rt.voiceCheck = rt.allExtras = rt.makePlaceholders = false;
    rt.debugLineTarget = 0;
    autoSaveChecked = false;
    DebugForm() = DebugDialog();
    FlagForm() = FlagViewer();
    JumpForm() = JumpDialog();
}

}  // namespace lumeno::debug
