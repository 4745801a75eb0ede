// The Windows serial port on real lines: run under Wine, whose COM1 and COM2 are the two
// ends of a null-modem pair of pseudo-terminals (scripts/windows-port-test sets them up).
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/serial_devices.h"
#include "link/win_serial_port.h"

namespace ondalis {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The two ends of the pair: what is written on one is read on the other. They are spelled in the
// full device form because the tests compare them as plain strings with devicePath() and with the
// scanned paths.
const std::string kCom1 = "\\\\.\\COM1";
const std::string kCom2 = "\\\\.\\COM2";

// The resolver ignores the COM name it is asked for and answers with the given path, so a test
// picks its device directly. The path is captured by value because the port keeps the resolver
// after the argument is gone.
WinSerialPort portOn(const std::string& path) {
    return WinSerialPort([path](const std::string&) { return path; });
}

// Cuts down to whole milliseconds, so 11.9 ms is reported as 11. A lower bound on a wait has to
// leave room for that.
template <typename F>
std::chrono::milliseconds timed(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

std::vector<std::uint8_t> everyByteValue() {
    std::vector<std::uint8_t> bytes;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int v = 0; v < 256; ++v) bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

// A failed ASSERT leaves only this function, not the test that called it. Callers therefore wrap
// the call in ASSERT_NO_FATAL_FAILURE, or they would go on after a refused byte.
void send(WinSerialPort& port, const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t b : bytes) ASSERT_TRUE(port.WriteByte(b));
}

// Exactly n bytes, or fewer if `limit` runs out first.
std::vector<std::uint8_t> readN(WinSerialPort& port, std::size_t n,
                                std::chrono::milliseconds limit = 20s) {
    std::vector<std::uint8_t> got;
    const auto deadline = Clock::now() + limit;
    std::uint8_t b = 0;
    // The deadline is checked only between reads, so the last ReadByte can run past it by its own
    // time-out. A read that fails adds nothing, which keeps the zero it stores on a time-out out
    // of the result.
    while (got.size() < n && Clock::now() < deadline)
        if (port.ReadByte(b)) got.push_back(b);
    return got;
}

// Until the port counts exactly n waiting bytes; the pair's relay moves them on its own time.
bool waitCount(WinSerialPort& port, int n, std::chrono::milliseconds limit = 20s) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        // Equality is deliberate: a poll that sees more than n bytes does not pass, so surplus
        // input ends in a time-out instead of success.
        if (port.RxQueueCount() == n) return true;
        Sleep(1);
    }
    return false;
}

// A second, plain handle on a line, for looking at the driver's queue and settings without
// the port's own open and close (which purge). Wine lets it beside the port's handle.
class RawLine {
public:
    explicit RawLine(const std::string& path) {
        // Widens character by character, which is right only for ASCII paths such as the COM
        // device names.
        const std::wstring w(path.begin(), path.end());
        h_ = CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
    }
    ~RawLine() {
        if (ok()) CloseHandle(h_);
    }
    // A copy would close the same handle a second time.
    RawLine(const RawLine&) = delete;
    RawLine& operator=(const RawLine&) = delete;
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return h_; }
    int queued() const {
        DWORD errors = 0;
        COMSTAT st{};
        // ClearCommError reports the driver's queue length without taking bytes from it, so
        // looking does not disturb what a port would read later. A failed call gives -1, which can
        // never match the counts waitQueued is asked for.
        return ClearCommError(h_, &errors, &st) ? static_cast<int>(st.cbInQue) : -1;
    }
    bool waitQueued(int n, std::chrono::milliseconds limit = 20s) const {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (queued() == n) return true;
            Sleep(1);
        }
        return false;
    }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// The runner's hand on the pair: "hangup" ends the relay (both pseudo-terminals hang up and
// their names go), "restore" starts it again. A request is a file in the folder the runner
// watches; it answers by renaming it. Empty when no runner watches.
std::string controlFolder() {
    const char* dir = std::getenv("ONDALIS_LINE_CONTROL");
    // An unset variable gives a null pointer, which must not reach the std::string constructor.
    return dir ? dir : "";
}

