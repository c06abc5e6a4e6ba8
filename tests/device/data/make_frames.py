#!/usr/bin/env python3
"""Writes the known-answer frames the frame tests load: whole request frames as
they go on the wire, built here straight from the documented byte layout, so
that a mistake shared by the host library and the emulated key cannot pass.

Run it from this directory; it rewrites frame_fixed_key.txt and frame_channel.txt.
"""

CHAIN_START = 0x5E
FIXED_FRAME_KEY = bytes([0x5A, 0xC3, 0x1E, 0x96])


def fill_bytes(seed):
    """Arbitrary bytes standing in for the fill of the unset frame bytes."""
    return bytes((seed + 37 * i) % 256 for i in range(48))


def request(fill, marker, command, parameter, address, data):
    """Byte 0 marker, 1 command, 2 parameter, 3-4 address (high byte first)
    when the command has one, 5-6 nonce (kept from the fill), 7-46 data, 47
    the NOT of the XOR of bytes 0-46. Unset bytes keep their fill."""
    frame = bytearray(fill)
    frame[0] = marker
    frame[1] = command
    frame[2] = parameter
    if address is not None:
        frame[3] = address >> 8
        frame[4] = address & 0xFF
    frame[7:7 + len(data)] = data
    checksum = 0
    for byte in frame[:47]:
        checksum ^= byte
    frame[47] = ~checksum & 0xFF
    return bytes(frame)


def scramble(frame, key):
    """Bytes 1-47 chained under the frame key; byte 0 stays plain."""
    wire = bytearray(frame)
    chained = CHAIN_START
    for j in range(1, 48):
        chained ^= key[(j - 1) % 4] ^ frame[j]
        wire[j] = chained
    return bytes(wire)


def write(path, key, fill, marker, command, parameter, address, data):
    frame = request(fill, marker, command, parameter, address, data)
    lines = [
        "# Written by make_frames.py from the frame layout; do not edit.",
        "key " + key.hex(),
        "fill " + fill.hex(),
        "marker %02x" % marker,
        "command %02x" % command,
        "parameter %02x" % parameter,
        "address " + ("none" if address is None else "%04x" % address),
        "data " + (data.hex() if data else "none"),
        "request " + frame.hex(),
        "wire " + scramble(frame, key).hex(),
    ]
    with open(path, "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


# The channel-key request (0xF0) under the fixed frame key.
write("frame_fixed_key.txt", FIXED_FRAME_KEY, fill_bytes(11), 0x80, 0xF0, 0, None, b"")
# A 5-byte write to storage zone 0 at offset 0x0123 under a channel key.
write("frame_channel.txt", bytes([0x3C, 0xA5, 0x0F, 0x69]), fill_bytes(200), 0x81, 0x67, 5,
      0x0123, b"LX730")
