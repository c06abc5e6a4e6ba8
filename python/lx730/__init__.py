"""LX730 USB hardware keys from Python, over the C library liblx730.so.0.

Find the attached keys, read what identifies them, log in, read and write their
storage zones, and encrypt or decrypt with their 3DES key::

    import lx730

    for key in lx730.find_keys():
        print(key.serial, key.identification_code, key.production_date)

    with lx730.find_key() as key:          # the first key; logs out at the end
        key.login("kavol")
        key.write_zone(1, b"licence 2027".ljust(512, b"\\0"))
        sealed = key.encrypt(b"challenge", iv=bytes(8))

Data is bytes; texts (passwords, seed code, identification code) are str, sent
to the key in GBK: a text that GBK cannot hold raises KeyTextError before
anything is sent. Every failure of a key raises lx730.KeyError or one of its
subclasses (KeyNotFoundError, KeyRemovedError, KeyRefusedError,
WrongPasswordError), carrying the library's result code and its message; no
function returns a code to check.

Each find_keys() or find_key() starts a new search: the Key objects of earlier
searches stop working (KeyNotFoundError with code 21) and their logins end.

The library's diagnostics (such as a virtual key bus folder it ignored) go to
the logger "lx730". Without hardware, test against emulated keys: run
``lx730-keysim serve --keys 2`` (see lx730.h, "the virtual key bus").

The environment variable LX730_LIBRARY names another liblx730 to load.
"""

from __future__ import annotations

import ctypes
import datetime
import logging
from types import TracebackType

from lx730 import _native
from lx730.errors import (
    KeyError,
    KeyNotFoundError,
    KeyRefusedError,
    KeyRemovedError,
    KeyTextError,
    WrongPasswordError,
)

__all__ = [
    "Key",
    "KeyError",
    "KeyNotFoundError",
    "KeyRefusedError",
    "KeyRemovedError",
    "KeyTextError",
    "WrongPasswordError",
    "ZONE_SIZES",
    "find_key",
    "find_keys",
    "library_version",
    "result_message",
]

#: Sizes in bytes of storage zones 0, 1 and 2.
ZONE_SIZES: tuple[int, int, int] = _native.ZONE_SIZES

_logger = logging.getLogger("lx730")


@_native.DiagnosticsCallback
def _log_diagnostic(message: bytes, _context: int | None) -> None:
    _logger.warning("%s", message.decode("utf-8", "replace"))


_native.library.KeySetDiagnosticsCallback(
    ctypes.cast(_log_diagnostic, ctypes.c_void_p), None
)


def library_version() -> str:
    """The version of the liblx730 in use, "MAJOR.MINOR.PATCH"."""
    return _native.library.KeyGetLibraryVersion().decode("ascii")


def result_message(code: int, language: str = "en") -> str:
    """The message of a library result code; language "en" or "zh"."""
    if language not in ("en", "zh"):
        raise ValueError(f'language must be "en" or "zh", not {language!r}')
    return _native.result_message(code, _native.CHINESE if language == "zh" else _native.ENGLISH)


def _key_text(text: str, what: str, *, trimmed: bool = True) -> bytes:
    """text in GBK for the key: trimmed of blanks and control characters unless
    trimmed is False (a password, taken as typed), not empty, without a zero
    character, at most 32 bytes."""
    if not isinstance(text, str):
        raise TypeError(f"the {what} must be a str, not {type(text).__name__}")
    try:
        gbk = text.encode("gbk")
    except UnicodeEncodeError as error:
        raise KeyTextError(
            f"the {what} holds {text[error.start:error.end]!r}, which GBK cannot hold"
        ) from None
    if trimmed:
        gbk = gbk.strip(bytes(range(33)))
    if not gbk:
        raise KeyTextError(f"the {what} is empty")
    if b"\0" in gbk:
        raise KeyTextError(f"the {what} holds a zero character")
    if len(gbk) > _native.TEXT_FIELD_SIZE:
        raise KeyTextError(
            f"the {what} is {len(gbk)} bytes in GBK; the key holds {_native.TEXT_FIELD_SIZE}"
        )
    return gbk


