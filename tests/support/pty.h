#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ondalis::test {

// A pseudo-terminal pair: the code under test opens slavePath like any serial device,
// the test plays the peer on the master side.
class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int master() const { return master_; }
    // The helper's own slave descriptor: a second view of the same tty, for looking at its
    // settings and input queue without going through the port.
    int slave() const { return slaveKeep_; }

    void write(const std::vector<std::uint8_t>& bytes);
    // Everything that arrives within `quiet` of the previous byte (or of the call), so a
    // test that expects nothing waits long enough to see a stray byte.
    std::vector<std::uint8_t> readAll(
        std::chrono::milliseconds quiet = std::chrono::milliseconds(100));
    // Exactly n bytes, or fewer if `limit` runs out first.
    std::vector<std::uint8_t> readN(
        std::size_t n, std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
    // Bytes waiting in the slave's input queue. What the test writes gets there on the
    // kernel's own time, later on a busy machine.
    int queued() const;
    // Until exactly n bytes wait there, or false when `limit` runs out first.
    bool waitQueued(int n, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) const;
    // The peer end goes away: the slave side sees a hang-up and its path disappears. The
    // helper's own slave descriptor stays open, hung up, until the helper goes: it keeps the
    // pseudo-terminal's number from going to another one (a test running beside this one)
    // while the test may still try the old path.
    void closeMaster();

private:
    int master_ = -1;
    int slaveKeep_ = -1;  // keeps the slave alive until the code under test opens it, and after
    std::string slavePath_;
};

}  // namespace ondalis::test
