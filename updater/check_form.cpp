#include "updater/check_form.h"

#include <cstdio>
#include <memory>
#include <new>

#include "engine/resources/file.h"
#include "engine/resources/instance_lock.h"
#include "platform/file.h"
#include "platform/files.h"
#include "platform/registry.h"

#ifndef LUMENO_UPDATE_ENGINE_NAME
#define LUMENO_UPDATE_ENGINE_NAME "lumeno"
#endif
#ifndef LUMENO_UPDATE_EDITION
#define LUMENO_UPDATE_EDITION "通常版"
#endif

namespace lumeno::updater {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

constexpr size_t kChunk = 1 << 20;

// Flushes a written file to the disk before it replaces the installed one.
void SyncFile(const std::string& path) {
    platform::File f;
    if (f.Open(path, platform::FileMode::Read)) f.Sync();
}

}  // namespace

UpdaterConfig DefaultConfig() {
    UpdaterConfig c;
    c.engineName = LUMENO_UPDATE_ENGINE_NAME;
    c.edition = LUMENO_UPDATE_EDITION;
    return c;
}

std::string BackupName(const std::string& target) {
    size_t dot = target.rfind('.');
    return (dot == std::string::npos ? target : target.substr(0, dot)) + ".old";
}

std::string WithSeparator(const std::string& folder) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder;
    return folder + "/";
}

UpdateCheckDialog::UpdateCheckDialog(FormHost* host, const Payload* payload, UpdaterConfig config)
    : host_(host), payload_(payload), config_(std::move(config)) {}

void UpdateCheckDialog::FormCreate() {
    caption_ = "アップデーター";
    label1_ = config_.longTitle + " " + config_.edition;
    btUpdateEnabled_ = !config_.registryKey.empty();
}

void UpdateCheckDialog::Error(const std::string& text) { host_->Box(text, "エラー", MsgButtons::Ok, MsgIcon::Error); }

void UpdateCheckDialog::SetLabel1(const std::string& text) {
    label1_ = text;
    host_->LabelChanged(label1_);
}

void UpdateCheckDialog::BtUpdateClick() {
    if (!btUpdateEnabled_) return;
    std::string dir;
    if (!platform::RegistryRead(config_.registryKey, config_.registryValue, &dir) || dir.empty()) {
        Error("ゲームが正しくインストールされていないか\nアンインストールされています");
        return;
    }
    // The installer stores the folder with its separator; one written by hand may lack it.
    UpdateSequence(WithSeparator(dir));
}

void UpdateCheckDialog::BtWriteClick() {
    std::string dir;
    if (!host_->ChooseFolder("書き込み先のフォルダを指定\n注意：上書きされます", &dir) || dir.empty()) return;
    UpdateSequence(WithSeparator(dir));
}

void UpdateCheckDialog::BtEndClick() { host_->CloseWindow(); }

bool UpdateCheckDialog::UpdateSequence(const std::string& folder) {
    const std::pair<const char*, std::string> files[] = {
        {"EXE_DATA", config_.engineName}, {"EXE_DATA2", "scr.dat"}, {"EXE_DATA3", "cg2.dat"}, {"EXE_DATA4", "wav2.dat"}};
    // Copies a killed run left beside the targets go first: they are never used again.
    for (const auto& [resource, target] : files) platform::RemoveFile(platform::MapPath(folder + target) + ".new");
    // Every carried file is checked against its recorded digest before the first target is
    // touched: a damaged updater changes nothing in the installation.
    for (const auto& [resource, target] : files) {
        const PayloadEntry* entry = payload_ ? payload_->Find(resource) : nullptr;
        if (entry && !payload_->Verify(*entry)) {
            Error("アップデーターのデータが壊れています\nアップデーターを入手し直して下さい");
            return false;
        }
    }
    for (const auto& [resource, target] : files) {
        if (!WriteResource(true, folder, config_.time, config_.date, target, resource)) {
            // The sequence is over: the label shows the title again instead of a stale "copying".
            label1_ = config_.longTitle + " " + config_.edition;
            host_->LabelChanged(label1_);
            return false;
        }
    }
    updated_ = true;
    host_->Box("正常にアップデートできました", "情報", MsgButtons::Ok, MsgIcon::Information);
    host_->CloseWindow();
    return true;
}

