#pragma once
// A clean UI world per test (virtual clock, fixed text measurer, notched
// phone, no windows) with the kit's own process-wide state reset too.
#include "platform/foundation/Log.h"
#include "shell/ui/VQColor.h"
#include "tests/uikit/UiTest.h"

class KitTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        VQColor::resetAppearanceForTests();
    }
    void TearDown() override {
        UiTest::TearDown();
        VQColor::resetAppearanceForTests();
    }
    static void useDevice(const uikit::DeviceProfile& d) { uikit::DeviceProfile::setCurrent(d); }
    foundation::LogCapture log;
};

// A screen that answers to another class name (the app compares class names as text).
template <class Base>
class Named : public Base {
public:
    explicit Named(std::string name) : name_(std::move(name)) {}
    std::string className() const override { return name_; }

private:
    std::string name_;
};
