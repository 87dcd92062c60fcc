// A whole load of a save slot on damaged records: the ring's place and count, names and texts
// without their ending zero, window values, rain and read units far out of range. The input patches
// a sound record (a story script, a picture, three backlog entries) and usually seals its checksum
// again, so that the load goes past the checks into the rebuild. Every error the load reports
// carries its message.
//
// Input: one flag byte (bit 0: keep the old checksum, bit 1: recall allowed), then patches of
// [u32 offset][u8 length][bytes], each offset taken modulo the record size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "engine/flow/save_data.h"
#include "engine/records/state_record.h"
#include "engine/render/glyph.h"
#include "engine/render/sprite.h"
#include "engine/resources/system_error.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "fuzz/oracles.h"
#include "engine/text/message.h"
#include "platform/encoding.h"
#include "platform/file.h"
#include "platform/files.h"
#include "platform/host.h"
#include "tests/support/engine_fixture.h"

namespace {

namespace st = lumeno::state;

constexpr size_t kEntry = st::kBacklog, kEntrySize = st::kBacklogEntrySize;

struct World {
    lumeno::GameState state;
    Interpreter cs;
    std::vector<std::unique_ptr<Sprite>> sprites;
    std::vector<uint8_t> base;
};

void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
void PutText(std::vector<uint8_t>& b, size_t at, const std::string& s) { std::memcpy(&b[at], s.c_str(), s.size() + 1); }

World* Setup() {
    std::string dir = lumeno::platform::MakeTempFolder("/tmp/lumeno-fuzz-load-XXXXXX");
    if (dir.empty() || !lumeno::platform::ChangeDirectory(dir)) std::abort();
    lumeno::testing::EnterGameFolder(dir, {"scr", "cg", "wav"});
    lumeno::testing::StartHeadlessHost();
    lumeno::SetSystemErrorSink([](int, const std::string& text) { lumeno::fuzz::CheckReportText(text); });
    lumeno::Hooks() = lumeno::ScriptHooks();
    lumeno::Hooks().errorDialog = [](const std::string&, const std::string& memo) {
        lumeno::fuzz::CheckReportText(memo);
    };
    lumeno::Runtime().endReportArmed = false;
    auto* w = new World;
    lumeno::testing::FillSpriteSlots(w->sprites);
    lumeno::Engine().script = &w->cs;
    lumeno::text::BuildFonts(lumeno::platform::Sj("ＭＳ ゴシック"), 0, 0);
    lumeno::testing::WriteLayered(dir, "b", 16, 8, {std::vector<uint32_t>(16 * 8, 0xFF336699)});
    FILE* f = std::fopen("scr/t.scr", "wb");
    if (!f) std::abort();
    std::string script = "N vo v1\r\n" + lumeno::platform::ToCp932("あいう") + "\r\nret\r\nvo v2\r\n" +
                         lumeno::platform::ToCp932("えお") + "\r\nret\r\n";
    std::fwrite(script.data(), 1, script.size(), f);
    std::fclose(f);

    // The sound record: script "t", window 0 and the name window, a background, three entries.
    w->state.Create();
    std::vector<uint8_t>& b = w->base;
    b.assign(w->state.data(), w->state.data() + st::kSize);
    PutText(b, st::kScriptName, "t");
    const int32_t window[10] = {100, 400, 824, 150, 0, 0, 20, 30, 10, 3};
    PutText(b, st::kWindowPicture, "NULL");
    PutText(b, st::kWindowDef0, "NULL");
    PutText(b, st::kWindowDef2, "NULL");
    for (int k = 0; k < 10; ++k) {
        Put32(b, st::kWindowGeometry + 4 * k, window[k]);
        Put32(b, st::kWindowDef0 + 64 + 4 * k, window[k]);
        Put32(b, st::kWindowDef2 + 64 + 4 * k, window[k]);
    }
    PutText(b, st::kLayerImage, "b");
    b[st::kLayerBrightness] = b[st::kLayerAlpha] = 255;
    for (int k = 0; k < 3; ++k) {
        size_t e = kEntry + kEntrySize * k;
        PutText(b, e + 36, lumeno::platform::ToCp932("むかしのぶん"));
        PutText(b, e + 3212, "b");
        b[e + 3532] = b[e + 3540] = 255;
        b[e + 4234] = k != 2;
    }
    Put32(b, st::kBacklogWriteIndex, 3);
    Put32(b, st::kBacklogCount, 3);
    return w;
}

std::string Patch(uint32_t offset, const std::string& bytes) {
    std::string p(4, '\0');
    std::memcpy(&p[0], &offset, 4);
    p.push_back(char(bytes.size()));
    return p + bytes;
}
std::string Le32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* w = Setup();
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    lumeno::GameState& s = w->state;
    std::memcpy(s.data(), w->base.data(), st::kSize);
    for (size_t i = 1; i + 5 <= size;) {
        uint32_t off;
        std::memcpy(&off, data + i, 4);
        size_t len = data[i + 4];
        i += 5;
        len = std::min(len, size - i);
        for (size_t k = 0; k < len; ++k) s.data()[(size_t(off) + k) % st::kSize] = data[i + k];
        i += len;
    }
    if (!(flags & 1)) s.UpdateChecksum();
    FILE* f = std::fopen("Save001.dat", "wb");
    if (!f) return 0;
    std::fwrite(s.data(), 1, st::kSize, f);
    std::fclose(f);
    s.Create();
    if (!w->cs.Load("scr\\t.scr", &s, 1)) std::abort();
    lumeno::flow::LoadSlot(w->cs, 1, flags & 2);
    // what the next words would find: a place inside the script, a ring place inside the ring
    if (w->cs.pos < 1 || w->cs.pos > w->cs.size) std::abort();
    const int32_t wi = s.GetI32(st::kBacklogWriteIndex), count = s.GetI32(st::kBacklogCount);
    if (wi < 0 || wi > 255 || count < 0 || count > 256) std::abort();
    return 0;
}

