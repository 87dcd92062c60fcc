// Save data: the numbered slots, their thumbnails, the reserved slots and the pending quick-save,
// quick-load and return requests.
#include "engine/common/ascii.h"
#include "engine/flow/save_data.h"

#include "engine/flow/save_screen.h"


#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/audio/sound_device.h"
#include "engine/common/engine.h"
#include "engine/common/gameconfig.h"
#include "engine/common/settings.h"
#include "engine/records/file_io.h"
#include "engine/records/layer_record.h"
#include "engine/records/log_ring.h"
#include "engine/records/read_record.h"
#include "engine/records/state_record.h"
#include "engine/render/display_device.h"
#include "engine/render/glyph.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/resources/file.h"
#include "engine/resources/system_error.h"
#include "engine/scene/layer_state.h"
#include "engine/scene/scene_rebuild.h"
#include "engine/script/commands.h"
#include "engine/script/interpreter.h"
#include "engine/sound/sound_commands.h"
#include "engine/text/message.h"
#include "platform/bmp.h"
#include "platform/file.h"
#include "platform/files.h"
#include "platform/host.h"

namespace lumeno::flow {

namespace {

constexpr const char* kTag = "SCRIPT";
// The numbers of the save-data reports.
constexpr int kErrMissing = 4215;
constexpr int kErrDamaged = 4229;
constexpr int kErrVersion = 4236;

constexpr int kSmallWidth = 154, kSmallHeight = 90;

// A backlog entry's layer fields are the record's from x to rain colour, moved by this much.
constexpr size_t kEntryShift = logentry::kLayerFields - state::kLayerX;

void Release(int first, int last) {
    for (int n = first; n <= last; ++n)
        if (Sprite* s = SpriteAt(n)) s->Clear();
}

// A text field of the record as a string, never past its capacity.
std::string Text(const GameState& s, size_t off, size_t capacity) {
    const char* p = reinterpret_cast<const char*>(s.data() + off);
    return std::string(p, strnlen(p, capacity));
}

std::string FileName(const char* format, int slot) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, slot);
    return buf;
}
std::string SmallName(int slot) { return FileName("Save%03ds.bmp", slot); }
std::string BigName(int slot) { return FileName("Save%03db.bmp", slot); }

// The scene of the line on screen (the newest backlog entry) put into a record: each position's
// picture name and layer fields, and the whole-screen effect byte.
void TakeSceneOfNewestEntry(GameState& s) {
    const LogRing ring = ReadLogRing(s);
    if (ring.count == 0) return;  // no line has been shown: the record's own scene stands
    const uint8_t* e = LogEntry(s, ring.write - 1);
    for (int i = 0; i < state::kLayerCount; ++i)
        LayerRecord(s, i).SetImage(FieldText(e, logentry::kLayerNames + logentry::kNameSize * size_t(i), logentry::kNameSize));
    std::memcpy(s.data() + state::kLayerX, e + logentry::kLayerFields, state::kLayerFieldsBytes);
    s.PutU8(scene::off::kBgEffect, e[logentry::kFlags + (scene::off::kBgEffect - state::kFlags)]);
}

bool AnyEventPicture(const GameState& s) {
    for (int i = 0; i < state::kLayerCount; ++i)
        if (AsciiCaseCompareN(reinterpret_cast<const char*>(s.data() + state::kLayerImage + 64 * size_t(i)), "EH", 2) == 0)
            return true;
    return false;
}

// The last record SaveSlot wrote, so that thumbnails written afterwards belong to it.
struct LastSave {
    int slot = -1;
    uint32_t checksum = 0;
    bool eventPicture = false;
};
LastSave& Last() {
    static LastSave l;
    return l;
}

bool RecordOnDiskIs(int slot, uint32_t checksum) {
    platform::File f;
    uint8_t b[4];
    if (!f.Open(platform::MapPath(SaveFileName(slot)), platform::FileMode::Read) || f.Read(b, 4) != 4) return false;
    return (b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24) == checksum;
}

