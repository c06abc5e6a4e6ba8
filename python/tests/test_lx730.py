"""The lx730 package against emulated keys served by lx730-keysim."""

from __future__ import annotations

import hashlib
import logging
import os
import re
import tomllib
from pathlib import Path

import pytest

import lx730
from conftest import FACTORY_PASSWORD, Keysim

FACTORY_ID_CODE = "F" * 32


def test_find_keys_lists_each_key_with_serial_identification_code_and_date(keysim: Keysim) -> None:
    keys = lx730.find_keys()
    assert [key.serial for key in keys] == [keysim.serial("key0"), keysim.serial("key1")]
    for index, key in enumerate(keys):
        assert key.index == index
        assert re.fullmatch("[0-9a-f]{32}", key.serial)
        assert key.identification_code == FACTORY_ID_CODE
        assert key.identification_code_bytes == FACTORY_ID_CODE.encode()
        assert key.production_date is not None
        assert key.production_date.year >= 2000
        assert key.serial in repr(key)


def test_find_key_picks_by_serial_in_either_case(keysim: Keysim) -> None:
    second = keysim.serial("key1")
    assert lx730.find_key(second.upper()).serial == second
    assert lx730.find_key().serial == keysim.serial("key0")
    with pytest.raises(lx730.KeyNotFoundError, match="none of the 2 keys found has it"):
        lx730.find_key("00" * 16)


def test_no_key_is_an_empty_list_and_not_found_for_find_key(bus: Path) -> None:
    assert lx730.find_keys() == []
    with pytest.raises(lx730.KeyNotFoundError) as raised:
        lx730.find_key()
    assert raised.value.code == 20
    assert raised.value.message == "no key is attached"


def test_keys_of_an_earlier_search_are_not_found_any_more(keysim: Keysim) -> None:
    earlier = lx730.find_key()
    lx730.find_keys()
    with pytest.raises(lx730.KeyNotFoundError) as raised:
        earlier.read_identification_code()
    assert raised.value.code == 21
    assert raised.value.operation == "identification code read"


def test_wrong_password_is_refused_and_ends_the_login(keysim: Keysim) -> None:
    key = lx730.find_key()
    key.login(FACTORY_PASSWORD)
    with pytest.raises(lx730.WrongPasswordError) as raised:
        key.login("not the password")
    error = raised.value
    assert isinstance(error, lx730.KeyRefusedError) and isinstance(error, lx730.KeyError)
    assert error.code == 79  # the emulated key's status 0x05
    assert str(error) == f"management login failed: {error.message} (result code 79)"
    assert "0x05" in error.chinese_message
    assert not key.logged_in
    with pytest.raises(lx730.KeyError) as refused:
        key.read_zone(0)
    assert refused.value.code == 25
    assert type(refused.value) is lx730.KeyError


def test_management_password_changes_and_only_the_new_one_logs_in(keysim: Keysim) -> None:
    key = lx730.find_key()
    key.login(FACTORY_PASSWORD)
    key.set_management_password("新密码 2027")
    key.write_zone(2, b"still logged in")
    again = lx730.find_key()
    with pytest.raises(lx730.WrongPasswordError):
        again.login(FACTORY_PASSWORD)
    again.login("新密码 2027")


def test_login_password_is_derived_from_the_management_password_and_seed(keysim: Keysim) -> None:
    key = lx730.find_key()
    key.login(FACTORY_PASSWORD)
    derived = key.set_login_password("种子 seed")
    block = FACTORY_PASSWORD.encode("gbk").ljust(32, b"\0") + "种子 seed".encode("gbk").ljust(32, b"\0")
    assert derived == hashlib.md5(block).hexdigest()


@pytest.mark.parametrize(
    ("zone", "offset", "data"),
    [
        (0, 0, bytes(range(256)) * 4),  # the whole zone, 26 chunks
        (1, 0, bytes(512)),
        (2, 471, b"\xff" * 41),  # the last byte, two chunks
        (0, 40, b""),
    ],
)
def test_zone_written_reads_back(keysim: Keysim, zone: int, offset: int, data: bytes) -> None:
    with lx730.find_key() as key:
        key.login(FACTORY_PASSWORD)
        before = key.read_zone(zone)
        key.write_zone(zone, data, offset)
        assert key.read_zone(zone, offset, len(data)) == data
        after = key.read_zone(zone)
        assert after[:offset] == before[:offset]
        assert after[offset + len(data):] == before[offset + len(data):]


@pytest.mark.parametrize(
    ("call", "problem"),
    [
        (lambda key: key.read_zone(3), "zone must be 0, 1 or 2"),
        (lambda key: key.read_zone(1, 1, 512), "do not fit a zone of 512"),
        (lambda key: key.write_zone(0, b"x", 1024), "do not fit a zone of 1024"),
        (lambda key: key.encrypt(b"12345678901"), "whole 8-byte blocks"),
        (lambda key: key.encrypt(bytes(8), iv=bytes(7)), "an IV is 8 bytes"),
        (lambda key: key.set_3des_key(bytes(16)), "a 3DES key is 24 bytes"),
    ],
)
def test_arguments_out_of_range_are_refused_before_the_key(keysim: Keysim, call, problem) -> None:  # type: ignore[no-untyped-def]
    key = lx730.find_key()
    key.login(FACTORY_PASSWORD)
    with pytest.raises(ValueError, match=problem):
        call(key)


