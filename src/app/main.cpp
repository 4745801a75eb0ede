#include "app/panel.h"

int main(int argc, char** argv) {
    return ondalis::runPanel(argc, argv);
}
