// lumeno-wav: makes the engine's Vorbis WAVE files (format tag 0x6751).
//
//   lumeno-wav [-q QUALITY] [--pcm] INPUT OUTPUT
//       INPUT is a PCM WAVE file (8 or 16 bits; encoded with libvorbisenc) or an Ogg Vorbis file
//       (its first logical stream is wrapped as it is, without re-encoding).
//   lumeno-wav [-q QUALITY] [--pcm] --synth music|effect|voice OUTPUT
//       the demo's sounds, made by code.
//   --pcm writes plain PCM WAVE instead (a PCM input is copied as PCM).
//   --config FILE is taken as by every tool (sounds carry no scrambling, so no key of it is used).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lumeno_version.h"
#include "platform/audio.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/tool_messages.h"
#include "tools/lib/wave_writer.h"

using namespace lumeno::pack;

namespace {

int Help() {
    std::fputs(
        "usage: lumeno-wav [-q QUALITY] [--pcm] INPUT.wav|INPUT.ogg OUTPUT.wav\n"
        "       lumeno-wav [-q QUALITY] [--pcm] --synth music|effect|voice OUTPUT.wav\n",
        stdout);
    return 0;
}

int Usage(const std::string& what) { return lumeno::tools::UsageError("lumeno-wav", what); }

int Fail(const std::string& what) {
    std::fprintf(stderr, "lumeno-wav: %s\n", what.c_str());
    return 1;
}

// PCM of 8 bits becomes 16 bits for the encoder.
PcmSound To16(const PcmSound& in) {
    if (in.bits == 16) return in;
    PcmSound out = in;
    out.bits = 16;
    out.data.resize(in.data.size() * 2);
    for (size_t i = 0; i < in.data.size(); ++i) {
        int16_t v = int16_t((int(in.data[i]) - 128) << 8);
        std::memcpy(&out.data[i * 2], &v, 2);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (lumeno::PrintVersionIfAsked(argc, argv, "lumeno-wav")) return 0;
    float quality = 0.4f;
    bool pcmOut = false;
    std::string synth;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-q" && i + 1 < argc) quality = float(std::atof(argv[++i]));
        else if (a == "--pcm") pcmOut = true;
        else if (a == "--synth" && i + 1 < argc) synth = argv[++i];
        else if (a == "--config" && i + 1 < argc) ++i;
        else if (a == "-h" || a == "--help") return Help();
        else files.push_back(a);
    }
    if (quality < -0.1f || quality > 1.0f) return Fail("quality must lie between -0.1 and 1.0");

    std::vector<uint8_t> out;
    std::string error;
    PcmSound pcm;
    if (!synth.empty()) {
        if (files.size() != 1) return Usage("--synth writes one file: give OUTPUT.wav");
        if (synth == "music") pcm = SynthMusic();
        else if (synth == "effect") pcm = SynthEffect();
        else if (synth == "voice") pcm = SynthVoice();
        else return Usage("--synth makes music, effect or voice, not \"" + synth + "\"");
    } else {
        if (files.size() != 2) return Usage("give INPUT and OUTPUT.wav");
        std::vector<uint8_t> in;
        if (!ReadWholeFile(files[0], &in)) return Fail("cannot read " + files[0]);
        if (in.size() >= 4 && std::memcmp(in.data(), "OggS", 4) == 0) {
            if (pcmOut) return Fail("--pcm takes a PCM WAVE input");
            std::vector<uint8_t> ogg = lumeno::platform::FirstOggStream(in.data(), in.size());
            OggInfo info;
            if (!InspectOggVorbis(ogg, &info, &error)) return Fail(files[0] + ": " + error);
            out = BuildVorbisWave(ogg, info);
        } else if (!ParsePcmWave(in, &pcm, &error)) {
            return Fail(files[0] + ": " + error);
        }
    }
    if (out.empty()) {
        if (pcmOut) out = BuildPcmWave(pcm);
        else if (!MakeVorbisWave(To16(pcm), quality, &out, &error)) return Fail(error);
    }
    if (!WriteWholeFile(files.back(), out)) return Fail("cannot write " + files.back());
    return 0;
}
