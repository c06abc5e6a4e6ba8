// Built programs as child processes of a test: one run to its end with its
// output collected, and the key simulator daemon serving a bus directory.
// POSIX only.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace lx730::testing {

struct ProcessResult {
    int exitCode = -1; // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// This process's environment with the given NAME=VALUE variables set.
[[nodiscard]] std::vector<std::string> environmentWith(const std::vector<std::string>& variables);

// Runs the program to its end with input on its standard input; a program
// that does not end within a minute is killed and fails the test.
[[nodiscard]] ProcessResult runProgram(const std::string& path,
                                       const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& environment,
                                       const std::string& input = {});

// A program running beside the test, to be signalled while it works; its
// output is kept in memory files until it ends. Killed when destroyed while
// still running.
class BackgroundProgram {
  public:
    BackgroundProgram(const std::string& path, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, const std::string& input = {});
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    void signal(int number) const;
    // Waits for its end (a minute at most, then kills it and fails the test).
    ProcessResult wait();

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

// The built lx730-keysim, serving busDirectory with its state and log
// (daemon.log) in stateDirectory. Killed when destroyed while still running.
class KeysimDaemonProcess {
  public:
    KeysimDaemonProcess(std::string program, std::string busDirectory, std::string stateDirectory);
    ~KeysimDaemonProcess();
    KeysimDaemonProcess(const KeysimDaemonProcess&) = delete;
    KeysimDaemonProcess& operator=(const KeysimDaemonProcess&) = delete;

    // `serve` with these options; returns once the daemon answers (fails the test otherwise).
    void start(const std::vector<std::string>& serveOptions = {});
    // SIGTERM, then its exit code.
    int stop();
    [[nodiscard]] bool running() const { return pid_ > 0; }

    // A control command (list, plug, fault, ...) to the running daemon.
    [[nodiscard]] ProcessResult run(const std::vector<std::string>& arguments) const;
    // This process's environment with the bus directory set.
    [[nodiscard]] std::vector<std::string> environment() const;
    [[nodiscard]] std::string log() const;

  private:
    std::string program_;
    std::string busDirectory_;
    std::string stateDirectory_;
    pid_t pid_ = -1;
};

} // namespace lx730::testing
