#pragma once
// A temporary game folder with an interpreter bound to its own state record; every script error
// report is collected (UTF-8) instead of shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/records/name_list.h"
#include "engine/records/read_record.h"
#include "engine/records/state_record.h"
#include "engine/script/commands.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "platform/encoding.h"
#include "platform/host.h"
#include "tests/support/engine_fixture.h"

namespace fs = std::filesystem;

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldDir_ = fs::current_path();
        char tmpl[] = "/tmp/lumeno-script-XXXXXX";
        dir_ = mkdtemp(tmpl);
        lumeno::testing::EnterGameFolder(dir_, {"scr"});
        lumeno::testing::StartHeadlessHost();
        lumeno::testing::CollectErrorReports(reports);
        lumeno::testing::ResetScriptGlobals();
        auto& e = lumeno::Engine();
        e.closing = e.titleRequested = false;
        e.processMessages = nullptr;
        e.scrArc = e.cgArc = e.wavArc = nullptr;
        e.debugMode = false;
        lumeno::InputHeld = lumeno::InputEvents = 0;
    }

    void TearDown() override {
        lumeno::Hooks() = lumeno::ScriptHooks();
        lumeno::Engine().processMessages = nullptr;
        lumeno::testing::LeaveGameFolder(oldDir_, dir_);
    }

    static std::string Sj(const std::string& utf8) { return lumeno::platform::ToCp932(utf8); }

    // Writes scr/<name>.scr: "N" and the text (UTF-8 in the test, CP932 on disk).
    void WriteScript(const std::string& name, const std::string& utf8Body, char marker = 'N') {
        std::ofstream f("scr/" + name + ".scr", std::ios::binary);
        f << marker << Sj(utf8Body);
    }

    bool Load(const std::string& utf8Body, const std::string& name = "t") {
        WriteScript(name, utf8Body);
        state.SetScriptName(name.c_str());
        return cs.Load(("scr\\" + name + ".scr").c_str(), &state, 1);
    }

    // Steps until the end of the text (or n steps); false when a step returned false.
    bool RunToEnd(int maxSteps = 1000) {
        for (int i = 0; i < maxSteps; ++i) {
            if (cs.pos >= cs.size) return true;
            if (!cs.Step()) return false;
        }
        return true;
    }

    int Reported(const std::string& utf8Message) const { return lumeno::testing::CountReports(reports, utf8Message); }

    std::vector<std::string> reports;
    lumeno::GameState state;
    Interpreter cs;

private:
    fs::path oldDir_;
    std::string dir_;
};
