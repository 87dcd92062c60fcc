#pragma once
// Pieces the backlog's ring (backlog.cpp) and its log window (backlog_window.cpp) share.
#include <cstdint>

#include "engine/flow/backlog.h"

namespace lumeno::flow::logparts {

// The ring of a record held to its ranges; a bad header is reported once and written back clipped.
LogRing CheckedRing(GameState& s);
// Shows page n in the log window. `recalling`: the scene and sounds are put back whatever the
// settings say, and no voice plays.
void ShowLogPage(Interpreter& cs, int page, bool recalling);
// The scene and the music and effects of an entry on the layers and channels.
void RestoreScene(Interpreter& cs, const uint8_t* entry, bool recalling);
void RestoreSounds(Interpreter& cs, const uint8_t* entry);

}  // namespace lumeno::flow::logparts
