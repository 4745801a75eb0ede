/*
 * Checks how a serial port name is turned into a device path, and how the choice is explained to
 * the user. Sources are tried in the order option, environment variable, user's settings file,
 * system-wide file, and last a default picked from a device scan; the mapping carries the path,
 * its origin and, for a malformed file, a refusal. Scans run over hand-made lists or a temporary
 * directory tree, while pseudo-terminals show which device was really opened. Environment
 * variables and settings files are shared by the whole process, so tests set or clear what they
 * depend on.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QSettings>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "link/port_settings.h"
#include "link/posix_serial_port.h"
#include "support/config_home.h"
#include "support/env_var.h"
#include "support/pty.h"
#include "support/temp_dir.h"

namespace ondalis {
namespace {

namespace fs = std::filesystem;
using test::ConfigHome;
using test::EnvVar;
using test::Pty;

// Leaves the device list empty, so no UART can be the default and the choice falls to the by-id
// names in the order given.
DeviceScan byIdOnly(std::vector<std::string> byId) {
    DeviceScan scan;
    scan.byId = std::move(byId);
    return scan;
}

// Settings over a fixed device list.
struct Settings {
    PortSettings settings;
    // The lambda keeps its own copy of the scan, so it stays usable after the constructor's
    // parameter is gone and gives the same list on each call.
    explicit Settings(PortOptions options = {}, DeviceScan scan = {})
        : settings(std::move(options), [scan] { return scan; }) {}
};

// The byte a port writes arrives on exactly one of the ptys: the one it opened.
int whichPtyGot(SerialPort& port, std::vector<Pty*> ptys) {
    // The result is an index into ptys, or -1 if the byte turned up on none of them.
    EXPECT_TRUE(port.WriteByte(0x5A));
    int got = -1;
    for (std::size_t i = 0; i < ptys.size(); ++i)
        if (!ptys[i]->readAll(std::chrono::milliseconds(50)).empty()) got = static_cast<int>(i);
    return got;
}

TEST(PortSettings, FirstSetSourceWinsOptionEnvironmentFileDefault) {
    ConfigHome& config = ConfigHome::get();
    // If Qt resolved the user's settings to another path, the file rows would test the wrong file,
    // so the test stops here.
    ASSERT_EQ(QSettings(QSettings::UserScope, "ondalis", "ondalis").fileName().toStdString(),
              config.userFile());
    // Four real terminals, one for each source, so that whichever path wins can be opened and told
    // apart from the rest.
    Pty option, environment, file, fallback;
    std::vector<Pty*> all{&option, &environment, &file, &fallback};
    struct Row {
        bool option, environment, file;
        int expected;  // index in `all`
        std::string origin;
    };
    // The first four rows take away one source at a time from the top. The last two set a single
    // source, to show that it does not need the lower ones.
    const Row rows[] = {
        {true, true, true, 0, "option --com1"},
        {false, true, true, 1, "environment ONDALIS_COM1"},
        {false, false, true, 2, "settings file " + config.userFile()},
        {false, false, false, 3, "default: the first device in /dev/serial/by-id"},
        {true, false, false, 0, "option --com1"},
        {false, true, false, 1, "environment ONDALIS_COM1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.origin);
        // Lives for one pass of the loop, so each row decides afresh whether the environment has a
        // say.
        EnvVar env("ONDALIS_COM1",
                   r.environment ? std::optional(environment.slavePath()) : std::nullopt);
        if (r.file)
            config.write("[ports]\nCOM1=" + file.slavePath() + "\n");
        else
            config.clear();
        // An empty string stands for an option that was not given; the second field belongs to
        // Com2.
        Settings s(PortOptions{r.option ? option.slavePath() : "", ""},
                   byIdOnly({fallback.slavePath()}));
        const PortMapping m = s.settings.mappingFor("Com1");
        EXPECT_EQ(m.path, all[static_cast<std::size_t>(r.expected)]->slavePath());
        EXPECT_EQ(m.origin, r.origin);

        // The port asks for its mapping through this callback, which refers to s. Since s is
        // declared first, it is destroyed after the port.
        PosixSerialPort port([&](const std::string& name) { return s.settings.mappingFor(name); });
        // Without an open port the byte sent below would prove nothing, so a failure ends the
        // test.
        ASSERT_EQ(port.OpenPort(), 0);
        // The mapping checks above show which path was chosen; this shows that the port opened
        // that very device.
        EXPECT_EQ(whichPtyGot(port, all), r.expected);
        EXPECT_EQ(port.deviceSource(), r.origin);
    }
    config.clear();
}

TEST(PortSettings, EmptyValuesCountAsNotSetAndCom2HasItsOwnKeys) {
    ConfigHome& config = ConfigHome::get();
    EnvVar env1("ONDALIS_COM1", "");
    EnvVar env2("ONDALIS_COM2", std::nullopt);
    // COM1 has only blanks after the equals sign. With the environment variable empty as well,
    // Com1 must fall through both to the first by-id name.
    config.write("[ports]\nCOM1 =   \nCOM2=/dev/from-file-2\n");
    Settings s({}, byIdOnly({"/dev/serial/by-id/a", "/dev/serial/by-id/b"}));
    EXPECT_EQ(s.settings.mappingFor("Com1").path, "/dev/serial/by-id/a");
    EXPECT_EQ(s.settings.mappingFor("Com2").path, "/dev/from-file-2");
    {
        // Set after s was built, so the changed answer shows that the environment is read at each
        // lookup and not once at construction.
        EnvVar set("ONDALIS_COM2", "/dev/from-env-2");
        EXPECT_EQ(s.settings.mappingFor("Com2").path, "/dev/from-env-2");
    }
    Settings opt({"", "/dev/from-option-2"}, {});
    EXPECT_EQ(opt.settings.mappingFor("Com2").path, "/dev/from-option-2");
    // An unknown port name gives an empty path rather than the default of some other port.
    EXPECT_EQ(opt.settings.mappingFor("Com3").path, "") << "no third port";
    config.clear();
}

// Precedence between the two files works key by key. COM1 is missing from the user's file and
// comes from the system's, while COM2 stands in both and the user's wins; the origin names the
// file that really supplied the value.
TEST(PortSettings, TheSystemWideFileStandsBehindTheUsersOwn) {
    ConfigHome& config = ConfigHome::get();
    EnvVar env1("ONDALIS_COM1", std::nullopt);
    EnvVar env2("ONDALIS_COM2", std::nullopt);
    config.writeSystem("[ports]\nCOM1=/dev/system-1\nCOM2=/dev/system-2\n");
    config.write("[ports]\nCOM2=/dev/user-2\n");
    Settings s;
    const PortMapping com1 = s.settings.mappingFor("Com1");
    EXPECT_EQ(com1.path, "/dev/system-1");
    EXPECT_EQ(com1.origin, "settings file " + config.systemFile());
    const PortMapping com2 = s.settings.mappingFor("Com2");
    EXPECT_EQ(com2.path, "/dev/user-2");
    EXPECT_EQ(com2.origin, "settings file " + config.userFile());
    config.clear();
}

// The file that would map the port may have meant another device than the default: no device.
TEST(PortSettings, AMalformedFileThatWouldDecideMapsToNoDeviceAndSaysWhy) {
    ConfigHome& config = ConfigHome::get();
    EnvVar env1("ONDALIS_COM1", std::nullopt);
    EnvVar env2("ONDALIS_COM2", std::nullopt);
    struct Row {
        std::string user, system;
        std::string file;   // the file blamed
        std::string fault;  // empty: the port maps as `path` says
        std::string path;
    };
    const std::string user = config.userFile(), system = config.systemFile();
    const Row rows[] = {
        {"[ports\nCOM1=/dev/half-read\n", "", user, "line 1: \"[ports\"", ""},
        {"; fine\n\n[ports]\r\n  COM1 /dev/no-equals  \r\n", "", user,
         "line 4: \"COM1 /dev/no-equals\"", ""},
        // Unchanged since the last look: still malformed.
        {"; fine\n\n[ports]\r\n  COM1 /dev/no-equals  \r\n", "", user,
         "line 4: \"COM1 /dev/no-equals\"", ""},
        // The user's file stands over the system's, so nothing in the system's is known.
        {"[ports\n", "[ports]\nCOM1=/dev/system-1\n", user, "line 1: \"[ports\"", ""},
        // The user's file does not map COM1; the system's would, and is malformed.
        {"[ports]\nCOM2=/dev/user-2\n", "[ports]\nCOM1=/dev/system-1\nCOM2\n", system,
         "line 3: \"COM2\"", ""},
        // The user's file maps COM1 itself: the broken system file does not matter.
        {"[ports]\nCOM1=/dev/user-1\n", "[ports\n", user, "", "/dev/user-1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.user + " | " + r.system);
        // Also removes the system file of the row before, which matters for rows that write none.
        config.clear();
        config.write(r.user);
        if (!r.system.empty()) config.writeSystem(r.system);
        // An adapter is on offer, so a wrong fall back to the default would show up as a path
        // where none is expected.
        Settings s({}, byIdOnly({"/dev/serial/by-id/adapter"}));
        const PortMapping m = s.settings.mappingFor("Com1");
        EXPECT_EQ(m.path, r.path);
        EXPECT_EQ(m.origin, "settings file " + r.file);
        // A mapping that works must carry no refusal; otherwise the text quotes the offending line
        // and says that no default is used.
        EXPECT_EQ(m.refusal, r.fault.empty() ? ""
                                             : "the file is malformed (" + r.fault +
                                                   "); no default device is used");
        // The listing gets its mappings by this other call, which must agree with mappingFor;
        // index 0 is COM1.
        EXPECT_EQ(s.settings.mappings(byIdOnly({"/dev/serial/by-id/adapter"}))[0].path, r.path);
        if (!r.fault.empty()) {
            PosixSerialPort port([&](const std::string& name) { return s.settings.mappingFor(name); });
            // A refused mapping must make opening fail, with the refusal itself as the error, so
            // the user learns the cause and not just that a path was empty.
            EXPECT_EQ(port.OpenPort(), -1);
            EXPECT_EQ(port.lastOpenError(), m.refusal);
        }
        // The command line and the environment still decide over a malformed file.
        EnvVar set("ONDALIS_COM1", "/dev/from-env");
        // The same s has just refused this port because of the file, yet must give the new answer.
        EXPECT_EQ(s.settings.mappingFor("Com1").path, "/dev/from-env");
        // The variable is still set here, so this also shows the option winning over the
        // environment.
        EXPECT_EQ(Settings({"/dev/from-option", ""}).settings.mappingFor("Com1").path,
                  "/dev/from-option");
    }
    config.clear();
}

// In Qt's INI format an unquoted comma splits a value into a list, so reading this one as a plain
// string through QSettings would lose the path.
TEST(PortSettings, APathWithACommaIsKeptWhole) {
    ConfigHome& config = ConfigHome::get();
    EnvVar env1("ONDALIS_COM1", std::nullopt);
    config.write("[ports]\nCOM1=/dev/odd,name\n");
    EXPECT_EQ(Settings().settings.mappingFor("Com1").path, "/dev/odd,name");
    config.clear();
}

// ---- The default device ----------------------------------------------------------------

SerialDevice uart(const std::string& path, int type) {
    // Driver, by-id name and access problem keep their defaults; choosing a default device here
    // needs only the path, the UART flag and the type.
    SerialDevice d;
    d.path = path;
    d.uart = true;
    d.uartType = type;
    return d;
}

// Each port first looks for a UART at its own ttyS number, then for the by-id name at its own
// index, and ends at the ttyS path even if nothing is there. COM1 uses index 0 and COM2 index 1.
TEST(DefaultDevice, RealUartElseStableUsbNameElseTtyS) {
    SerialDevice usb;
    usb.path = "/dev/ttyUSB0";
    const std::string a = "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0";
    const std::string b = "/dev/serial/by-id/usb-Prolific_PL2303-if00-port0";
    struct Row {
        const char* what;
        DeviceScan scan;
        std::string com1, com2;
    };
    // With ttyS0 a UART and one adapter, COM2 still gets /dev/ttyS1: the adapter is by-id entry 0,
    // and COM2 looks only at entry 1 although COM1 did not take the other. A type of 0 does not
    // count as a UART, so in that row COM1 moves on to the adapter.
    const Row rows[] = {
        {"nothing at all", {}, "/dev/ttyS0", "/dev/ttyS1"},
        {"two UARTs, one adapter",
         {{uart("/dev/ttyS0", 4), uart("/dev/ttyS1", 4), usb}, {a}},
         "/dev/ttyS0",
         "/dev/ttyS1"},
        {"one UART, one adapter: COM2 has no second stable name",
         {{uart("/dev/ttyS0", 4), usb}, {a}},
         "/dev/ttyS0",
         "/dev/ttyS1"},
        {"no UART, two adapters, in name order", {{usb}, {a, b}}, a, b},
        {"a UART port whose type this user cannot learn is not relied on",
         {{uart("/dev/ttyS0", 0)}, {a}},
         a,
         "/dev/ttyS1"},
        {"ttyS1 a UART, ttyS0 not", {{uart("/dev/ttyS1", 4)}, {a, b}}, a, "/dev/ttyS1"},
        {"a UART elsewhere does not count",
         {{uart("/dev/ttyS4", 4)}, {}},
         "/dev/ttyS0",
         "/dev/ttyS1"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(defaultDevice(0, r.scan).path, r.com1) << r.what;
        EXPECT_EQ(defaultDevice(1, r.scan).path, r.com2) << r.what;
    }
    // The reason is checked too, because it reaches the user behind "default: " as the origin of
    // the mapping.
    EXPECT_EQ(defaultDevice(0, {{uart("/dev/ttyS0", 4)}, {}}).why, "a UART is behind /dev/ttyS0");
    EXPECT_EQ(defaultDevice(1, {{}, {a}}).why,
              "no UART behind /dev/ttyS1 and no second device in /dev/serial/by-id");
}

// ---- The scanner, over a made-up system tree --------------------------------------------

class FakeSystem {
public:
    // A tty in /sys/class/tty with a node in /dev; driver empty: no device behind it.
    void tty(const std::string& name, const std::string& driver, std::optional<int> uartType,
             mode_t mode = 0666) {
        const fs::path sys = fs::path(root) / "sys/class/tty" / name;
        fs::create_directories(sys);
        // As in sysfs, device/driver is a link whose target directory bears the driver's name.
        // Without a driver there is no device directory at all, which is how a virtual terminal
        // looks.
        if (!driver.empty()) {
            fs::create_directories(fs::path(root) / "drivers" / driver);
            fs::create_directories(sys / "device");
            fs::create_directory_symlink(fs::path(root) / "drivers" / driver,
                                         sys / "device" / "driver");
        }
        // No type file and a type of 0 are different cases: the first is used for USB and ACM
        // devices, the second for a reserved serial port with no hardware.
        if (uartType) std::ofstream(sys / "type") << *uartType << "\n";
        fs::create_directories(fs::path(root) / "dev");
        const std::string node = root + "/dev/" + name;
        // Creates an empty file as the node. The braces matter, since parentheses would declare a
        // stream named node instead. The mode is set afterwards because the umask may strip bits
        // when the file is created.
        std::ofstream{node};
        ::chmod(node.c_str(), mode);
    }
    void byId(const std::string& name, const std::string& target) {
        fs::create_directories(fs::path(root) / "dev/serial/by-id");
        // The target is stored as given. A relative "../../ttyUSB0" resolves from dev/serial/by-id
        // to dev/ttyUSB0 inside the temporary tree, never to the machine's own /dev.
        fs::create_symlink(target, fs::path(root) / "dev/serial/by-id" / name);
    }

    // Must stay declared before root, which is initialised from its path; members are initialised
    // in order of declaration.
    const test::TempDir dir{"ondalis-sys"};
    const std::string root = dir.path;
};

TEST(ScanSerialDevices, FindsUartsWithHardwareAdaptersAndTheirStableNames) {
    FakeSystem sys;
    sys.tty("ttyS0", "serial8250", 4);
    sys.tty("ttyS1", "serial8250", 0);  // a reserved port with nothing behind it
    sys.tty("ttyUSB0", "ftdi_sio", std::nullopt);
    sys.tty("ttyACM0", "cdc_acm", std::nullopt);
    sys.tty("tty1", "", std::nullopt);  // a virtual terminal
    sys.byId("usb-FTDI_FT232R_A1-if00-port0", "../../ttyUSB0");
    sys.byId("usb-Arduino_Uno_75-if00", "../../ttyACM0");

    const DeviceScan scan = scanSerialDevices(sys.root);
    // The links were made in the other order, so the result must be sorted by name. The paths
    // begin at /dev, without the temporary root in front.
    EXPECT_EQ(scan.byId,
              (std::vector<std::string>{"/dev/serial/by-id/usb-Arduino_Uno_75-if00",
                                        "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0"}));
    // Five ttys went in: ttyS1 is dropped for its type 0 and tty1 for having no device behind it.
    // The size is asserted because the next lines index the vector, which is ordered by path:
    // ttyACM0, ttyS0, ttyUSB0.
    ASSERT_EQ(scan.devices.size(), 3u);
    const SerialDevice& acm = scan.devices[0];
    const SerialDevice& s0 = scan.devices[1];
    const SerialDevice& usb = scan.devices[2];
    EXPECT_EQ(acm.path, "/dev/ttyACM0");
    EXPECT_EQ(acm.byId, "/dev/serial/by-id/usb-Arduino_Uno_75-if00");
    EXPECT_EQ(acm.driver, "cdc_acm");
    EXPECT_FALSE(acm.uart);
    EXPECT_EQ(s0.path, "/dev/ttyS0");
    EXPECT_TRUE(s0.uart);
    EXPECT_EQ(s0.uartType, 4);
    EXPECT_EQ(s0.driver, "serial8250");
    EXPECT_EQ(s0.byId, "");
    EXPECT_EQ(usb.path, "/dev/ttyUSB0");
    EXPECT_EQ(usb.byId, "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
    EXPECT_EQ(usb.driver, "ftdi_sio");
    EXPECT_EQ(usb.accessProblem, "");

    EXPECT_EQ(defaultDevice(0, scan).path, "/dev/ttyS0");
    // There is no usable ttyS1, so COM2 takes the second by-id name, which is the FTDI one only
    // because the names are sorted.
    EXPECT_EQ(defaultDevice(1, scan).path, "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
}

TEST(ScanSerialDevices, AnEmptySystemHasNothingAndTheListingSaysSo) {
    // Nothing is added, so the tree has neither a sys nor a dev directory, and the scan must come
    // back empty rather than fail.
    FakeSystem sys;
    const DeviceScan scan = scanSerialDevices(sys.root);
    EXPECT_TRUE(scan.devices.empty());
    EXPECT_TRUE(scan.byId.empty());
    Settings s({"", "/dev/ttyUSB7"}, scan);
    // Both ports are listed even with no hardware, each with the path that would be tried and its
    // origin.
    EXPECT_EQ(portListing(scan, s.settings.mappings(scan)),
              "No serial hardware found: no UART, no USB serial adapter, no ACM device.\n"
              "COM1: /dev/ttyS0 (default: no UART behind /dev/ttyS0 and nothing in "
              "/dev/serial/by-id)\n"
              "COM2: /dev/ttyUSB7 (option --com2)\n");
}

TEST(PortListing, OneLinePerDeviceWithWhatItIsAndWhetherItOpens) {
    SerialDevice s0 = uart("/dev/ttyS0", 4);
    s0.driver = "serial8250";
    SerialDevice usb;
    usb.path = "/dev/ttyUSB0";
    usb.byId = "/dev/serial/by-id/usb-FTDI-if00-port0";
    usb.driver = "ftdi_sio";
    // A text here turns "you may open it" into "you may not open it" and is appended as the
    // reason; the first device has none.
    usb.accessProblem = "not in group dialout (sudo usermod -aG dialout $USER, then log in again)";
    const DeviceScan scan{{s0, usb}, {usb.byId}};
    // The fields are path, origin and refusal. /dev/x is not among the scanned devices, yet its
    // line carries no remark, because this function only formats what it is handed.
    const std::array<PortMapping, 2> mappings{
        PortMapping{"/dev/ttyS0", "default: a UART is behind /dev/ttyS0", {}},
        PortMapping{"/dev/x", "environment ONDALIS_COM2", {}}};
    EXPECT_EQ(portListing(scan, mappings),
              "Serial devices:\n"
              "  /dev/ttyS0: UART 16550A, driver serial8250; you may open it\n"
              "  /dev/ttyUSB0 (/dev/serial/by-id/usb-FTDI-if00-port0): USB serial adapter, "
              "driver ftdi_sio; you may not open it: not in group dialout (sudo usermod -aG "
              "dialout $USER, then log in again)\n"
              "COM1: /dev/ttyS0 (default: a UART is behind /dev/ttyS0)\n"
              "COM2: /dev/x (environment ONDALIS_COM2)\n");
}

TEST(PortListing, ThisMachinesListingScansTheDeviceRootAndLooksForTheMappedPaths) {
    FakeSystem sys;
    sys.tty("ttyUSB0", "ftdi_sio", std::nullopt);
    sys.byId("usb-FTDI_FT232R_A1-if00-port0", "../../ttyUSB0");
    // Points the scan at the temporary tree, so the listing does not depend on the hardware of the
    // machine running the test.
    EnvVar root("ONDALIS_DEVICE_ROOT", sys.root);
    EnvVar com1("ONDALIS_COM1", std::nullopt);
    // With COM1 absent from option, environment and settings, its line must show the scanned
    // default.
    ConfigHome::get().clear();
    // The mapped paths are looked up under the device root as well: the by-id path exists there
    // and gets no remark, while ttyUSB9 has no node and is marked as missing.
    EXPECT_EQ(systemPortListing({"", "/dev/ttyUSB9"}),
              "Serial devices:\n"
              "  /dev/ttyUSB0 (/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0): USB serial "
              "adapter, driver ftdi_sio; you may open it\n"
              "COM1: /dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0 (default: the first device "
              "in /dev/serial/by-id)\n"
              "COM2: /dev/ttyUSB9 (option --com2): does not exist\n");
}

// ---- Who may open a device node ---------------------------------------------------------

TEST(AccessProblem, SaysInWordsWhyAUserMayNotOpenANode) {
    // The ids are made up and handed over as plain facts, so the outcome does not depend on the
    // account that runs the test.
    constexpr uid_t kUser = 1000;
    constexpr gid_t kDialout = 20, kUsers = 100;
    struct Row {
        const char* what;
        mode_t mode;
        uid_t owner;
        std::vector<gid_t> groups;
        // Whether the group's member list names the user, as opposed to groups, which the running
        // session really holds. The two differ after usermod until the next login.
        bool listed;
        uid_t uid;
        const char* problem;
    };
    // Opening needs both read and write permission. With 0640 the group may only read, so
    // membership in dialout does not help and the owner decides the wording: root gives "only root
    // may open it", while 0600 owned by 1001 gives "only its owner may open it".
    const Row rows[] = {
        {"in dialout", 0660, 0, {kUsers, kDialout}, true, kUser, ""},
        {"not in dialout",
         0660,
         0,
         {kUsers},
         false,
         kUser,
         "not in group dialout (sudo usermod -aG dialout $USER, then log in again)"},
        {"added but not logged in again",
         0660,
         0,
         {kUsers},
         true,
         kUser,
         "in group dialout only since this login session began: log out and in again"},
        {"open to all", 0666, 0, {kUsers}, false, kUser, ""},
        {"the user's own node", 0600, kUser, {kUsers}, false, kUser, ""},
        {"root's alone", 0600, 0, {kUsers, kDialout}, true, kUser, "only root may open it"},
        {"someone else's", 0600, 1001, {kUsers}, false, kUser, "only its owner may open it"},
        {"group may only read", 0640, 0, {kUsers, kDialout}, true, kUser, "only root may open it"},
        {"root may open anything", 0600, 1001, {}, false, 0, ""},
    };
    for (const Row& r : rows) {
        AccessFacts f;
        // The file type bit is added so that the mode looks like what stat reports for a character
        // device.
        f.mode = S_IFCHR | r.mode;
        f.owner = r.owner;
        f.group = kDialout;
        f.groupName = "dialout";
        f.uid = r.uid;
        f.groups = r.groups;
        f.listedInGroup = r.listed;
        EXPECT_EQ(accessProblem(f), r.problem) << r.what;
    }
}

}  // namespace
}  // namespace ondalis