def test_identification_code_goes_to_the_key_in_gbk(keysim: Keysim) -> None:
    key = lx730.find_key()
    key.login(FACTORY_PASSWORD)
    key.set_identification_code("  授权码：甲-001\t")
    expected = "授权码：甲-001".encode("gbk")
    again = lx730.find_key()
    assert again.identification_code == "授权码：甲-001"
    assert again.identification_code_bytes == expected.ljust(32, b"\0")
    assert again.identification_code_bytes == key.identification_code_bytes


@pytest.mark.parametrize(
    ("text", "problem"),
    [
        ("key 🔑", "GBK cannot hold"),
        ("한국어", "GBK cannot hold"),
        ("长" * 17, "34 bytes in GBK"),
        (" \t ", "is empty"),
        ("a\0b", "zero character"),
    ],
)
def test_texts_the_key_cannot_hold_are_refused_before_anything_is_sent(
    keysim: Keysim, text: str, problem: str
) -> None:
    key = lx730.find_key()
    key.login(FACTORY_PASSWORD)
    with pytest.raises(lx730.KeyTextError, match=problem):
        key.set_identification_code(text)
    assert lx730.find_key().identification_code == FACTORY_ID_CODE


def test_encryption_is_triple_des_cbc_with_the_keys_stored_key(keysim: Keysim) -> None:
    key = lx730.find_key()
    key.login(FACTORY_PASSWORD)
    # K1 = K2 = K3 is single DES: the FIPS 81 vector "Now is t" under 0123456789abcdef.
    key.set_3des_key(bytes.fromhex("0123456789abcdef") * 3)
    assert key.encrypt(b"Now is t").hex() == "3fa40e8a984d4815"
    key.set_3des_key(bytes(range(24)))
    challenge = os.urandom(32)
    iv = bytes(range(8, 16))
    sealed = key.encrypt(challenge, iv)
    assert sealed != challenge
    assert sealed != key.encrypt(challenge)  # the IV counts
    assert key.decrypt(sealed, iv) == challenge
    assert key.encrypt(b"") == b""


def test_key_refusing_a_command_raises_the_refusal(keysim: Keysim) -> None:
    keysim.run("fault", "key0", "status", "--command", "67", "--status", "04")
    key = lx730.find_key()
    key.login(FACTORY_PASSWORD)
    with pytest.raises(lx730.KeyRefusedError) as raised:
        key.write_zone(0, b"refused")
    assert type(raised.value) is lx730.KeyRefusedError
    assert raised.value.code == 78
    assert raised.value.operation == "zone 0 write"
    key.write_zone(0, b"once only")


def test_key_pulled_out_mid_write_keeps_the_chunks_written_and_raises_removed(
    keysim: Keysim,
) -> None:
    # 0x67 writes zone 0: the fourth 40-byte chunk finds the key gone.
    keysim.run("fault", "key0", "unplug", "--command", "67", "--skip", "3")
    data = bytes(range(200))
    with pytest.raises(lx730.KeyRemovedError) as raised:
        with lx730.find_key() as key:
            key.login(FACTORY_PASSWORD)
            key.write_zone(0, data)
    assert raised.value.code == 16, "the context's logout does not hide the cause"
    assert "unplugged" in keysim.run("list").splitlines()[0]
    keysim.run("plug", "key0")
    key = next(key for key in lx730.find_keys() if key.serial == keysim.serial("key0"))
    key.login(FACTORY_PASSWORD)
    assert key.read_zone(0, 0, 200) == data[:120] + bytes(80)


def test_context_logs_out_at_the_end(keysim: Keysim) -> None:
    with lx730.find_key() as key:
        key.login(FACTORY_PASSWORD)
        assert key.logged_in
    assert not key.logged_in
    with pytest.raises(lx730.KeyError) as raised:
        key.read_zone(1)
    assert raised.value.code == 25


def test_library_diagnostics_go_to_the_lx730_logger(
    bus: Path, caplog: pytest.LogCaptureFixture
) -> None:
    bus.chmod(0o777)
    with caplog.at_level(logging.WARNING, logger="lx730"):
        assert lx730.find_keys() == []
    bus.chmod(0o700)
    assert [record.getMessage() for record in caplog.records] == [
        f"ignoring the virtual key bus {bus}: other users may write it (mode 0777)"
    ]


def test_messages_and_version_come_from_the_library() -> None:
    assert lx730.result_message(44) == "management login failed"
    assert lx730.result_message(44, "zh") == "管理登录失败"
    assert lx730.result_message(10) == "unknown result code"
    with pytest.raises(ValueError):
        lx730.result_message(44, "fr")
    assert lx730.library_version() == os.environ["LX730_EXPECTED_VERSION"]
    pyproject = tomllib.loads((Path(__file__).parents[1] / "pyproject.toml").read_text())
    assert pyproject["project"]["version"] == os.environ["LX730_EXPECTED_VERSION"]


def test_every_public_name_and_method_is_documented() -> None:
    undocumented = [name for name in lx730.__all__ if not getattr(lx730, name).__doc__]
    undocumented += [
        f"Key.{name}" for name, member in vars(lx730.Key).items()
        if not name.startswith("_") and callable(member) and not member.__doc__
    ]
    assert undocumented == []
