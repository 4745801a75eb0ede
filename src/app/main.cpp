#include <QApplication>

#include "app/application.h"
#include "app/form1.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ondalis::setUpApplication(app);
    ondalis::TForm1 form;
    form.show();
    return app.exec();
}
