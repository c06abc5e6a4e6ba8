"""Emulated keys for the tests: an lx730-keysim daemon on a bus folder of the
test's own, which the package under test then searches.

LX730_KEYSIM names the daemon; LX730_LIBRARY the liblx730 to test."""

from __future__ import annotations

import os
import subprocess
import time
from pathlib import Path

import pytest

FACTORY_PASSWORD = "kavol"
_CONTROL_SOCKET = ".keysim-control"


class Keysim:
    """A running lx730-keysim serving emulated keys key0, key1, ..."""

    def __init__(self, bus: Path, state: Path) -> None:
        self.bus = bus
        self.state = state
        self._program = os.environ["LX730_KEYSIM"]
        self._log = open(state / "daemon.log", "wb")
        self._process: subprocess.Popen[bytes] | None = None

    def start(self, *options: str) -> None:
        self._process = subprocess.Popen(
            [self._program, "serve", "--state-dir", str(self.state), *options],
            env=self._environment(), stdin=subprocess.DEVNULL, stdout=self._log,
            stderr=self._log,
        )
        # The daemon plugs its keys in before it opens the control socket.
        for _ in range(200):
            if (self.bus / _CONTROL_SOCKET).exists():
                return
            if self._process.poll() is not None:
                break
            time.sleep(0.025)
        self.stop()
        pytest.fail(f"lx730-keysim did not start:\n{(self.state / 'daemon.log').read_text()}")

    def stop(self) -> None:
        if self._process is not None:
            self._process.terminate()
            self._process.wait(timeout=10)
            self._process = None
        self._log.close()

    def run(self, *arguments: str) -> str:
        """A control request (list, plug, unplug, fault ...); its output."""
        done = subprocess.run([self._program, *arguments], env=self._environment(),
                              capture_output=True, text=True, check=True)
        return done.stdout

    def serial(self, name: str) -> str:
        for line in self.run("list").splitlines():
            key, _state, serial = line.split()
            if key == name:
                return serial
        raise LookupError(name)

    def _environment(self) -> dict[str, str]:
        return {**os.environ, "LX730_VBUS_DIR": str(self.bus)}


@pytest.fixture
def bus(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> Path:
    """The test's bus folder, which the package searches."""
    folder = tmp_path / "bus"
    folder.mkdir(mode=0o700)
    monkeypatch.setenv("LX730_VBUS_DIR", str(folder))
    return folder


@pytest.fixture
def keysim(bus: Path, tmp_path: Path):  # type: ignore[no-untyped-def]
    """Two factory-fresh emulated keys, key0 and key1."""
    state = tmp_path / "state"
    state.mkdir(mode=0o700)
    daemon = Keysim(bus, state)
    daemon.start("--keys", "2")
    yield daemon
    daemon.stop()