def _check_bytes(data: bytes, what: str) -> bytes:
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError(f"{what} must be bytes, not {type(data).__name__}")
    return bytes(data)


class Key:
    """One key found by the last search; a context manager that logs out at the end.

    Made by find_keys() and find_key(), which read the attributes below.

    Attributes:
        index: place in the search's list, from 0.
        serial: 32 lowercase hexadecimal characters.
        identification_code: the identification code as text (GBK; zero bytes
            at the end dropped); identification_code_bytes holds the bytes.
        production_date: the date the key was made, or None when the key holds
            no valid date.
    """

    index: int
    serial: str
    identification_code_bytes: bytes
    production_date: datetime.date | None

    def __init__(self, index: int, handle: int) -> None:
        self.index = index
        self._handle = handle
        self._password: bytes | None = None
        self.serial = self._read_serial()
        self.identification_code_bytes = self.read_identification_code()
        self.production_date = self._read_production_date()

    def __repr__(self) -> str:
        return f"<lx730.Key {self.index} serial {self.serial}>"

    def __enter__(self) -> Key:
        return self

    def __exit__(
        self,
        exception_type: type[BaseException] | None,
        exception: BaseException | None,
        traceback: TracebackType | None,
    ) -> None:
        if self._password is None:
            return
        try:
            self.logout()
        except KeyError:
            # What ended the block matters more than a key that can no longer log out.
            if exception is None:
                raise

    @property
    def identification_code(self) -> str:
        """The identification code as text: GBK, zero bytes at the end dropped."""
        return self.identification_code_bytes.rstrip(b"\0").decode("gbk", "replace")

    @property
    def logged_in(self) -> bool:
        """Whether login() succeeded and no logout() followed."""
        return self._password is not None

    def _read_serial(self) -> str:
        serial = ctypes.create_string_buffer(_native.SERIAL_TEXT_SIZE)
        _native.library.KeyGetSerialNumber(self._handle, serial)
        return serial.value.decode("ascii")

    def _read_production_date(self) -> datetime.date | None:
        words = [ctypes.c_uint32() for _ in range(4)]
        production = _native.byte_buffer(_native.PRODUCTION_BYTES_SIZE)
        _native.library.KeyGetInfo(self._handle, *(ctypes.byref(word) for word in words), production)
        try:
            return datetime.date(2000 + production[0], production[1], production[2])
        except ValueError:
            return None

    def read_identification_code(self) -> bytes:
        """Reads the identification code from the key again: its 32 bytes."""
        code = ctypes.create_string_buffer(_native.ID_CODE_SIZE)
        _native.library.KeyGetIdentificationCode(self._handle, code)
        return code.raw

    def login(self, password: str) -> None:
        """Management login with the password, taken as typed (untrimmed).

        Raises WrongPasswordError when the key refuses it.
        """
        gbk = _key_text(password, "management password", trimmed=False)
        try:
            _native.library.KeyVerifyManagementPassword(self._handle, gbk)
        except KeyError:
            self._password = None
            raise
        self._password = gbk

    def logout(self) -> None:
        """Ends the management login."""
        self._password = None
        _native.library.KeyLogout(self._handle)

    def set_management_password(self, new_password: str) -> None:
        """Changes the management password; needs login(). The login stays."""
        gbk = _key_text(new_password, "new management password")
        _native.library.KeySetManagementPassword(self._handle, gbk)
        self._password = gbk

    def set_login_password(self, seed_code: str) -> str:
        """Derives the login password from the management password of the login
        and seed_code, programs it into the key and returns its 32 characters;
        needs login()."""
        seed = _key_text(seed_code, "seed code")
        password = self._password if self._password is not None else b""
        derived = ctypes.create_string_buffer(_native.SERIAL_TEXT_SIZE)
        _native.library.KeySetLoginPassword(self._handle, password, seed, derived)
        return derived.value.decode("ascii")

    def set_identification_code(self, code: str) -> None:
        """Writes the identification code (at most 32 GBK bytes); needs login()."""
        gbk = _key_text(code, "identification code")
        _native.library.KeySetIdentificationCode(self._handle, gbk)
        self.identification_code_bytes = gbk.ljust(_native.ID_CODE_SIZE, b"\0")

    def read_zone(self, zone: int, offset: int = 0, length: int | None = None) -> bytes:
        """Reads storage zone 0 (1024 bytes), 1 or 2 (512 bytes each), from
        offset to its end or length bytes; needs login()."""
        size = self._zone_size(zone)
        length = size - offset if length is None else length
        self._check_range(size, offset, length)
        buffer = _native.byte_buffer(max(length, 1))
        getattr(_native.library, f"KeyReadZone{zone}")(self._handle, offset, length, buffer)
        return bytes(buffer)[:length]

    def write_zone(self, zone: int, data: bytes, offset: int = 0) -> None:
        """Writes data to storage zone 0 (1024 bytes), 1 or 2 (512 bytes each)
        from offset; needs login(). A key pulled out in between keeps the
        40-byte chunks already written."""
        data = _check_bytes(data, "data")
        self._check_range(self._zone_size(zone), offset, len(data))
        buffer = _native.byte_buffer(max(len(data), 1), data)
        getattr(_native.library, f"KeyWriteZone{zone}")(self._handle, offset, len(data), buffer)

    def set_3des_key(self, key: bytes) -> None:
        """Writes the key's 24-byte 3DES key (K1, K2, K3)."""
        key = _check_bytes(key, "the 3DES key")
        if len(key) != _native.TDES_KEY_SIZE:
            raise ValueError(f"a 3DES key is {_native.TDES_KEY_SIZE} bytes, not {len(key)}")
        _native.library.KeySet3DesKey(self._handle, _native.byte_buffer(len(key), key))

    def encrypt(self, data: bytes, iv: bytes = bytes(8)) -> bytes:
        """3DES-CBC encryption of whole 8-byte blocks with the key's 3DES key."""
        return self._run_3des(_native.library.Key3DesEncrypt, data, iv)

    def decrypt(self, data: bytes, iv: bytes = bytes(8)) -> bytes:
        """3DES-CBC decryption of whole 8-byte blocks with the key's 3DES key."""
        return self._run_3des(_native.library.Key3DesDecrypt, data, iv)

    def _run_3des(self, function, data: bytes, iv: bytes) -> bytes:  # type: ignore[no-untyped-def]
        data = _check_bytes(data, "data")
        iv = _check_bytes(iv, "the IV")
        if len(iv) != _native.IV_SIZE:
            raise ValueError(f"an IV is {_native.IV_SIZE} bytes, not {len(iv)}")
        if len(data) % 8:
            raise ValueError(f"3DES takes whole 8-byte blocks, not {len(data)} bytes")
        buffer = _native.byte_buffer(max(len(data), 1), data)
        function(self._handle, _native.byte_buffer(len(iv), iv), buffer, len(data))
        return bytes(buffer)[: len(data)]

    @staticmethod
    def _zone_size(zone: int) -> int:
        if zone not in range(len(_native.ZONE_SIZES)):
            raise ValueError(f"zone must be 0, 1 or 2, not {zone!r}")
        return _native.ZONE_SIZES[zone]

    @staticmethod
    def _check_range(size: int, offset: int, length: int) -> None:
        if offset < 0 or length < 0 or offset + length > size:
            raise ValueError(f"{length} bytes at offset {offset} do not fit a zone of {size}")


def find_keys() -> list[Key]:
    """Searches for the attached keys, real ones first, then emulated ones.

    Returns an empty list when none is attached. Ends every earlier Key's use.
    """
    handles = (ctypes.c_int32 * _native.MAX_KEYS)()
    count = ctypes.c_int32()
    try:
        _native.library.KeyFind(handles, ctypes.byref(count))
    except KeyNotFoundError:
        return []
    return [Key(index, handles[index]) for index in range(count.value)]


def find_key(serial: str | None = None) -> Key:
    """The first key found, or the key with that serial (either case).

    Raises KeyNotFoundError when there is none.
    """
    keys = find_keys()
    wanted = [key for key in keys if serial is None or key.serial == serial.lower()]
    if not wanted:
        if serial is None:
            raise KeyNotFoundError(20, "key search")
        raise KeyNotFoundError(
            20, f"search for serial {serial}", f"none of the {len(keys)} keys found has it"
        )
    return wanted[0]
