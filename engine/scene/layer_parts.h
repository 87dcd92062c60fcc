#pragma once
// Small pieces the layer and motion commands share.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/common/engine.h"
#include "engine/scene/layer_state.h"
#include "engine/script/interpreter.h"

namespace lumeno::scene::parts {

constexpr double kPi = 3.14159265358979323846;

inline LayerRecord Rec(Interpreter& cs, int i) { return LayerRecord(*cs.state, i); }
inline std::string ReadName(Interpreter& cs) { return ResolveName(cs, cs.ReadParam()); }
inline bool GoOn() { return !Engine().closing; }

// A place in pixels from a script or a record, held inside what 16.16 fixed point can carry.
constexpr int kPlaceLimit = 32767;
inline int Place(int v) { return std::clamp(v, -kPlaceLimit, kPlaceLimit); }
inline int ReadPlace(Interpreter& cs) { return Place(cs.ReadNumber()); }

// 16.16 fixed point of a pixel value, kept inside the 32-bit range.
inline int Fixed(double v) {
    return v == v ? static_cast<int>(std::clamp(v * 65536.0, -2147483648.0, 2147483647.0)) : 0;
}

// A number that may be written as a decimal fraction.
inline double ReadReal(Interpreter& cs) {
    std::string w = cs.ReadParam();
    if (w.find('.') != std::string::npos) return std::strtod(w.c_str(), nullptr);
    return cs.Evaluate(w.c_str());
}

inline bool Outgoing(const std::string& mode) {
    return mode == "FADE_OUT" || mode == "SCROLL_LEFT_OUT" || mode == "SCROLL_RIGHT_OUT";
}

inline void MarkSeen(const std::string& name) {
    if (!name.empty() && Callbacks().markSeen) Callbacks().markSeen(name);
}

inline void Empty(Interpreter& cs, int i) { Rec(cs, i).Start("", 0, 0); }

inline bool AnyShownRecorded(Interpreter& cs) {
    for (int i = 0; i < 4; ++i)
        if (Rec(cs, i).HasImage()) return true;
    return false;
}

inline bool AnySceneSlotLoaded(Interpreter& cs) {
    return SlotLoaded(0) || SlotLoaded(RedirectSlot(*cs.state, 10)) || SlotLoaded(12) || SlotLoaded(14);
}

inline int Slot(Interpreter& cs, int index) { return SlotOfIndex(*cs.state, index); }

}  // namespace lumeno::scene::parts
