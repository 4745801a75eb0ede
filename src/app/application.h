#pragma once

class QApplication;

namespace ondalis {

// What the program sets on the application before the window exists: its name (the
// title of the error box), its desktop entry and icon, the style and the accessibility of
// the kit's controls.
void setUpApplication(QApplication& app);

}  // namespace ondalis