struct Thumbnails {
    std::vector<uint8_t> small, big;
};

// The thumbnails' bytes, kept from save to save (the big one is nearly two megabytes).
Thumbnails& MakeThumbnails(const ScreenCapture& capture, bool mosaic) {
    static Thumbnails t;
    t.small.clear();
    t.big.clear();
    if (capture.width != kSceneWidth || capture.height != kSceneHeight ||
        capture.pixels.size() != size_t(kSceneWidth) * kSceneHeight)
        return t;
    if (Settings().Save.SamSaveBig)
        platform::EncodeBmp24(capture.pixels.data(), kSceneWidth, kSceneHeight, kSceneWidth * 4, 0, &t.big);
    std::vector<uint32_t> small = SmallThumbnail(capture, mosaic);
    platform::EncodeBmp24(small.data(), kSmallWidth, kSmallHeight, kSmallWidth * 4, 0, &t.small);
    return t;
}

// One file of a save on its way: written under the temporary name beside its target, flushed to the
// disk when it must survive a power cut, then renamed over the target.
class PendingFile {
public:
    enum class State { Unused, NotCreated, ShortWrite, Written, Failed };

    void Write(const std::string& windowsName, const void* data, size_t size) {
        // a save that is a link is written where the link points, with the old file's mode
        target_ = platform::ReplacedPath(platform::MapPath(windowsName));
        // made new: a leftover or a planted link under the temporary name is removed, never followed
        if (!platform::OpenTemporary(target_, &file_)) {
            state_ = State::NotCreated;
            return;
        }
        state_ = file_.Write(data, size) == size ? State::Written : State::ShortWrite;
    }
    void Flush() {
        if (state_ == State::Written && !file_.Sync()) state_ = State::Failed;
    }
    State state() const { return state_; }
    bool ok() const { return state_ == State::Written; }
    // Renamed over the target; `durable` also flushes the folder, so that the rename outlives a power
    // cut.
    bool Commit(bool durable) {
        if (!ok()) return false;
        file_.Close();
        bool done = durable ? platform::CommitTemporary(target_)
                            : platform::RenamePath(platform::TemporaryNameFor(target_), target_);
        if (!done) Drop();
        return done;
    }
    void Drop() {
        file_.Close();
        if (state_ != State::Unused && state_ != State::NotCreated)
            platform::RemoveFile(platform::TemporaryNameFor(target_));
        state_ = State::Failed;
    }

private:
    std::string target_;
    platform::File file_;
    State state_ = State::Unused;
};

void RemoveThumbnails(int slot) {
    platform::RemoveFile(platform::MapPath(SmallName(slot)));
    platform::RemoveFile(platform::MapPath(BigName(slot)));
}

// The thumbnails' files: small, then big when there is one. False when they could not be written.
bool WriteThumbnailFiles(int slot, const Thumbnails& t, PendingFile* small, PendingFile* big) {
    if (t.small.empty()) return false;
    small->Write(SmallName(slot), t.small.data(), t.small.size());
    if (!t.big.empty()) big->Write(BigName(slot), t.big.data(), t.big.size());
    return small->ok() && (t.big.empty() || big->ok());
}

bool SavingAllowed(const Interpreter& cs) {
    const auto& e = Engine();
    return cs.state && cs.TrackedScript && !e.titleMenuRunning && !e.optionScreenRunning && !e.replayRunning;
}