extern "C" void LumenoFuzzSeeds(std::vector<std::string>* seeds) {
    const std::string a64(64, 'A'), b32(32, 'b'), b64(64, 'b'), lead(1024, '\x82');
    seeds->push_back(std::string(1, '\0'));
    seeds->push_back(std::string(1, '\x01') + Patch(5000, "x"));                          // damaged
    seeds->push_back(std::string(1, '\0') + Patch(st::kBacklogCount, Le32(0x7FFFFFFF)));  // huge count
    seeds->push_back(std::string(1, '\0') + Patch(st::kBacklogWriteIndex, Le32(-7)) +
                     Patch(st::kBacklogCount, Le32(-3)));  // ring out of range
    seeds->push_back(std::string(1, '\0') + Patch(st::kBacklogWriteIndex, Le32(100000)));
    seeds->push_back(std::string(1, '\0') + Patch(st::kScriptName, a64));  // name without its zero
    seeds->push_back(std::string(1, '\0') + Patch(st::kLayerImage, b64) + Patch(kEntry + kEntrySize + 3212, b32) +
                     Patch(kEntry + 3212, b32));  // picture names without zeros
    std::string text;
    for (int k = 0; k < 4; ++k) text += Patch(uint32_t(kEntry + kEntrySize + 36 + 255 * k), lead.substr(0, 255));
    text += Patch(uint32_t(kEntry + kEntrySize + 36 + 1020), lead.substr(0, 4));
    seeds->push_back(std::string(1, '\0') + text);  // a page text filling its field
    seeds->push_back(std::string(1, '\x02') + Patch(st::kReadUnit, Le32(0x7FFFFFF0)) +
                     Patch(st::kWindowGeometry + 12, Le32(0x7FFFFFFF)) + Patch(st::kLayerRainDrops, Le32(0x7FFF)) +
                     Patch(st::kMusicName, a64) + Patch(st::kMojiSize, "\x08"));
    seeds->push_back(std::string(1, '\0') + Patch(st::kVersionField, Le32(999)));
    seeds->push_back(std::string(1, '\0') + Patch(1197, "\x01\xFB\x39"));  // sp1 mode, set_effect bytes
}
