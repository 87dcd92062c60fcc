#pragma once
// Jumps between choices: ahead to the next choice through record-only play, back to the last choice
// (its save), and the end of record-only play.
class Interpreter;

namespace lumeno::flow {

// The jump to the next choice. `ask`: from the icon bar or the key, which ask first when
// Select/JumpYesNo is on; the menu item starts at once. True when the jump started.
bool JumpToNextChoice(Interpreter& cs, bool ask);

// The request to return to the last choice (carried out by the pending-request check). `ask` as
// above; only an asked return saves the place it leaves. True when the request was made.
bool ReturnToLastChoice(Interpreter& cs, bool ask);

// Ends record-only play: the cover goes, auto and skip end and the scene is rebuilt from the record.
// Nothing happens outside record-only play.
void LeaveRecordOnlyMode(Interpreter& cs);

}  // namespace lumeno::flow
