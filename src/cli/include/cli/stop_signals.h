// SIGINT, SIGTERM and SIGHUP while produce runs: the first asks the run to stop
// before the next key, so that the key in progress is finished and recorded;
// a second ends the program at once, as the signal would have.
#pragma once

namespace lx730::cli {

class StopSignals {
  public:
    StopSignals();  // catches the signals, none caught yet
    ~StopSignals(); // gives them back their earlier handling
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    [[nodiscard]] static bool requested();
};

} // namespace lx730::cli
