#include "engine/shell/chooser.h"

#include <cstdlib>
#include <vector>

#include "engine/shell/recent_games.h"
#include "platform/chooser_window.h"
#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/host.h"
#include "platform/updater_window.h"

namespace lumeno::shell {
namespace {

constexpr const char* kCaption = "Lumeno";

std::string ListText(const std::vector<RecentGameView>& games) {
    std::string text = "Recent games:";
    for (size_t i = 0; i < games.size(); ++i)
        text += "\n" + std::to_string(i + 1) + " " + games[i].title + " | " + games[i].played + " | " +
                games[i].folder + (games[i].thumbnail.empty() ? "" : " | " + games[i].thumbnail) +
                (games[i].present ? "" : " | gone");
    return text;
}

std::string ChooseHeadless(const std::vector<RecentGameView>& games) {
    const std::string answer = platform::TakeQueuedAnswer();
    platform::LogReport(kCaption, platform::ToCp932(ListText(games)), answer);
    char* end = nullptr;
    long n = answer.empty() ? 0 : std::strtol(answer.c_str(), &end, 10);
    if (answer.empty() || *end != '\0') return "";
    if (n < 1 || n > long(games.size()) || !games[size_t(n - 1)].present) {
        platform::LogReport(kCaption, platform::ToCp932("No game " + answer + " in the list: nothing is opened."));
        return "";
    }
    return games[size_t(n - 1)].folder;
}

}  // namespace

std::string ChooseGame() {
    std::vector<RecentGameView> games;
    for (const RecentGame& g : LoadRecentGames()) games.push_back(ViewOf(g));
    if (platform::Headless()) return ChooseHeadless(games);

    std::vector<platform::ChooserEntry> entries;
    for (const RecentGameView& g : games)
        entries.push_back({g.title, (g.present ? "last played " + g.played : "no longer there") + "   " + g.folder,
                           g.thumbnail, g.present});
    const char* home = std::getenv("HOME");
    for (;;) {
        int index = -1;
        switch (platform::RunChooser("Choose a game to play", entries, &index)) {
        case platform::ChooserAction::Quit:
            return "";
        case platform::ChooserAction::Open:
            if (index >= 0 && index < int(games.size()) && games[size_t(index)].present)
                return games[size_t(index)].folder;
            break;
        case platform::ChooserAction::Browse: {
            std::string folder;
            if (!platform::BrowseForFolder("Choose the folder that holds the game's files", home ? home : "/",
                                           "Cancel", &folder))
                break;
            if (IsGameFolder(folder)) return folder;
            platform::MessageBox(platform::ToCp932(folder + "\nholds no game (no scr.dat and no scr folder).\n"
                                                            "Choose the folder with the game's files."),
                                 kCaption, platform::MsgButtons::Ok, platform::MsgIcon::Warning);
            break;
        }
        }
    }
}

}  // namespace lumeno::shell
