"""The exceptions of the lx730 package: one base class, one subclass per family."""

from __future__ import annotations

import builtins

from lx730 import _native

__all__ = [
    "KeyError",
    "KeyNotFoundError",
    "KeyRemovedError",
    "KeyRefusedError",
    "WrongPasswordError",
    "KeyTextError",
]


class KeyError(Exception):  # noqa: A001 - the package's own name, lx730.KeyError
    """A key operation failed.

    Attributes:
        code: the library's result code (see lx730.h), never 0.
        message: the code's message in English.
        operation: what was being done, such as "management login".
    """

    code: int
    message: str
    operation: str

    def __init__(self, code: int, operation: str, message: str | None = None) -> None:
        self.code = code
        self.message = message or _native.result_message(code, _native.ENGLISH)
        self.operation = operation
        super().__init__(f"{operation} failed: {self.message} (result code {code})")

    @property
    def chinese_message(self) -> str:
        """The code's message in Chinese."""
        return _native.result_message(self.code, _native.CHINESE)


class KeyNotFoundError(KeyError):
    """No key is attached, none is an LX730, or the key was not found again
    since the last search (search again with find_keys())."""


class KeyRemovedError(KeyError):
    """The key stopped answering, as a key pulled out does."""


class KeyRefusedError(KeyError):
    """The key answered, refusing the command with an error status."""


class WrongPasswordError(KeyRefusedError):
    """The key refused the management password."""


class KeyTextError(builtins.ValueError):
    """A text cannot go to the key: GBK cannot hold it, it is empty, it holds a
    zero character or it is longer than 32 GBK bytes. Nothing was sent."""


_NOT_FOUND = {1, 20, 21}
# What a key that is gone gives: its device cannot be opened, written or read.
_REMOVED = {9, 12, 13, 15, 16, 17, 18, 28, 35, 36}
_STATUS_FIRST, _STATUS_LAST = 70, 86
_LOGIN_FAILED = 44


def error_for(code: int, operation: str, *, login: bool = False) -> KeyError:
    """The exception for a result code; login: the code came from a login."""
    refused = _STATUS_FIRST <= code <= _STATUS_LAST
    if login and (refused or code == _LOGIN_FAILED):
        return WrongPasswordError(code, operation)
    if refused:
        return KeyRefusedError(code, operation)
    if code in _NOT_FOUND:
        return KeyNotFoundError(code, operation)
    if code in _REMOVED:
        return KeyRemovedError(code, operation)
    return KeyError(code, operation)


# What each key function does, for the exceptions' texts.
_OPERATIONS = {
    "KeyFind": "key search",
    "KeyCountAttached": "count of attached keys",
    "KeyGetInfo": "information read",
    "KeyVerifyManagementPassword": "management login",
    "KeySetManagementPassword": "management password change",
    "KeySetLoginPassword": "login password programming",
    "KeySetIdentificationCode": "identification code write",
    "KeyGetIdentificationCode": "identification code read",
    "KeyGetSerialNumber": "serial number read",
    "KeySet3DesKey": "3DES key write",
    "Key3DesEncrypt": "encryption",
    "Key3DesDecrypt": "decryption",
    "KeyLogout": "logout",
    "KeyComputeDigest": "digest",
    **{f"KeyReadZone{zone}": f"zone {zone} read" for zone in range(3)},
    **{f"KeyWriteZone{zone}": f"zone {zone} write" for zone in range(3)},
}


def _raise_on_failure(result: int, function, arguments):  # type: ignore[no-untyped-def]
    if result != 0:
        name = function.__name__
        raise error_for(result, _OPERATIONS[name], login=name == "KeyVerifyManagementPassword")
    return result


# The one place where a result code becomes an exception: no caller sees a code.
for _name in _OPERATIONS:
    getattr(_native.library, _name).errcheck = _raise_on_failure