// The save itself. The order on disk: the thumbnails and the record under their temporary names, the
// record flushed to the disk; the old thumbnails removed; the record renamed (and the folder
// flushed); the thumbnails renamed. Whenever the process stops, the slot holds the old record or the
// new one, and the thumbnails beside it are that record's or missing. The thumbnails are pictures
// made again at the next save, so they are not flushed: after a power cut one may be empty, never
// another save's.
bool Save(Interpreter& cs, int slot, const ScreenCapture* capture) {
    if (!SavingAllowed(cs)) return true;  // nothing was asked of the disk
    Last() = LastSave{};
    // The file is the live record with the scene of the line on screen; the live record keeps the
    // scene as it is now, which the next snapshots must see.
    static GameState image;  // a megabyte kept for every save
    std::memcpy(image.data(), cs.state->data(), state::kSize);
    TakeSceneOfNewestEntry(image);
    image.UpdateChecksum();
    const bool eventPicture = AnyEventPicture(image);

    PendingFile small, big, record;
    bool withThumbs = false;
    if (capture) withThumbs = WriteThumbnailFiles(slot, MakeThumbnails(*capture, eventPicture), &small, &big);
    record.Write(SaveFileName(slot), image.data(), state::kSize);
    record.Flush();
    // A save that did not happen is told, whatever stopped it: the player would otherwise believe
    // the progress kept.
    if (!record.ok()) {
        records::ReportWriteFailure(SaveFileName(slot), false);
        small.Drop(), big.Drop(), record.Drop();
        return false;
    }
    withThumbs = withThumbs && small.ok() && (big.state() == PendingFile::State::Unused || big.ok());
    if (!withThumbs) small.Drop(), big.Drop();
    RemoveThumbnails(slot);
    if (!record.Commit(true)) {
        records::ReportWriteFailure(SaveFileName(slot), false);
        small.Drop(), big.Drop();
        return false;
    }
    small.Commit(false);
    big.Commit(false);
    Last() = LastSave{slot, image.GetU32(state::kChecksum), eventPicture};
    KeepReadRecord(true);  // the reading up to this save survives a crash too
    return true;
}

// ---- loading --------------------------------------------------------------------------------------

bool (*g_recallReplay)(Interpreter&, const char*) = nullptr;

// Every set_effect step would be applied here; the effects show nothing in this engine, so the
// record keeps the bytes and the steps only keep their order.
void ApplySetEffect(Interpreter&, const SetEffectStep&) {}

void ReapplySetEffects(Interpreter& cs) {
    for (const SetEffectStep& step :
         SetEffectSteps(cs.state->U8(scene::off::kSetEffect), cs.state->U8(scene::off::kSetEffect + 1)))
        ApplySetEffect(cs, step);
}

// The message text layer made anew and the page drawn again in white, then the set_effect bytes: the
// common end of a load and of record-only play.
void RedrawTextAndEffects(Interpreter& cs, const std::string& page, bool newPage) {
    RedrawMessageText(cs, page, newPage);
    if (MsgHooks().redrawAffection) MsgHooks().redrawAffection();
    ReapplySetEffects(cs);
}

// Position i's look (brightness .. rain colour) taken from a backlog entry.
void TakeLookFromEntry(GameState& s, const uint8_t* entry, int i) {
    for (const state::LayerField& f : state::kLayerLookFields) {
        size_t at = f.offset + f.width * size_t(i);
        std::memcpy(s.data() + at, entry + kEntryShift + at, f.width);
    }
}

// The number of line feeds before a position of the script text.
int32_t LineOf(const Interpreter& cs, int32_t pos) {
    const uint8_t* t = cs.text();
    if (!t) return 1;
    return 1 + int32_t(std::count(t, t + pos, uint8_t('\n')));
}

// The backlog message shown on screen after a load: one entry back, the page the entry was part of.
std::string StepBacklogBack(GameState& s, bool* newPage) {
    LogRing ring = ReadLogRing(s);
    ring.write = (ring.write + kLogEntries - 1) % kLogEntries;
    ring.count = std::max(ring.count - 1, 0);
    WriteLogRing(s, ring);
    *newPage = LogEntry(s, ring.write)[logentry::kComplete] != 0;
    if (*newPage) return "";
    return FieldText(LogEntry(s, ring.write - 1), logentry::kText, logentry::kTextSize);
}

}  // namespace

// ---- saving ---------------------------------------------------------------------------------------