bool UpdateCheckDialog::WriteResource(bool reportMissing, const std::string& folder, int32_t time, int32_t date,
                               const std::string& target, const std::string& resource) {
    // The game must not be running while its files change. The lock is held only for the instant of the test.
    for (;;) {
        InstanceLock mutex;
        if (mutex.OpenOrCreate(kEngineMutexName)) {
            mutex.Close();
            break;
        }
        MsgResult r = host_->Box(
            "ゲームが起動しています\nゲームを終了させてから［再試行］を押して下さい［キャンセル］で終了します",
            "エラー", MsgButtons::RetryCancel, MsgIcon::Error);
        if (r != MsgResult::Retry) {
            host_->CloseWindow();
            return false;
        }
    }

    // Only an installed game is updated: its program and both main archives must be there.
    for (const std::string& name : {config_.engineName, std::string("scr.dat"), std::string("cg.dat")}) {
        FileHandle f;
        if (!f.Open(folder + name, kOpenRead)) {
            Error("ゲームが正常にインストールされていません");
            return false;
        }
    }

    // The carried file must exist, hold data and be readable before anything is touched.
    const PayloadEntry* entry = payload_ ? payload_->Find(resource) : nullptr;
    if (!entry) {
        if (reportMissing) Error("リソースが見つかりません");
        return false;
    }
    if (entry->size == 0) {
        Error("リソースのサイズがおかしい");
        return false;
    }
    char probe;
    if (payload_->Read(*entry, 0, &probe, 1) != 1) {
        Error("リソースをロードできません");
        return false;
    }

    const std::string shown = folder + target;  // the path the messages name
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kChunk]);
    std::unique_ptr<char[]> carried(new (std::nothrow) char[kChunk]);
    if (!buf || !carried) {
        Error("メモリが足りません" + shown);
        return false;
    }

    // Tell the player the copy has begun.
    SetLabel1("コピー中．．．");

    // The new contents go to a file beside the target and replace it only once verified, so a
    // failure half-way leaves the installed file as it was.
    const std::string dest = platform::MapPath(shown);
    const std::string temp = dest + ".new";
    auto fail = [&](const std::string& message) {
        FileHandle::Delete(temp);
        Error(message);
        return false;
    };
    {
        // Whatever has the temporary name (a leftover, or a link planted to redirect the write) is
        // removed, and the file is made new without following links.
        platform::RemoveFile(temp);
        FileHandle out;
        if (!out.OpenNew(temp)) {
            Error("ファイルが作成できません");
            return false;
        }
        uint64_t pos = 0;
        while (pos < entry->size) {
            size_t want = entry->size - pos < kChunk ? size_t(entry->size - pos) : kChunk;
            size_t got = payload_->Read(*entry, pos, buf.get(), want);
            if (got == 0) break;  // a damaged payload: the size check below reports it
            if (out.Write(buf.get(), int32_t(got)) != int32_t(got)) {
                out.Close();
                return fail("正常に書き込めませんでした");
            }
            pos += got;
        }
        // The file keeps the release's time stamp, as the installer gave it.
        if (!out.SetTimeStamp(date, time)) Error("ファイル時刻の設定が出来ませんでした");
    }
    SyncFile(temp);
    // The engine must stay executable and the archives keep the mode the installation gave them.
    platform::PathInfo installed = platform::GetPathInfo(dest);
    if (installed.exists) platform::SetPermissions(temp, installed.permissions);
    else platform::SetPermissions(temp, (target == config_.engineName ? 0777 : 0666) & ~platform::CreationMask());

    // Read back and compare with what is carried: a short or changed copy never replaces the target.
    {
        FileHandle in;
        if (!in.Open(temp, kOpenRead)) return fail("書き込みに失敗しました\n" + shown);
        if (in.GetSize() != entry->size) return fail("データサイズが違います" + shown);
        uint64_t pos = 0;
        while (pos < entry->size) {
            size_t want = entry->size - pos < kChunk ? size_t(entry->size - pos) : kChunk;
            if (size_t(in.Read(buf.get(), int32_t(want))) != want ||
                payload_->Read(*entry, pos, carried.get(), want) != want)
                return fail("データサイズが違います" + shown);
            for (size_t i = 0; i < want; ++i)
                if (buf[i] != carried[i]) return fail("データが違います" + shown);
            pos += want;
        }
    }

    // The backup: the previous version under the ".old" name. A hard link keeps the target in
    // place until the rename below replaces it in one step; where links are not possible, rename.
    const std::string backup = platform::MapPath(folder + BackupName(target));
    FileHandle::Delete(backup);
    if (platform::GetPathInfo(dest).exists && !platform::HardLink(dest, backup)) platform::RenamePath(dest, backup);

    if (!platform::RenamePath(temp, dest)) return fail("書き込みに失敗しました\n" + shown);
    return true;
}

}  // namespace lumeno::updater
