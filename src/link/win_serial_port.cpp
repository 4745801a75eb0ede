#include "link/win_serial_port.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <stdexcept>
#include <string>

namespace ondalis {

namespace {

// 2 ms per byte plus 10 ms, for the one byte each call moves.
constexpr DWORD kByteTimeoutMs = 12;
// The driver's queues: Linux's line discipline holds 4096 bytes; ask for as much.
constexpr DWORD kQueueSize = 4096;

HANDLE asHandle(void* h) {
    return static_cast<HANDLE>(h);
}

// Paths come from the command line, the settings file or the environment: UTF-8 where the
// panel wrote them, the ANSI code page where Windows handed them over.
std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    for (const UINT page : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
        const DWORD flags = page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int n =
            MultiByteToWideChar(page, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
        if (n <= 0) continue;
        std::wstring w(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(page, flags, s.data(), static_cast<int>(s.size()), w.data(), n);
        return w;
    }
    return {};
}

std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string s(static_cast<std::size_t>(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

std::string systemWords(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = n > 0 && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    // The system's sentence ends with a full stop and a line break; the diagnostic goes on.
    while (!words.empty() && (std::iswspace(words.back()) || words.back() == L'.'))
        words.pop_back();
    if (words.empty()) return "system error " + std::to_string(error);
    return narrow(words);
}

bool isComName(const std::string& s) {
    if (s.size() < 4) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != "COM"[i]) return false;
    return std::all_of(s.begin() + 3, s.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The name of the object that marks `path` as held: the device name without its "\\.\",
// in capitals (Windows device names ignore case); a backslash may not appear in it.
std::wstring claimName(const std::string& path) {
    std::string device = windowsDevicePath(path);
    if (device.rfind("\\\\.\\", 0) == 0 || device.rfind("\\\\?\\", 0) == 0)
        device = device.substr(4);
    std::wstring name = widen(device);
    for (wchar_t& c : name) c = c == L'\\' ? L'/' : static_cast<wchar_t>(std::towupper(c));
    return L"Global\\ondalis-serial-" + name;
}

}  // namespace

std::string openErrorText(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_DEVICE_NOT_CONNECTED:
            return "no such device";
        // A COM port another program holds answers "access denied": Windows leaves serial
        // devices open to every user, so that is what it means there.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
        case ERROR_LOCK_VIOLATION:
            return "in use by another program";
        case ERROR_PRIVILEGE_NOT_HELD:
            return "permission denied";
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED:
        case ERROR_DIRECTORY:
            return "not a serial device";
        default:
            return systemWords(error);
    }
}

std::string windowsDevicePath(const std::string& path) {
    return isComName(path) ? "\\\\.\\" + path : path;
}

WinSerialPort::WinSerialPort(PortResolver resolve) : resolve_(std::move(resolve)) {}

WinSerialPort::WinSerialPort(std::function<std::string(const std::string&)> resolvePath)
    : resolve_([resolvePath = std::move(resolvePath)](const std::string& name) {
          return PortMapping{resolvePath(name), {}, {}};
      }) {}

WinSerialPort::~WinSerialPort() {
    ClosePort();
}

void WinSerialPort::setComName(const std::string& name) {
    if (isOpen()) throw std::logic_error("Device already assigned (open)");
    comName_ = name;
}

int WinSerialPort::failOpen(unsigned long error) {
    lastOpenError_ = openErrorText(error);
    return -1;
}

int WinSerialPort::OpenPort() {
    ClosePort();
    // Resolved once per open: the settings may change between two opens, and the
    // diagnostics must name what this open tried.
    tried_ = resolve_ ? resolve_(comName_) : PortMapping{};
    const std::string& path = tried_.path;
    if (path.empty()) {
        if (tried_.refusal.empty()) return failOpen(ERROR_FILE_NOT_FOUND);
        lastOpenError_ = tried_.refusal;
        return -1;
    }
    const std::wstring device = widen(windowsDevicePath(path));

    // The claim comes first, so that a second open never touches a line in use. Another
    // user's claim is there as well, only this user may not open it.
    HANDLE claim = CreateMutexW(nullptr, FALSE, claimName(path).c_str());
    const DWORD claimed = GetLastError();
    if ((claim && claimed == ERROR_ALREADY_EXISTS) || (!claim && claimed == ERROR_ACCESS_DENIED)) {
        if (claim) CloseHandle(claim);
        return failOpen(ERROR_SHARING_VIOLATION);
    }
    HANDLE h = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    // A folder refuses the open with "access denied", which for a device means "in use".
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = GetFileAttributesW(device.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            error = ERROR_DIRECTORY;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (error == ERROR_SUCCESS) {
        SetLastError(ERROR_SUCCESS);
        const DWORD type = GetFileType(h);
        // A COM name with nothing behind it any more opens yet answers nothing (Wine's,
        // once its device has gone).
        if (type == FILE_TYPE_UNKNOWN && GetLastError() != ERROR_SUCCESS)
            error = ERROR_FILE_NOT_FOUND;
        else if (type != FILE_TYPE_CHAR || !GetCommState(h, &dcb))
            error = ERROR_INVALID_FUNCTION;  // a file, a pipe, NUL, a console: no serial line
    }
    // Without its time-outs every read and write could wait for ever.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = kByteTimeoutMs;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kByteTimeoutMs;
    if (error == ERROR_SUCCESS && !SetCommTimeouts(h, &timeouts)) error = GetLastError();
    if (error != ERROR_SUCCESS) {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (claim) CloseHandle(claim);
        return failOpen(error);
    }
    handle_ = h;
    claim_ = claim;
    lost_ = false;
    lastOpenError_.clear();

    // From here on nothing fails the open: the line keeps what the driver accepted (a
    // pseudo-terminal under Wine has no modem lines to raise, for one).
    SetupComm(h, kQueueSize, kQueueSize);
    dcb.BaudRate = CBR_38400;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    // A framing or parity error must not stop every read and write until it is cleared.
    dcb.fAbortOnError = FALSE;
    SetCommState(h, &dcb);
    EscapeCommFunction(h, SETDTR);
    EscapeCommFunction(h, SETRTS);
    PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR);  // whatever arrived before us is not ours
    ahead_.drop();
    return 0;
}

void WinSerialPort::ClosePort() {
    if (!isOpen()) return;
    PurgeComm(asHandle(handle_), PURGE_RXABORT | PURGE_RXCLEAR);
    ahead_.drop();
    // Closing the handle drops DTR and RTS again, as HUPCL does on Linux; what the driver
    // accepted for sending still goes out.
    CloseHandle(asHandle(handle_));
    if (claim_) CloseHandle(asHandle(claim_));
    handle_ = claim_ = nullptr;
    lost_ = false;
}

bool WinSerialPort::waiting(unsigned long& count) {
    DWORD errors = 0;
    COMSTAT status{};
    // Fails once the device is gone: a pulled adapter, a peer that hung up. It also clears
    // any line error, which would otherwise hold up the reads that follow.
    if (!ClearCommError(asHandle(handle_), &errors, &status)) {
        lost_ = true;
        count = 0;
        return false;
    }
    count = status.cbInQue;
    return true;
}

bool WinSerialPort::readAhead(unsigned long want, bool emptiesQueue, std::uint8_t& byte) {
    byte = 0;
    DWORD got = 0;
    want = std::min<unsigned long>(want, ReadAhead::kSize);
    if (!ReadFile(asHandle(handle_), ahead_.room(), want, &got, nullptr)) {
        // With fAbortOnError off a read fails only when the device has gone.
        lost_ = true;
        return false;
    }
    if (got == 0) return false;
    ahead_.filled(static_cast<int>(got), emptiesQueue && got == want);
    return ahead_.take(byte);
}

bool WinSerialPort::ReadByte(std::uint8_t& byte) {
    if (!isOpen()) return false;
    if (ahead_.take(byte)) return true;
    byte = 0;
    unsigned long count = 0;
    if (lost_ || !waiting(count)) return false;
    // Asking for more than is waiting would wait out the whole time-out for the rest.
    if (count > 0) return readAhead(count, count <= ReadAhead::kSize, byte);
    if (readAhead(1, false, byte)) return true;
    // A line that hung up reads as silence until the time-out; the driver's count says.
    waiting(count);
    return false;
}

bool WinSerialPort::ReadByteNow(std::uint8_t& byte) {
    if (!isOpen()) return false;
    if (ahead_.take(byte)) return true;
    byte = 0;
    // The ticks of a beat run back to back: the one after the read-ahead ran out would only
    // find the driver's queue as the read that emptied it left it.
    if (lost_ || ahead_.freshlyDrained()) return false;
    unsigned long count = 0;
    if (!waiting(count) || count == 0) return false;
    return readAhead(count, count <= ReadAhead::kSize, byte);
}

bool WinSerialPort::WriteByte(std::uint8_t byte) {
    if (!isOpen() || lost_) return false;
    DWORD put = 0;
    if (WriteFile(asHandle(handle_), &byte, 1, &put, nullptr)) return put == 1;
    // A write that ran out of time ends with its byte unsent, and the driver keeps nothing of
    // it to send later. Purging the output here instead would throw away bytes accepted
    // before, still on their way.
    const DWORD error = GetLastError();
    if (error != ERROR_TIMEOUT && error != ERROR_SEM_TIMEOUT) lost_ = true;
    return false;
}

int WinSerialPort::RxQueueCount() {
    if (!isOpen()) return -1;
    if (lost_) return 0;
    if (ahead_.freshlyDrained()) return ahead_.count();
    unsigned long count = 0;
    if (!waiting(count)) return 0;
    return ahead_.count() + static_cast<int>(count);
}

}  // namespace ondalis