bool SaveSlot(Interpreter& cs, int slot) { return Save(cs, slot, nullptr); }

bool SaveSlotWithThumbnails(Interpreter& cs, int slot, const ScreenCapture& capture) {
    return Save(cs, slot, &capture);
}

ScreenCapture CaptureScreen() {
    ScreenCapture c;
    DisplayDevice* dib = Engine().display;
    std::vector<uint32_t> px(size_t(kSceneWidth) * kSceneHeight, 0);
    if (dib && dib->ReadFrame(px.data(), kSceneWidth * 4)) {
        for (uint32_t& p : px) p &= 0xFFFFFFu;
    } else {
        std::fill(px.begin(), px.end(), 0u);
    }
    c.width = kSceneWidth;
    c.height = kSceneHeight;
    c.pixels = std::move(px);
    return c;
}

std::vector<uint32_t> SmallThumbnail(const ScreenCapture& capture, bool mosaic) {
    std::vector<uint32_t> out(size_t(kSmallWidth) * kSmallHeight, 0);
    if (capture.width != kSceneWidth || capture.height != kSceneHeight ||
        capture.pixels.size() != size_t(kSceneWidth) * kSceneHeight)
        return out;
    const uint32_t* px = capture.pixels.data();
    // The mosaic gives every 16 x 16 block its top-left colour.
    auto at = [&](int x, int y) {
        if (mosaic) x &= ~15, y &= ~15;
        return px[size_t(y) * kSceneWidth + size_t(x)];
    };
    // Only the rows and columns whose index mod 20 is 0, 8 or 12 are kept; each is the average of
    // the 4 x 4 block it begins.
    auto kept = [](int n, std::vector<int>* out) {
        for (int i = 0; i < n; ++i)
            if (i % 20 == 0 || i % 20 == 8 || i % 20 == 12) out->push_back(i);
    };
    std::vector<int> xs, ys;
    kept(kSceneWidth, &xs);
    kept(kSceneHeight, &ys);
    for (size_t r = 0; r < ys.size() && r < size_t(kSmallHeight); ++r) {
        for (size_t c = 0; c < xs.size() && c < size_t(kSmallWidth); ++c) {
            uint32_t b = 0, g = 0, red = 0;
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx) {
                    uint32_t p = at(xs[c] + dx, ys[r] + dy);
                    b += p & 0xFF;
                    g += (p >> 8) & 0xFF;
                    red += (p >> 16) & 0xFF;
                }
            out[r * kSmallWidth + c] = (red / 16) << 16 | (g / 16) << 8 | (b / 16);
        }
    }
    return out;
}

std::vector<uint8_t> ThumbnailBmp(const uint32_t* pixels, int width, int height) {
    return platform::EncodeBmp24(pixels, width, height, width * 4, 0);
}

bool WriteThumbnails(Interpreter& cs, int slot, const ScreenCapture& capture) {
    (void)cs;
    const LastSave last = Last();
    if (last.slot != slot || !RecordOnDiskIs(slot, last.checksum)) return false;
    PendingFile small, big;
    bool ok = WriteThumbnailFiles(slot, MakeThumbnails(capture, last.eventPicture), &small, &big);
    if (!ok || !small.ok() || (big.state() != PendingFile::State::Unused && !big.ok())) {
        small.Drop(), big.Drop();
        return false;
    }
    if (big.state() == PendingFile::State::Unused) platform::RemoveFile(platform::MapPath(BigName(slot)));
    small.Commit(false);
    big.Commit(false);
    return true;
}

// ---- loading --------------------------------------------------------------------------------------

std::vector<SetEffectStep> SetEffectSteps(uint8_t byte1198, uint8_t byte1199) {
    std::vector<SetEffectStep> steps;
    for (uint8_t b : {byte1199, byte1198}) {
        const int position = b >> 4, effect = b & 0x0F;
        if (effect == 0 || position >= state::kLayerCount) continue;
        if (effect >= 2 && effect <= 7) steps.push_back({position, 1});
        else if (effect == 9) steps.push_back({position, 8});
        else if (effect == 11) steps.push_back({position, 10});
        steps.push_back({position, effect});
    }
    return steps;
}

