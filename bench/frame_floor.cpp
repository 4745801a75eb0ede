// The cheapest program that does what the panel's drawing asks for: it takes the line's bytes
// on the panel's 55 ms beat and draws one changing number when they change, and nothing else.
// bench/side_by_side sets it beside the panel and cutecom, to show what part of the panel's
// cost any Qt window drawing at that rate already pays on this machine.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window("0");
    window.setWindowTitle("Ondalis floor");
    window.resize(714, 609);
    window.show();

    const QByteArray path = qgetenv("ONDALIS_COM1");
    int fd = -1;
    long taken = 0;
    long shown = -1;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        // The line is opened once it exists, as the panel opens it from its menu.
        if (fd < 0) fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char bytes[256];
        if (fd >= 0) {
            const ssize_t n = ::read(fd, bytes, sizeof bytes);
            if (n > 0) taken += n;
        }
        if (taken == shown) return;
        shown = taken;
        window.setText(QString::number(taken));
    });
    beat.start(55);
    return app.exec();
}
