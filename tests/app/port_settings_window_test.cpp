// The port menu with COM1/COM2 found through the panel's own settings: the command line, the
// environment, the settings file, the default.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>

#include "app/form1.h"
#include "link/port_settings.h"
#include "link/posix_serial_port.h"
#include "rows/recorder.h"
#include "support/config_home.h"
#include "support/env_var.h"
#include "support/pty.h"
#include "support/stderr_capture.h"
#include "timing/display_clock.h"
#include "widgets/t_led_button.h"

namespace ondalis {
namespace {

using test::ConfigHome;
using test::EnvVar;
using test::Pty;
using test::stderrOf;

// The window as main() builds it, with the devices the default sees made up by the test.
struct Panel {
    ConfigHome& config = ConfigHome::get();  // before anything asks QSettings for its paths
    EnvVar com1{"ONDALIS_COM1", std::nullopt};
    EnvVar com2{"ONDALIS_COM2", std::nullopt};
    DisplayClock clock;
    std::string rows;
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<TForm1> form;
    // `recording`: the line is recorded as --record makes it, into `rows`.
    explicit Panel(PortOptions options = {}, DeviceScan devices = {}, bool recording = false) {
        PortSettings settings(std::move(options), [devices] { return devices; });
        std::unique_ptr<SerialPort> port = std::make_unique<PosixSerialPort>(
            [settings](const std::string& name) { return settings.mappingFor(name); });
        form = std::make_unique<TForm1>(std::move(port), clock);
        if (recording) {
            recorder = std::make_unique<Recorder>([this](const std::string& row) { rows += row; });
            form->line().listen(*recorder);
        }
    }
    ~Panel() { config.clear(); }
};

// A byte the panel's port writes reaches `pty`.
bool reaches(TForm1& f, Pty& pty) {
    return f.ComPortT1().WriteByte(0x42) && pty.readN(1) == std::vector<std::uint8_t>{0x42};
}

TEST(PortSettingsWindow, ASettingsFileBringsAPtyToCom1WithNoEnvironment) {
    Pty adapter;
    ConfigHome::get().write("[ports]\nCOM1=" + adapter.slavePath() + "\n");
    Panel panel;
    TForm1& f = *panel.form;
    EXPECT_EQ(stderrOf([&] { f.ui().COM11->trigger(); }), "");
    EXPECT_TRUE(f.ui().COM11->isChecked());
    EXPECT_TRUE(reaches(f, adapter));
}

TEST(PortSettingsWindow, AFileEditedWhileThePanelRunsCountsFromTheNextOpen) {
    Pty first, second;
    ConfigHome& config = ConfigHome::get();
    config.write("[ports]\nCOM1=/nonexistent/ondalis-adapter\n");
    Panel panel;
    TForm1& f = *panel.form;
    EXPECT_EQ(stderrOf([&] { f.ui().COM11->trigger(); }),
              "ondalis: COM1 (/nonexistent/ondalis-adapter, from settings file " +
                  config.userFile() + "): no such device\n");
    EXPECT_FALSE(f.ui().COM11->isChecked());

    config.write("[ports]\nCOM1=" + first.slavePath() + "\n");
    f.ui().COM11->trigger();
    ASSERT_TRUE(f.ui().COM11->isChecked());
    EXPECT_TRUE(reaches(f, first));

    // An edit while open changes nothing until the port is opened again. The stable name of
    // an adapter is a link to its tty, as under /dev/serial/by-id.
    const std::string link = config.home() + "/usb-Adapter_Two-if00-port0";
    std::filesystem::create_symlink(second.slavePath(), link);
    config.write("[ports]\nCOM1=" + link + "\n");
    EXPECT_TRUE(reaches(f, first));
    f.ui().COM11->trigger();  // close
    f.ui().COM11->trigger();  // open again
    ASSERT_TRUE(f.ui().COM11->isChecked());
    EXPECT_TRUE(reaches(f, second));
    EXPECT_TRUE(first.readAll(std::chrono::milliseconds(50)).empty());
    std::filesystem::remove(link);
}

TEST(PortSettingsWindow, ABadMappingLeavesTheItemUncheckedWithOneLineNamingPathSourceReason) {
    Pty held;
    PosixSerialPort holder([&](const std::string&) { return held.slavePath(); });
    ASSERT_EQ(holder.OpenPort(), 0);
    const std::string file = ConfigHome::get().userFile();
    struct Row {
        const char* where;  // option, environment or file
        std::string path;
        std::string line;
        bool recording = false;
    };
    const Row rows[] = {
        {"file", "/nonexistent/ttyUSB9",
         "(/nonexistent/ttyUSB9, from settings file " + file + "): no such device"},
        {"file", "/dev/null", "(/dev/null, from settings file " + file + "): not a serial device"},
        {"environment", held.slavePath(),
         "(" + held.slavePath() + ", from environment ONDALIS_COM1): in use by another program"},
        {"option", "/tmp", "(/tmp, from option --com1): not a serial device"},
        {"file", "/nonexistent/ttyUSB9",
         "(/nonexistent/ttyUSB9, from settings file " + file + "): no such device", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line + (r.recording ? ", record on" : ""));
        const std::string where = r.where;
        if (where == "file") ConfigHome::get().write("[ports]\nCOM1=" + r.path + "\n");
        Panel panel(PortOptions{where == "option" ? r.path : "", ""}, {}, r.recording);
        EnvVar env("ONDALIS_COM1", where == "environment" ? std::optional(r.path) : std::nullopt);
        TForm1& f = *panel.form;
        f.ui().Com_ON_OFF->setDown(true);  // whatever the rest of the panel shows stays
        EXPECT_EQ(stderrOf([&] { f.ui().COM11->trigger(); }), "ondalis: COM1 " + r.line + "\n");
        EXPECT_FALSE(f.ui().COM11->isChecked());
        EXPECT_FALSE(f.ui().COM21->isChecked());
        EXPECT_FALSE(f.ComPortT1().isOpen());
        EXPECT_TRUE(f.ui().Com_ON_OFF->down());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_TRUE(holder.isOpen());
}

// The default device could be another machine's drive, or none: a port whose mapping is
// unknown stays closed.
TEST(PortSettingsWindow, AMalformedFileOpensNoDefaultAndTheLineNamesFileAndFault) {
    Pty adapter, previous;
    ConfigHome& config = ConfigHome::get();
    DeviceScan devices;
    devices.byId = {adapter.slavePath()};  // stands in for /dev/serial/by-id/usb-…
    Panel panel({}, devices);
    TForm1& f = *panel.form;
    config.write("[ports]\nCOM1=" + previous.slavePath() + "\n");
    f.ui().COM11->trigger();
    ASSERT_TRUE(f.ui().COM11->isChecked());
    f.ui().COM11->trigger();  // closed again

    config.write("[ports]\nCOM1 " + previous.slavePath() + "\n");
    EXPECT_EQ(stderrOf([&] { f.ui().COM11->trigger(); }),
              "ondalis: COM1 (from settings file " + config.userFile() +
                  "): the file is malformed (line 2: \"COM1 " + previous.slavePath() +
                  "\"); no default device is used\n");
    EXPECT_FALSE(f.ui().COM11->isChecked());
    EXPECT_FALSE(f.ComPortT1().isOpen());
    EXPECT_TRUE(adapter.readAll(std::chrono::milliseconds(50)).empty());
}

TEST(PortSettingsWindow, TheOptionBeatsEnvironmentAndFileForCom2Too) {
    Pty option, environment, file;
    ConfigHome::get().write("[ports]\nCOM2=" + file.slavePath() + "\n");
    Panel panel({"", option.slavePath()});
    EnvVar env("ONDALIS_COM2", environment.slavePath());
    TForm1& f = *panel.form;
    f.ui().COM21->trigger();
    ASSERT_TRUE(f.ui().COM21->isChecked());
    EXPECT_TRUE(reaches(f, option));
}

}  // namespace
}  // namespace ondalis