void SetRecallReplay(bool (*replay)(Interpreter& cs, const char* scriptName)) { g_recallReplay = replay; }

bool LoadSlot(Interpreter& cs, int slot, bool recallAllowed) {
    if (!cs.state) return false;
    const std::string name = SaveFileName(slot);
    static GameState loaded;  // a megabyte kept for every load
    switch (loaded.ReadChecked(name)) {
        case GameState::ReadResult::Missing:
            return SystemError(kTag, kErrMissing, Msg("セーブデータがありません"), name.c_str());
        case GameState::ReadResult::Damaged:
            return SystemError(kTag, kErrDamaged, Msg("セーブデータが壊れています"), name.c_str());
        case GameState::ReadResult::OldVersion:
            return SystemError(kTag, kErrVersion, Msg("セーブデータのバージョンが違います"), name.c_str());
        case GameState::ReadResult::OtherEncoding:
            return SystemError(kTag, kErrVersion,
                               Msg("セーブデータの文字コードがこのゲームと違うため読めません（ゲームの Encoding を確かめてください）"),
                               name.c_str());
        case GameState::ReadResult::Ok: break;
    }
    // A record names its script in 64 bytes that need not end; a script that is not there leaves the
    // game as it was (the lookup reports the missing file).
    const std::string script = Text(loaded, state::kScriptName, 63);
    if (!Interpreter::IsGameScriptName(script))
        return SystemError(kTag, kErrDamaged, Msg("セーブデータが壊れています"), name.c_str());
    const std::string path = "scr\\" + script + ".scr";
    if (!cs.FileExists(path.c_str(), false)) return false;

    GameState& s = *cs.state;
    Release(slot::kScreenFirst, 395);
    std::array<uint8_t, 1024> globals;
    std::memcpy(globals.data(), s.data() + state::kGlobalFlags, globals.size());

    std::memcpy(s.data(), loaded.data(), state::kSize);
    s.PutText(state::kScriptName, 64, script.c_str());
    // The ring's place and count, clipped so that nothing reads outside the ring.
    WriteLogRing(s, ReadLogRing(s));
    cs.recordOnly = false;
    if (!cs.Load(path.c_str(), &s, 1)) return true;
    s.SetScriptName(script.c_str());
    const int32_t unitPos = ReadList().unitPosition(cs.ReadScriptName, s.GetI32(state::kReadUnit));
    cs.pos = std::clamp(unitPos, 1, std::max(cs.size, 1));
    cs.line = LineOf(cs, cs.pos);
    cs.column = 0;

    ResetMessageWindow(cs);

    if (Settings().Save.Recall && recallAllowed) {
        EnableJumpMenus(false);
        SaveLoadScreen().open = false;  // the replay runs without the screen's input rules
        SaveLoadScreen().closeRequest = false;
        Release(slot::kSaveScreenFirst, slot::kSaveRecallLast);
        Release(slot::kIconLog, slot::kIconNextChoice);
        if (g_recallReplay) g_recallReplay(cs, "recall");
    }

    RefreshJumpMenus(cs, true);
    // The scene: the picture positions from the record, their look from the line on screen.
    if (const LogRing ring = ReadLogRing(s); ring.count > 0) {
        const uint8_t* e = LogEntry(s, ring.write - 1);
        for (int i = 0; i < state::kLayerCount; ++i) {
            LayerRecord r(s, i);
            if (r.RainDrops() == 0 && r.HasImage()) TakeLookFromEntry(s, e, i);
        }
    }
    scene::RebuildScene(cs, true);
    if (DisplayDevice* dib = Engine().display) dib->SetPan(s.GetI16(state::kPanTarget));
    std::memcpy(s.data() + state::kGlobalFlags, globals.data(), state::kEngineFlags - state::kGlobalFlags);

    sound::RestoreSoundsFromRecord(cs);
    bool newPage = true;
    const std::string page = StepBacklogBack(s, &newPage);
    RedrawTextAndEffects(cs, page, newPage);
    Release(slot::kJumpCleared[0], slot::kJumpCleared[1]);
    return true;
}

