#pragma once
// Frame drivers of the in-process engine tests: the engine's own driver (or the interpreter's plain
// one) with the present replaced by the test's (frame counting, per-frame checks, a frame limit).
#include <functional>

#include "engine/script/frame_driver.h"
#include "engine/shell/frame_driver.h"

namespace lumeno::testing {

template <class Base>
struct PresentingDriver : Base {
    std::function<void()> present;

protected:
    void Present() override {
        if (present) present();
        else Base::Present();
    }
};

// Installs a driver (a function-local instance, present reset) and returns it; SetFrameDriver(nullptr)
// in the tear-down returns to the plain driver.
template <class Base = ShellFrameDriver>
PresentingDriver<Base>& InstallDriver(std::function<void()> present = nullptr) {
    static PresentingDriver<Base> driver;
    driver.present = std::move(present);
    SetFrameDriver(&driver);
    return driver;
}

}  // namespace lumeno::testing
