// The panel as main() builds it, record included, with COM1 opened at start as if the
// operator had chosen it: a real process for the tests to kill.
#include <QAction>
#include <cstdio>

#include "app/form1.h"
#include "app/panel.h"

int main(int argc, char** argv) {
    return ondalis::runPanel(argc, argv, [](ondalis::TForm1& form) {
        form.ui().COM11->trigger();
        std::printf(form.ui().COM11->isChecked() ? "open\n" : "not open\n");
        std::fflush(stdout);
    });
}