// ---- record-only play ends ------------------------------------------------------------------------

void RebuildFromRecord(Interpreter& cs) {
    if (!cs.state) return;
    GameState& s = *cs.state;
    // The sprites keep full brightness and opacity here; the whole-screen effect byte is only
    // recorded and shows nothing.
    scene::RebuildScene(cs, false);
    sound::RestoreSoundsFromRecord(cs);
    if (MsgHooks().redrawAffection) MsgHooks().redrawAffection();
    const bool novel = s.U8(state::kNovelMode) != 0;
    s.PutU8(state::kNovelBoardLevel, uint8_t(novel ? 255 - std::clamp(Settings().Novel.NovelRate, 0, 255) : 0));
    auto& m = Message();
    const std::string page = m.page;
    RedrawMessageText(cs, page, m.newPage);
    ReapplySetEffects(cs);
    RedrawWindowGraphics(cs);
}

// ---- menus ----------------------------------------------------------------------------------------

namespace {

const char* PlainCaption(JumpItem item) {
    switch (item) {
        case JumpItem::MnNext:
        case JumpItem::CmNext: return "次の選択肢へ(&W)";
        case JumpItem::MnPrev:
        case JumpItem::CmPrev: return "最後に選択した選択肢へ(&U)";
        case JumpItem::MnQLoad:
        case JumpItem::CmQLoad: return "クイックロード(&1)";
        case JumpItem::MnQSave:
        case JumpItem::CmQSave: return "クイックセーブ(&2)";
        case JumpItem::CmReturn: return "選択肢ジャンプ前に戻る(&R)";
        default: return "";
    }
}

std::array<JumpMenuEntry, size_t(JumpItem::Count)>& Items() {
    static std::array<JumpMenuEntry, size_t(JumpItem::Count)> items = [] {
        std::array<JumpMenuEntry, size_t(JumpItem::Count)> a;
        for (size_t k = 0; k < a.size(); ++k) a[k].caption = PlainCaption(JumpItem(k));
        return a;
    }();
    return items;
}

JumpMenuEntry& Item(JumpItem item) { return Items()[size_t(item)]; }

// "Caption YYYY/MM/DD hh:mm" with the file's last-write time; false when the file is not there.
bool DatedCaption(JumpItem item, int slot) {
    FileHandle f;
    char when[32];
    if (!f.Open(SaveFileName(slot), kOpenRead) || !f.GetTimeText(when)) return false;
    Item(item).caption = std::string(PlainCaption(item)) + " " + when;
    return true;
}

}  // namespace

const JumpMenuEntry& JumpMenu(JumpItem item) { return Item(item); }

void ResetJumpMenus() {
    for (size_t k = 0; k < Items().size(); ++k) Items()[k] = JumpMenuEntry{PlainCaption(JumpItem(k)), true};
}

void EnableJumpMenus(bool on) {
    for (JumpItem i : {JumpItem::MnNext, JumpItem::MnPrev, JumpItem::MnQLoad, JumpItem::MnQSave, JumpItem::CmNext,
                       JumpItem::CmPrev, JumpItem::CmQLoad, JumpItem::CmQSave})
        Item(i).enabled = on;
}

