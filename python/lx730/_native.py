"""ctypes declarations of liblx730.so.0 (lx730.h), and nothing else."""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys

ENGLISH = 0
CHINESE = 1

MAX_KEYS = 8
ZONE_SIZES = (1024, 512, 512)
TDES_KEY_SIZE = 24
IV_SIZE = 8
ID_CODE_SIZE = 32
TEXT_FIELD_SIZE = 32
SERIAL_TEXT_SIZE = 33
PRODUCTION_BYTES_SIZE = 8


def _library_name() -> str:
    # LX730_LIBRARY: a library of one's own, such as a build tree's.
    configured = os.environ.get("LX730_LIBRARY")
    if configured:
        return configured
    return "liblx730.dll" if sys.platform == "win32" else "liblx730.so.0"


library = ctypes.CDLL(_library_name())

_int32 = ctypes.c_int32
_handle = ctypes.c_int32
_bytes = ctypes.c_char_p
_buffer = ctypes.POINTER(ctypes.c_uint8)
_uint32_out = ctypes.POINTER(ctypes.c_uint32)

_SIGNATURES: dict[str, tuple[type | None, list[type]]] = {
    "KeyGetLibraryVersion": (ctypes.c_char_p, []),
    "KeyResultMessage": (ctypes.c_char_p, [_int32, _int32]),
    "KeySetDiagnosticsCallback": (None, [ctypes.c_void_p, ctypes.c_void_p]),
    "KeyFind": (_int32, [ctypes.POINTER(_handle), ctypes.POINTER(_int32)]),
    "KeyCountAttached": (_int32, [ctypes.POINTER(_int32)]),
    "KeyGetInfo": (_int32, [_handle, _uint32_out, _uint32_out, _uint32_out, _uint32_out, _buffer]),
    "KeyVerifyManagementPassword": (_int32, [_handle, _bytes]),
    "KeySetManagementPassword": (_int32, [_handle, _bytes]),
    "KeySetLoginPassword": (_int32, [_handle, _bytes, _bytes, ctypes.c_char_p]),
    "KeySetIdentificationCode": (_int32, [_handle, _bytes]),
    "KeyGetIdentificationCode": (_int32, [_handle, ctypes.c_char_p]),
    "KeyGetSerialNumber": (_int32, [_handle, ctypes.c_char_p]),
    "KeySet3DesKey": (_int32, [_handle, _buffer]),
    "Key3DesEncrypt": (_int32, [_handle, _buffer, _buffer, _int32]),
    "Key3DesDecrypt": (_int32, [_handle, _buffer, _buffer, _int32]),
    "KeyLogout": (_int32, [_handle]),
    "KeyComputeDigest": (_int32, [_handle, _buffer, _int32, _buffer]),
}
for _zone in range(len(ZONE_SIZES)):
    _SIGNATURES[f"KeyReadZone{_zone}"] = (_int32, [_handle, _int32, _int32, _buffer])
    _SIGNATURES[f"KeyWriteZone{_zone}"] = (_int32, [_handle, _int32, _int32, _buffer])

for _name, (_restype, _argtypes) in _SIGNATURES.items():
    _function = getattr(library, _name)
    _function.restype = _restype
    _function.argtypes = _argtypes

DiagnosticsCallback = ctypes.CFUNCTYPE(None, ctypes.c_char_p, ctypes.c_void_p)


def result_message(code: int, language: int) -> str:
    """The library's message of a result code."""
    return library.KeyResultMessage(code, language).decode("utf-8")


def byte_buffer(size: int, contents: bytes = b"") -> ctypes.Array:
    """A writable buffer of size bytes starting with contents."""
    buffer = (ctypes.c_uint8 * size)()
    ctypes.memmove(buffer, contents, len(contents))
    return buffer
