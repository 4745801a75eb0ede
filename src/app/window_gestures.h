#pragma once

#include "sequence/sequence_panel.h"

namespace ondalis {

class TForm1;

// The window's controls as a sequence drives them: each gesture is the control's own click,
// press or let-go, made from outside the window, so that the window's handlers run and show
// it as they show the operator's.
class WindowGestures : public SequencePanel {
public:
    explicit WindowGestures(TForm1& form) : form_(form) {}

    int portChecked() const override;
    void clickPort(int com) override;
    bool switchIsOn() const override;
    void pressSwitch() override;
    std::uint8_t controlMode() const override;
    void clickMode(SequenceMode mode) override;
    void pressVoltage(double fraction) override;
    void letGoAdvance(double degrees) override;
    bool busy() const override;

private:
    TForm1& form_;
};

}  // namespace ondalis