void RefreshJumpMenus(Interpreter& cs, bool on) {
    if (on && cs.TrackedScript) {
        Item(JumpItem::MnNext).enabled = Item(JumpItem::CmNext).enabled = true;
        bool prev = DatedCaption(JumpItem::MnPrev, kLastChoiceSlot) && DatedCaption(JumpItem::CmPrev, kLastChoiceSlot);
        Item(JumpItem::MnPrev).enabled = Item(JumpItem::CmPrev).enabled = prev;
        Item(JumpItem::CmReturn).enabled = DatedCaption(JumpItem::CmReturn, kBeforeJumpSlot);
        bool quick = DatedCaption(JumpItem::MnQLoad, kQuickSlot) && DatedCaption(JumpItem::CmQLoad, kQuickSlot);
        Item(JumpItem::MnQLoad).enabled = Item(JumpItem::CmQLoad).enabled = quick;
        Item(JumpItem::MnQSave).enabled = true;
    } else {
        for (JumpItem i : {JumpItem::MnNext, JumpItem::MnPrev, JumpItem::MnQLoad, JumpItem::MnQSave, JumpItem::CmNext,
                           JumpItem::CmPrev, JumpItem::CmQLoad})
            Item(i).enabled = on;
    }
    Item(JumpItem::CmQSave).enabled = on;
}

// ---- pending requests -----------------------------------------------------------------------------

namespace {

// The quick-save voice of the guide character (game.cfg "QuickSaveVoice": one name per guide).
void PlayQuickSaveVoice() {
    if (!Settings().Voice.Guide) return;
    std::vector<std::string> names;
    std::string list = GameCfg().GetString("QuickSaveVoice");
    for (size_t i = 0; i < list.size();) {
        size_t j = list.find_first_of(" \t", i);
        if (j == std::string::npos) j = list.size();
        if (j > i) names.push_back(list.substr(i, j - i));
        i = j + 1;
    }
    const int guide = Settings().Voice.GuideNo;
    if (guide < 0 || size_t(guide) >= names.size() || names[size_t(guide)] == "-") return;
    SoundBuffer* b = Engine().sounds[sound::kSystem];
    const std::string path = "wav\\" + names[size_t(guide)] + ".wav";
    if (b && b->LoadStatic(path.c_str())) {
        b->SetVolume(Settings().Volume.Se, true);
        b->Play(false);
    }
}

void ShowQuickSaveNotice(Interpreter& cs) {
    Sprite* s = SpriteAt(slot::kQuickSaveNotice);
    const char* text = Msg("［クイックセーブしました］");
    const int length = int(std::strlen(text));
    if (s && s->CreateLabel(text, &text::Fonts().large, 0xFFFFFF, 28, 1)) {
        s->SetPosition(kSceneWidth - (length / 2) * 28, 4);
        s->SetVisible(1);
    }
    cs.Frame();
    for (int k = 0; k < 100 && !Engine().closing; ++k) {
        cs.Pump();
        platform::SleepMs(10);
    }
    if (s) s->Clear();
    cs.Frame();
}

}  // namespace

int ProcessPendingRequests(Interpreter& cs) {
    if (cs.recordOnly) {
        RefreshJumpMenus(cs, false);
        return 2;
    }
    const bool marking = cs.state && cs.state->U8(state::kReadSuspend) == 0;
    if (cs.ReturnToLastChoiceRequest) {
        cs.ReturnToLastChoiceRequest = false;
        if (!LoadSlot(cs, kLastChoiceSlot, false)) return 0;
        RefreshJumpMenus(cs, false);
        return 1;
    }
    if (cs.QuickLoadRequest) {
        cs.QuickLoadRequest = false;
        if (!marking || !LoadSlot(cs, kQuickSlot, true)) return 0;
        RefreshJumpMenus(cs, false);
        return 1;
    }
    if (cs.QuickSaveRequest) {
        cs.QuickSaveRequest = false;
        if (!marking) return 0;
        // the notice and the voice only for a save that is on the disk
        if (SaveSlot(cs, kQuickSlot)) {
            PlayQuickSaveVoice();
            ShowQuickSaveNotice(cs);
        }
        RefreshJumpMenus(cs, true);
        return 0;
    }
    return 0;
}

void RegisterSaveDataCommands() {}

}  // namespace lumeno::flow
