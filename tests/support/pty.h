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
    // The helper's own slave descriptor (-1 after closeMaster): a second view of the same
    // tty, for looking at its settings and input queue without going through the port.
    int slave() const { return slaveKeep_; }

    void write(const std::vector<std::uint8_t>& bytes);
    // Everything that arrives within `quiet` of the previous byte (or of the call), so a
    // test that expects nothing waits long enough to see a stray byte.
    std::vector<std::uint8_t> readAll(
        std::chrono::milliseconds quiet = std::chrono::milliseconds(100));
    // Exactly n bytes, or fewer if `limit` runs out first.
    std::vector<std::uint8_t> readN(
        std::size_t n, std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
    // The peer end goes away: the slave side sees a hang-up.
    void closeMaster();

private:
    int master_ = -1;
    int slaveKeep_ = -1;  // keeps the slave alive until the code under test opens it
    std::string slavePath_;
};

}  // namespace ondalis::test
