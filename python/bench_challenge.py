#!/usr/bin/env python3
"""Times the check a licensed program makes, from Python, against one emulated
key that the built lx730-keysim serves on a bus folder of this script's own:

- one challenge-response: key.encrypt() of a 32-byte challenge on a channel
  already open, compared with the answer OpenSSL's command gives on the host;
- the whole check: find_key(), identification code, challenge-response.

usage: LX730_LIBRARY=build/src/device/liblx730.so.0 PYTHONPATH=python \\
       python3 python/bench_challenge.py build/src/keysim/lx730-keysim [ROUNDS]

Prints the mean (as Google Benchmark gives it), the median and the 90th
percentile per call, in microseconds. The
Python standard library has no 3DES, hence the one call of `openssl enc`.
"""

from __future__ import annotations

import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import Callable

TDES_KEY = bytes.fromhex("00112233445566778899aabbccddeeff0123456789abcdef")
IV = bytes(range(1, 9))
CHALLENGE = bytes(range(32))


def openssl_encrypt(data: bytes) -> bytes:
    return subprocess.run(
        ["openssl", "enc", "-des-ede3-cbc", "-nopad", "-K", TDES_KEY.hex(), "-iv", IV.hex()],
        input=data, capture_output=True, check=True,
    ).stdout


def timed(rounds: int, call: Callable[[], None]) -> tuple[float, float, float]:
    """Mean, median and 90th percentile of one call, in microseconds."""
    for _ in range(max(rounds // 10, 1)):
        call()
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        call()
        times.append((time.perf_counter() - start) * 1e6)
    return statistics.mean(times), statistics.median(times), statistics.quantiles(times, n=10)[-1]


def main() -> None:
    keysim = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    with tempfile.TemporaryDirectory() as work:
        bus = Path(work) / "bus"
        state = Path(work) / "state"
        bus.mkdir(mode=0o700)
        state.mkdir(mode=0o700)
        os.environ["LX730_VBUS_DIR"] = str(bus)
        daemon = subprocess.Popen([keysim, "serve", "--keys", "1", "--state-dir", str(state)])
        try:
            while not (bus / ".keysim-control").exists():
                time.sleep(0.01)
            import lx730

            expected = openssl_encrypt(CHALLENGE)
            key = lx730.find_key()
            key.login("kavol")
            key.set_3des_key(TDES_KEY)

            def challenge_response() -> None:
                if key.encrypt(CHALLENGE, IV) != expected:
                    raise SystemExit("the key did not answer the challenge")

            def whole_check() -> None:
                found = lx730.find_key()
                if not found.identification_code or found.encrypt(CHALLENGE, IV) != expected:
                    raise SystemExit("the check failed")

            for name, call, count in (
                ("challenge-response", challenge_response, rounds),
                ("whole license check", whole_check, max(rounds // 10, 10)),
            ):
                mean, median, p90 = timed(count, call)
                print(f"{name:20} {count:5} calls  mean {mean:7.1f} us  median {median:7.1f} us"
                      f"  p90 {p90:7.1f} us")
        finally:
            daemon.terminate()
            daemon.wait()


if __name__ == "__main__":
    main()