bool askRunner(const std::string& what) {
    const std::string base = controlFolder() + "\\" + what;
    const std::string request = base + ".req", done = base + ".done";
    // An answer left by an earlier run would otherwise be taken at once as the answer to this
    // request. For "hangup" the request is hangup.req and the answer hangup.done.
    DeleteFileA(done.c_str());
    HANDLE f = CreateFileA(request.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    // The file's existence is the whole request, so nothing is written to it. It is closed before
    // the wait because it was opened without sharing and the runner has to rename it.
    CloseHandle(f);
    const auto deadline = Clock::now() + 60s;
    while (Clock::now() < deadline) {
        if (GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES) {
            DeleteFileA(done.c_str());
            return true;
        }
        Sleep(20);
    }
    return false;
}

TEST(WinSerialPort, OpenRefusesWhatIsNotAFreeSerialDevice) {
    // Opened before the rows are tried, since the last two rows depend on COM1 being held.
    auto holder = portOn(kCom1);
    ASSERT_EQ(holder.OpenPort(), 0) << holder.lastOpenError();

    struct Row {
        const char* what;
        std::string path;
        const char* reason;
    };
    const Row rows[] = {
        {"missing", "\\\\.\\COM9", "no such device"},
        {"missing, short name", "COM9", "no such device"},
        {"empty path", "", "no such device"},
        {"regular file", "C:\\windows\\win.ini", "not a serial device"},
        {"not a serial line", "\\\\.\\NUL", "not a serial device"},
        {"folder", "C:\\windows", "not a serial device"},
        {"held by another port object", kCom1, "in use by another program"},
        {"held, by its short name in small letters", "com1", "in use by another program"},
    };
    for (const Row& r : rows) {
        auto port = portOn(r.path);
        EXPECT_EQ(port.OpenPort(), -1) << r.what;
        EXPECT_FALSE(port.isOpen()) << r.what;
        EXPECT_EQ(port.RxQueueCount(), -1) << r.what;
        EXPECT_EQ(port.lastOpenError(), r.reason) << r.what;
        // The path is reported as the resolver gave it, even after a failed open: "com1" stays
        // "com1" and does not gain the device prefix.
        EXPECT_EQ(port.devicePath(), r.path) << r.what;
    }
    // The failed attempts must not have disturbed the holder's line.
    auto peer = portOn(kCom2);
    ASSERT_EQ(peer.OpenPort(), 0) << peer.lastOpenError();
    ASSERT_TRUE(holder.WriteByte(0x5A));
    EXPECT_EQ(readN(peer, 1), std::vector<std::uint8_t>{0x5A});
}

TEST(WinSerialPort, DeviceIsFreeAgainOnceTheHolderCloses) {
    // Declared outside the block so that it outlives the holder and can try the device after the
    // holder's destructor has run. The same object first fails and then succeeds, which also shows
    // that a good open clears the earlier error text.
    auto second = portOn(kCom1);
    {
        auto holder = portOn(kCom1);
        ASSERT_EQ(holder.OpenPort(), 0);
        ASSERT_EQ(second.OpenPort(), -1);
        holder.ClosePort();
        EXPECT_EQ(second.OpenPort(), 0) << second.lastOpenError();
        EXPECT_TRUE(second.lastOpenError().empty());
        second.ClosePort();
        // Opened once more so that the destructor has an open port to close. Without this the last
        // check would only repeat what ClosePort has already shown.
        ASSERT_EQ(holder.OpenPort(), 0);
    }  // destroying the holder closes it
    EXPECT_EQ(second.OpenPort(), 0) << second.lastOpenError();
}

// This program started again as another process that holds a port until told to let go.
constexpr const char* kHoldOption = "--hold-port";
// Parent and child find each other through these names. The parent must create both events before
// it starts the child, because holdPort only opens existing ones.
const wchar_t* const kHeldEvent = L"Local\\ondalis-port-test-held";
const wchar_t* const kLetGoEvent = L"Local\\ondalis-port-test-let-go";

// The result becomes the child's exit status: 0 when told to let go, 2 when an event is missing, 3
// when the port does not open, 4 when sixty seconds pass without word. "Held" is signalled only
// after the open succeeded, and the port's destructor frees the device on return.
int holdPort(const std::string& path) {
    HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, kHeldEvent);
    HANDLE letGo = OpenEventW(SYNCHRONIZE, FALSE, kLetGoEvent);
    if (!held || !letGo) return 2;
    auto port = portOn(path);
    if (port.OpenPort() != 0) return 3;
    SetEvent(held);
    return WaitForSingleObject(letGo, 60'000) == WAIT_OBJECT_0 ? 0 : 4;
}

TEST(WinSerialPort, DeviceHeldByAnotherProcessOpensOnceItLetsGo) {
    // Manual reset and initially unsignalled: once set, each event stays set, so it does not
    // matter whether the other side is already waiting.
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, kHeldEvent);
    HANDLE letGo = CreateEventW(nullptr, TRUE, FALSE, kLetGoEvent);
    ASSERT_TRUE(held && letGo);
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    // The program path is quoted because it may contain spaces. The option is spelled out here and
    // must stay equal to kHoldOption, and it takes exactly one argument because main checks for
    // argc == 3.
    std::wstring command = L"\"" + std::wstring(self) + L"\" --hold-port \\\\.\\COM1";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    // CreateProcessW may write into its command line, so it gets the string's own mutable buffer
    // rather than a literal.
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &child));
    ASSERT_EQ(WaitForSingleObject(held, 60'000), WAIT_OBJECT_0)
        << "the other process never held it";

    auto port = portOn(kCom1);
    EXPECT_EQ(port.OpenPort(), -1);
    EXPECT_EQ(port.lastOpenError(), "in use by another program");

    SetEvent(letGo);
    // Waiting for the process to end, not just setting the event, ensures the device has been
    // released before the final open. It also makes the exit code meaningful, as a running process
    // has none yet.
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 60'000), WAIT_OBJECT_0);
    // Starts at 1 so that a failed GetExitCodeProcess cannot look like the child's success.
    DWORD status = 1;
    GetExitCodeProcess(child.hProcess, &status);
    EXPECT_EQ(status, 0u);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CloseHandle(held);
    CloseHandle(letGo);
    EXPECT_EQ(port.OpenPort(), 0) << port.lastOpenError();
}

TEST(WinSerialPort, ComNamePicksTheDeviceAndIsFixedWhileOpen) {
    // Answers by name with a path, a description of where it came from, and an error text. For any
    // name but the first two the path is empty and the open fails with the given error text as its
    // reason.
    WinSerialPort port([](const std::string& name) {
        if (name == "Com1") return PortMapping{kCom1, "option --com1", {}};
        if (name == "Com2") return PortMapping{kCom2, "settings file C:\\x.conf", {}};
        return PortMapping{{}, "settings file C:\\x.conf", "the file is malformed"};
    });
    EXPECT_EQ(port.comName(), "Com1");
    ASSERT_EQ(port.OpenPort(), 0);
    EXPECT_EQ(port.devicePath(), kCom1);
    EXPECT_EQ(port.deviceSource(), "option --com1");
    // Changing the name of an open port would let name and device disagree, so it throws and
    // leaves the old name in place.
    EXPECT_THROW(port.setComName("Com2"), std::logic_error);
    EXPECT_EQ(port.comName(), "Com1");

    port.ClosePort();
    port.setComName("Com2");
    ASSERT_EQ(port.OpenPort(), 0);
    EXPECT_EQ(port.devicePath(), kCom2);
    EXPECT_EQ(port.deviceSource(), "settings file C:\\x.conf");

    port.ClosePort();
    port.setComName("Com3");
    EXPECT_EQ(port.OpenPort(), -1);
    EXPECT_EQ(port.lastOpenError(), "the file is malformed");
}

TEST(WinSerialPort, OpenSetsThirtyEightFourHundredEightNoneOneWithoutFlowControl) {
    // Stays open across the port's own open, so the settings can be read back from the driver
    // independently of the port.
    RawLine raw(kCom1);
    ASSERT_TRUE(raw.ok());
    // The line as a previous program might have left it: 9600 7E2, both kinds of flow control.
    DCB spoiled{};
    spoiled.DCBlength = sizeof spoiled;
    // The current settings are read first so that the fields not changed below keep values the
    // driver accepts.
    ASSERT_TRUE(GetCommState(raw.handle(), &spoiled));
    spoiled.BaudRate = CBR_9600;
    spoiled.ByteSize = 7;
    spoiled.Parity = EVENPARITY;
    spoiled.StopBits = TWOSTOPBITS;
    spoiled.fOutxCtsFlow = TRUE;
    spoiled.fRtsControl = RTS_CONTROL_HANDSHAKE;
    spoiled.fOutX = TRUE;
    spoiled.fInX = TRUE;
    // Serial settings belong to the line and not to one handle, so the port would inherit these
    // unless its open replaces them.
    ASSERT_TRUE(SetCommState(raw.handle(), &spoiled));

    auto port = portOn(kCom1);
    ASSERT_EQ(port.OpenPort(), 0);
    DCB now{};
    now.DCBlength = sizeof now;
    ASSERT_TRUE(GetCommState(raw.handle(), &now));
    EXPECT_EQ(now.BaudRate, static_cast<DWORD>(CBR_38400));
    EXPECT_EQ(now.ByteSize, 8);
    EXPECT_EQ(now.Parity, NOPARITY);
    EXPECT_EQ(now.StopBits, ONESTOPBIT);
    EXPECT_FALSE(now.fOutxCtsFlow);
    EXPECT_FALSE(now.fOutxDsrFlow);
    // Only handshaking is ruled out for RTS and DTR; a line held steadily on or off is equally
    // free of flow control.
    EXPECT_NE(now.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
    EXPECT_NE(now.fDtrControl, static_cast<DWORD>(DTR_CONTROL_HANDSHAKE));
    EXPECT_FALSE(now.fOutX);
    EXPECT_FALSE(now.fInX);
    EXPECT_FALSE(now.fParity);
}

TEST(WinSerialPort, EveryByteValueCrossesBothWaysUnchanged) {
    auto a = portOn(kCom1), b = portOn(kCom2);
    ASSERT_EQ(a.OpenPort(), 0);
    ASSERT_EQ(b.OpenPort(), 0);
    // The full range includes values that flow control or terminal processing could swallow or
    // alter, such as 0x11 and 0x13 (XON and XOFF), carriage return and line feed.
    const std::vector<std::uint8_t> all = everyByteValue();
    ASSERT_NO_FATAL_FAILURE(send(a, all));
    EXPECT_EQ(readN(b, all.size()), all);
    // Sent in reverse order so that an echo of the first direction cannot pass for the data of the
    // second.
    std::vector<std::uint8_t> back(all.rbegin(), all.rend());
    ASSERT_NO_FATAL_FAILURE(send(b, back));
    EXPECT_EQ(readN(a, back.size()), back);
    // Nothing doubled or left over, either way.
    std::uint8_t byte = 0;
    EXPECT_FALSE(a.ReadByte(byte));
    EXPECT_FALSE(b.ReadByte(byte));
}

TEST(WinSerialPort, ReadOnASilentLineWaitsItsTimeOutAndStoresZero) {
    auto port = portOn(kCom1);
    ASSERT_EQ(port.OpenPort(), 0);
    // Both start with values the call must change, so a read that did nothing would fail the
    // checks.
    std::uint8_t byte = 0xA5;
    bool got = true;
    const auto took = timed([&] { got = port.ReadByte(byte); });
    EXPECT_FALSE(got);
    EXPECT_EQ(byte, 0);
    EXPECT_GE(took, 11ms);  // 12 ms, read on a clock that may round down a millisecond
    EXPECT_LT(took, 2000ms);
    EXPECT_FALSE(port.isLost());

    // ReadByteNow does not wait: fifty calls take less than the wait of a single one each.
    byte = 0xA5;
    const auto now = timed([&] {
        // Once a call returns a byte, got stays true and the remaining calls are skipped, so one
        // stray byte is enough to fail the check below.
        for (int i = 0; i < 50; ++i) got = got || port.ReadByteNow(byte);
    });
    EXPECT_FALSE(got);
    EXPECT_EQ(byte, 0);
    // Fifty waiting reads would take 50 × 12 = 600 ms; the limit is half of that, 300 ms.
    EXPECT_LT(now, 50 * 12ms / 2);
}

TEST(WinSerialPort, CountAndReadsTakeWaitingBytesInOrder) {
    auto a = portOn(kCom1), b = portOn(kCom2);
    ASSERT_EQ(a.OpenPort(), 0);
    ASSERT_EQ(b.OpenPort(), 0);
    EXPECT_EQ(a.RxQueueCount(), 0);
    ASSERT_NO_FATAL_FAILURE(send(b, {1, 2, 3, 4, 5}));
    // All five must have arrived before the first read, or the exact count of four after it would
    // depend on the relay's timing.
    ASSERT_TRUE(waitCount(a, 5)) << a.RxQueueCount();
    std::uint8_t byte = 0;
    ASSERT_TRUE(a.ReadByte(byte));
    EXPECT_EQ(byte, 1);
    EXPECT_EQ(a.RxQueueCount(), 4);  // the bytes read ahead still count as waiting
    ASSERT_TRUE(a.ReadByteNow(byte));
    EXPECT_EQ(byte, 2);
    // Bytes that come meanwhile add to those read ahead.
    ASSERT_NO_FATAL_FAILURE(send(b, {6, 7}));
    // Three left from the first batch plus two new ones make five.
    ASSERT_TRUE(waitCount(a, 5)) << a.RxQueueCount();
    std::vector<std::uint8_t> rest;
    while (rest.size() < 5 && a.RxQueueCount() > 0 && a.ReadByteNow(byte)) rest.push_back(byte);
    EXPECT_EQ(rest, (std::vector<std::uint8_t>{3, 4, 5, 6, 7}));
    EXPECT_TRUE(waitCount(a, 0));
    EXPECT_FALSE(a.ReadByteNow(byte));
}

TEST(WinSerialPort, OpenDiscardsInputThatArrivedBefore) {
    auto b = portOn(kCom2);
    ASSERT_EQ(b.OpenPort(), 0);
    {
        RawLine raw(kCom1);
        ASSERT_TRUE(raw.ok());
        ASSERT_NO_FATAL_FAILURE(send(b, {9, 8, 7}));
        // The bytes must be in the driver's queue before the port opens. If they were still on
        // their way, they could arrive after the purge and be read as new input.
        ASSERT_TRUE(raw.waitQueued(3)) << raw.queued();
    }
    auto a = portOn(kCom1);
    ASSERT_EQ(a.OpenPort(), 0);
    EXPECT_EQ(a.RxQueueCount(), 0);
    std::uint8_t byte = 0;
    EXPECT_FALSE(a.ReadByte(byte));
    // What comes after the open is ours.
    ASSERT_TRUE(b.WriteByte(0x42));
    EXPECT_EQ(readN(a, 1), std::vector<std::uint8_t>{0x42});
}

TEST(WinSerialPort, CloseDiscardsWhatWasNotRead) {
    auto a = portOn(kCom1), b = portOn(kCom2);
    ASSERT_EQ(a.OpenPort(), 0);
    ASSERT_EQ(b.OpenPort(), 0);
    // More than one read-ahead: some wait in the port, the rest in the driver.
    std::vector<std::uint8_t> bytes(40);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    ASSERT_NO_FATAL_FAILURE(send(b, bytes));
    ASSERT_TRUE(waitCount(a, 40)) << a.RxQueueCount();
    std::uint8_t byte = 0;
    ASSERT_TRUE(a.ReadByte(byte));
    EXPECT_EQ(a.RxQueueCount(), 39);
    a.ClosePort();
    {
        // Opening this plain handle purges nothing, so an empty queue here is ClosePort's doing.
        // It cannot show the bytes the port had read ahead; the reopen and read below cover those.
        RawLine raw(kCom1);
        ASSERT_TRUE(raw.ok());
        EXPECT_EQ(raw.queued(), 0);
    }
    ASSERT_EQ(a.OpenPort(), 0);
    EXPECT_FALSE(a.ReadByte(byte));
}

TEST(WinSerialPort, ClosedPortFailsAtOnceAndLeavesEverythingAlone) {
    auto neverOpened = portOn(kCom1);
    auto closedAgain = portOn(kCom1);
    ASSERT_EQ(closedAgain.OpenPort(), 0);
    closedAgain.ClosePort();
    closedAgain.ClosePort();  // nothing the second time
    for (WinSerialPort* port : {&neverOpened, &closedAgain}) {
        std::uint8_t byte = 0x77;
        EXPECT_FALSE(port->ReadByte(byte));
        EXPECT_FALSE(port->ReadByteNow(byte));
        // A closed port leaves the caller's byte untouched, unlike an open one, which stores 0
        // when nothing comes.
        EXPECT_EQ(byte, 0x77);
        EXPECT_FALSE(port->WriteByte(0x01));
        EXPECT_EQ(port->RxQueueCount(), -1);
        EXPECT_FALSE(port->isOpen());
        EXPECT_FALSE(port->isLost());
    }
}

TEST(WinSerialPort, WriteToAStalledPeerNeverSendsATimedOutByteLater) {
    auto a = portOn(kCom1), b = portOn(kCom2);
    ASSERT_EQ(a.OpenPort(), 0);
    ASSERT_EQ(b.OpenPort(), 0);
    // The peer reads nothing until the line is full: the pseudo-terminals' buffers and the
    // relay's, some tens of kilobytes.
    constexpr std::size_t kCap = 4'000'000;
    // The pattern repeats every 251 bytes, a prime, so a lost or doubled block of a power-of-two
    // size shows up: 4096 % 251 is 80, and the bytes after such a gap would be off by 80. It also
    // never produces 0xFE or 0xFF, which keeps the two marker bytes below distinct.
    std::size_t accepted = 0;
    while (accepted < kCap && a.WriteByte(static_cast<std::uint8_t>(accepted % 251))) ++accepted;
    // Reaching the cap means that no write was ever refused, and the rest of the test would prove
    // nothing.
    ASSERT_LT(accepted, kCap) << "the line never filled";
    bool late = true;
    const auto took = timed([&] { late = a.WriteByte(0xFF); });
    EXPECT_FALSE(late);
    EXPECT_LT(took, 2000ms);
    // A full line is a time-out, not a loss; the port has to remain usable for the write at the
    // end.
    EXPECT_FALSE(a.isLost());

    // Reads exactly the accepted bytes and no more. A refused byte that was sent after all would
    // stay in the line and turn up in the last read in place of 0xFE.
    const std::vector<std::uint8_t> got = readN(b, accepted, 120s);
    ASSERT_EQ(got.size(), accepted);
    for (std::size_t i = 0; i < accepted; ++i)
        ASSERT_EQ(got[i], static_cast<std::uint8_t>(i % 251)) << "byte " << i;
    // The next byte on the line is the next one accepted, not the one that timed out.
    ASSERT_TRUE(a.WriteByte(0xFE));
    EXPECT_EQ(readN(b, 1), std::vector<std::uint8_t>{0xFE});
}

TEST(WinSerialPort, HangUpMarksThePortLostAndEveryCallFailsFast) {
    if (controlFolder().empty()) GTEST_SKIP() << "no runner to hang the line up";
    auto a = portOn(kCom1), b = portOn(kCom2);
    ASSERT_EQ(a.OpenPort(), 0);
    ASSERT_EQ(b.OpenPort(), 0);
    ASSERT_TRUE(askRunner("hangup"));
    std::uint8_t byte = 0x33;
    // The hang-up is noticed by a call on the port; this read returns no byte, stores 0 and marks
    // the port lost.
    EXPECT_FALSE(a.ReadByte(byte));
    EXPECT_EQ(byte, 0);
    EXPECT_TRUE(a.isLost());
    EXPECT_TRUE(a.isOpen());  // nominally, until ClosePort
    EXPECT_FALSE(a.WriteByte(1));
    // A lost port counts 0 waiting bytes, while a closed one answers -1; callers can tell the two
    // apart.
    EXPECT_EQ(a.RxQueueCount(), 0);
    EXPECT_FALSE(a.ReadByteNow(byte));
    // The other end finds it out by the call a receive cycle makes on each tick.
    EXPECT_FALSE(b.ReadByteNow(byte));
    EXPECT_TRUE(b.isLost());
    EXPECT_EQ(b.RxQueueCount(), 0);
    EXPECT_FALSE(b.WriteByte(1));

    a.ClosePort();
    EXPECT_FALSE(a.isOpen());
    EXPECT_FALSE(a.isLost());
    // Closing clears the lost mark, but the device name is gone until the relay runs again, so the
    // reopen fails as for a missing port.
    EXPECT_EQ(a.OpenPort(), -1);
    EXPECT_EQ(a.lastOpenError(), "no such device");

    ASSERT_TRUE(askRunner("restore"));
    // This end still holds its handle from before the hang-up and has to close before it can open
    // the restored line. The byte sent below shows that both ends are joined again.
    b.ClosePort();
    ASSERT_EQ(a.OpenPort(), 0) << a.lastOpenError();
    ASSERT_EQ(b.OpenPort(), 0) << b.lastOpenError();
    ASSERT_TRUE(a.WriteByte(0x21));
    EXPECT_EQ(readN(b, 1), std::vector<std::uint8_t>{0x21});
}

TEST(WinSerialPort, OpenErrorsNameTheReasonOrFallBackToTheSystemsWords) {
    struct Row {
        unsigned long error;
        const char* words;
    };
    const Row rows[] = {
        {ERROR_FILE_NOT_FOUND, "no such device"},
        {ERROR_PATH_NOT_FOUND, "no such device"},
        {ERROR_ACCESS_DENIED, "in use by another program"},
        {ERROR_SHARING_VIOLATION, "in use by another program"},
        {ERROR_INVALID_FUNCTION, "not a serial device"},
    };
    for (const Row& r : rows) EXPECT_EQ(openErrorText(r.error), r.words) << r.error;
    // A code outside the table falls back to the system's message. Such messages usually end in a
    // full stop and a line break, and the checks below require both to be gone so that the text
    // fits inside a line.
    const std::string other = openErrorText(ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(other.empty());
    EXPECT_EQ(other.find_first_of("\r\n"), std::string::npos) << other;
    EXPECT_NE(other.back(), '.') << other;
}

// Only "COM" followed by a number gets the prefix, in either case and with its letters kept as
// typed. A path that already has the prefix, a name without digits and an empty string come back
// unchanged.
TEST(WinSerialPort, ShortComNamesGetTheDevicePrefix) {
    const std::pair<const char*, const char*> rows[] = {
        {"COM7", "\\\\.\\COM7"},
        {"com12", "\\\\.\\com12"},
        {"\\\\.\\COM3", "\\\\.\\COM3"},
        {"COM", "COM"},
        {"COMX", "COMX"},
        {"C:\\ports\\a", "C:\\ports\\a"},
        {"", ""},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(windowsDevicePath(in), out) << in;
}

TEST(WinSerialDevices, ListsThePortsPresentAndDefaultsToComOneAndTwo) {
    const DeviceScan scan = scanSerialDevices();
    std::vector<std::string> paths;
    for (const SerialDevice& d : scan.devices) {
        paths.push_back(d.path);
        EXPECT_FALSE(d.driver.empty()) << d.path;
    }
    // Wine also lists a port of its own for each serial device of the machine it runs on.
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[0], kCom1);
    EXPECT_EQ(paths[1], kCom2);
    const std::string first = "Serial devices:\n  \\\\.\\COM1: COM port, kernel device \\Device\\";
    EXPECT_EQ(comPortLines(scan).substr(0, first.size()), first);
    // The scan passed here is empty, so these answers cannot come from a list of devices. The
    // short name is accepted as well as the full path.
    EXPECT_TRUE(deviceExists({}, kCom1));
    EXPECT_TRUE(deviceExists({}, "COM2"));
    EXPECT_FALSE(deviceExists({}, "\\\\.\\COM9"));
    EXPECT_EQ(defaultDevice(0, scan).path, kCom1);
    // The index counts from zero, so 1 means COM2, and the default holds even when the scan found
    // nothing.
    EXPECT_EQ(defaultDevice(1, {}).path, kCom2);
    EXPECT_EQ(defaultDevice(1, {}).why, "Windows' own COM2");
}

TEST(WinSerialDevices, ListingHasOneLinePerComPortOrSaysThereIsNone) {
    SerialDevice usb;
    usb.path = "\\\\.\\COM3";
    usb.driver = "\\Device\\VCP0";
    SerialDevice bare;
    bare.path = "\\\\.\\COM12";
    // Devices are listed in the order given, and the kernel device part is left out when the
    // driver is empty, as for COM12.
    EXPECT_EQ(comPortLines({{usb, bare}, {}}),
              "Serial devices:\n"
              "  \\\\.\\COM3: COM port, kernel device \\Device\\VCP0\n"
              "  \\\\.\\COM12: COM port\n");
    EXPECT_EQ(comPortLines({}), "No COM port found.\n");
}

}  // namespace
}  // namespace ondalis

int main(int argc, char** argv) {
    // Checked before GoogleTest starts, so the child process runs no tests and its exit status is
    // exactly what holdPort returns.
    if (argc == 3 && std::string(argv[1]) == ondalis::kHoldOption)
        return ondalis::holdPort(argv[2]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
