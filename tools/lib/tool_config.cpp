/*
 * Loads a game configuration for the tools, either from a given path or by taking a --config
 * option out of an argument list.
 */
#include "tools/lib/tool_config.h"

#include "engine/common/gameconfig.h"

namespace lumeno::tools {

bool ToolConfig::Load(const std::string& file, std::string* error) {
    if (!GameCfg().Load(file)) {
        *error = "cannot read the configuration " + file;
        return false;
    }
    // `path` is set only after a successful load, so it stays unchanged when the file cannot be
    // read.
    path = file;
    return true;
}

// Only the first --config before "--" is taken. It and its value are erased before loading, so
// {"-v", "--config", "g.cfg", "x"} leaves {"-v", "x"}. With no --config the call returns true and
// loads nothing.
bool ToolConfig::Take(std::vector<std::string>* args, std::string* error) {
    for (size_t i = 0; i < args->size(); ++i) {
        std::string a = (*args)[i];
        std::string file;
        size_t n = 1;
        if (a == "--config") {
            if (i + 1 >= args->size()) {
                *error = "--config needs a file (the game's game.cfg)";
                return false;
            }
            file = (*args)[i + 1];
            n = 2;
        } else if (a.rfind("--config=", 0) == 0) {
            // 9 is the length of "--config=".
            file = a.substr(9);
        } else if (a == "--") {
            break;
        } else {
            continue;
        }
        args->erase(args->begin() + long(i), args->begin() + long(i + n));
        return Load(file, error);
    }
    return true;
}

}  // namespace lumeno::tools
