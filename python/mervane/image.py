"""decode_image: flowchart.db decoded into the structure that
``mervane inspect --json`` prints, with the same checks and problem texts.

The image is little-endian without padding: a 32-byte header (CRC-32 of the
image with its own field taken as zero, 16-bit module count, reserved byte,
version byte, twelve 16-bit buffer counts) and one record per module: a
12-byte head (32-bit number, 16-bit type and tag, then one byte each for the
input count R, the output count T, the DSP and the interface type), R and T
16-bit buffer numbers, then a (16-bit phy_id, 16-bit int_type) pair per
output of an input-class module or per input of an output-class module.
"""

import os
import struct
import zlib
from typing import Any, Dict, Optional, Union

from ._files import read_regular_file

HEADER_SIZE = 32
RECORD_HEAD_SIZE = 12
MODULE_COUNT_OFFSET = 4
RESERVED_OFFSET = 6
VERSION_OFFSET = 7
BUFFER_COUNT_OFFSET = 8
HEADER_BUFFER_COUNTS = 12
IMAGE_VERSION = 1
CRC_WIDTH = 4
BUFFER_NUMBER_WIDTH = 2
PHY_PORT_WIDTH = 4
INPUT_CLASS = 1
OUTPUT_CLASS = 2
HIGHEST_INTERFACE_TYPE = 2
PHY_KIND_NAMES = ("TDM", "LP0", "LP1")
# The longest image the format holds: 65 535 records of 255 inputs and 255
# outputs with a physical port pair each.
MAX_RECORDS = 0xFFFF
MAX_PORT_COUNT = 0xFF
MAX_IMAGE_LENGTH = HEADER_SIZE + MAX_RECORDS * (RECORD_HEAD_SIZE + BUFFER_NUMBER_WIDTH * 2 * MAX_PORT_COUNT
                                               + PHY_PORT_WIDTH * MAX_PORT_COUNT)


def _le16(image, offset):
    return struct.unpack_from("<H", image, offset)[0]


def _le32(image, offset):
    return struct.unpack_from("<I", image, offset)[0]


def image_crc(image):
    """CRC-32 of the image with its CRC field taken as zero."""
    return zlib.crc32(bytes(CRC_WIDTH) + image[CRC_WIDTH:]) & 0xFFFFFFFF


def phy_port_count(rx_num, tx_num, interface_type):
    if interface_type == INPUT_CLASS:
        return tx_num
    if interface_type == OUTPUT_CLASS:
        return rx_num
    return 0


def record_length(rx_num, tx_num, interface_type):
    return (RECORD_HEAD_SIZE + BUFFER_NUMBER_WIDTH * (rx_num + tx_num)
            + PHY_PORT_WIDTH * phy_port_count(rx_num, tx_num, interface_type))


def _kind_name(int_type):
    return PHY_KIND_NAMES[int_type] if int_type < len(PHY_KIND_NAMES) else f"kind {int_type}"


class _Decoder:
    def __init__(self, image):
        self.image = image
        self.length = len(image)
        self.header_bytes = min(self.length, HEADER_SIZE)
        self.records = []
        self.problems = []
        self.ends_exactly = False
        self.crc = None
        self.module_count = 0

    def problem(self, severity, offset, record, text):
        self.problems.append({"severity": severity, "offset": offset, "record": record, "text": text})

    def header_has(self, offset, width):
        return offset + width <= self.header_bytes

    def header(self):
        padded = self.image[:HEADER_SIZE].ljust(HEADER_SIZE, b"\0")
        header = {"bytes": self.header_bytes}
        if self.header_has(MODULE_COUNT_OFFSET, 2):
            header["module_count"] = _le16(padded, MODULE_COUNT_OFFSET)
        if self.header_has(RESERVED_OFFSET, 1):
            header["reserved"] = padded[RESERVED_OFFSET]
        if self.header_has(VERSION_OFFSET, 1):
            header["version"] = padded[VERSION_OFFSET]
        header["buffer_counts"] = [
            _le16(padded, BUFFER_COUNT_OFFSET + BUFFER_NUMBER_WIDTH * dsp)
            for dsp in range(HEADER_BUFFER_COUNTS)
            if self.header_has(BUFFER_COUNT_OFFSET + BUFFER_NUMBER_WIDTH * dsp, BUFFER_NUMBER_WIDTH)]
        # Fields the image does not hold read as zero, as in a short header.
        self.module_count = _le16(padded, MODULE_COUNT_OFFSET)
        self.buffer_counts = [_le16(padded, BUFFER_COUNT_OFFSET + BUFFER_NUMBER_WIDTH * dsp)
                              for dsp in range(HEADER_BUFFER_COUNTS)]
        if self.length == 0:
            self.problem("error", 0, None, "empty image: no header")
        elif self.length < HEADER_SIZE:
            self.problem("error", self.length, None,
                         f"header cut: the image ends at byte {self.length}, the header needs {HEADER_SIZE}")
        if self.header_has(RESERVED_OFFSET, 1) and padded[RESERVED_OFFSET] != 0:
            self.problem("warning", RESERVED_OFFSET, None, f"reserved byte is {padded[RESERVED_OFFSET]}, not 0")
        version = padded[VERSION_OFFSET]
        if self.header_has(VERSION_OFFSET, 1) and version != IMAGE_VERSION:
            self.problem("warning", VERSION_OFFSET, None,
                         f"version {version}: the DSPs walk only version 1 images; the records are read as version 1")
        return header

    def check_crc(self):
        if self.length < CRC_WIDTH:
            return
        stored = _le32(self.image, 0)
        computed = image_crc(self.image)
        self.crc = {"stored": stored, "computed": computed, "ok": stored == computed}
        if stored != computed:
            self.problem("error", 0, None,
                         f"CRC mismatch: stored 0x{stored:08x}, computed 0x{computed:08x} over the {self.length} bytes")

    # The header's count bounds the decoding: the bytes after the counted
    # records are reported as one stretch, never decoded.
    def read_records(self):
        offset = HEADER_SIZE
        while len(self.records) < self.module_count:
            if offset == self.length:
                self.ends_exactly = True
                return
            index = len(self.records)
            left = self.length - offset
            if left < RECORD_HEAD_SIZE:
                self.problem("error", offset, index,
                             f"record {index} is cut: its head needs {RECORD_HEAD_SIZE} bytes, {left} left")
                return
            rx_num, tx_num, dsp, interface_type = self.image[offset + 8:offset + 12]
            length = record_length(rx_num, tx_num, interface_type)
            if left < length:
                module, module_type = _le32(self.image, offset), _le16(self.image, offset + 4)
                self.problem("error", offset, index,
                             f"record {index} (module {module}, type {module_type})"
                             f" is cut: it needs {length} bytes (12 head, {rx_num} input and {tx_num} output buffer"
                             f" numbers, {phy_port_count(rx_num, tx_num, interface_type)} physical ports), {left} left")
                return
            record = self.decode_record(index, offset, length)
            self.check_record(record)
            self.records.append(record)
            offset += length
        if offset == self.length:
            self.ends_exactly = True
            return
        self.problem("error", offset, None,
                     f"{self.length - offset} trailing bytes after the {self.module_count} records that the header"
                     f" counts (offset {offset} to the end); the DSPs walk them as further records")

    def decode_record(self, index, offset, length):
        image = self.image
        rx_num, tx_num, dsp, interface_type = image[offset + 8:offset + 12]
        cursor = offset + RECORD_HEAD_SIZE
        inputs = [_le16(image, cursor + BUFFER_NUMBER_WIDTH * port) for port in range(rx_num)]
        cursor += BUFFER_NUMBER_WIDTH * rx_num
        outputs = [_le16(image, cursor + BUFFER_NUMBER_WIDTH * port) for port in range(tx_num)]
        cursor += BUFFER_NUMBER_WIDTH * tx_num
        side = "output" if interface_type == INPUT_CLASS else "input"
        ports = []
        for port in range(phy_port_count(rx_num, tx_num, interface_type)):
            phy_id = _le16(image, cursor + PHY_PORT_WIDTH * port)
            int_type = _le16(image, cursor + PHY_PORT_WIDTH * port + 2)
            ports.append({"port": port, "side": side, "phy_id": phy_id, "int_type": int_type,
                          "kind": _kind_name(int_type)})
        return {"index": index, "offset": offset, "length": length, "module_number": _le32(image, offset),
                "type": _le16(image, offset + 4), "tag": _le16(image, offset + 6), "rx_num": rx_num,
                "tx_num": tx_num, "dsp": dsp, "interface_type": interface_type, "input_buffers": inputs,
                "output_buffers": outputs, "physical_ports": ports}

    def check_record(self, record):
        index, offset, dsp = record["index"], record["offset"], record["dsp"]
        name = f"record {index} (module {record['module_number']})"
        if record["interface_type"] > HIGHEST_INTERFACE_TYPE:
            self.problem("warning", offset + 11, index,
                         f"{name}: interface type {record['interface_type']} is none of 0, 1, 2;"
                         " the record carries no physical ports")
        in_header = dsp < HEADER_BUFFER_COUNTS
        if not in_header:
            self.problem("warning", offset + 10, index, f"{name}: DSP {dsp} has no buffer count in the header")
        inputs = offset + RECORD_HEAD_SIZE
        outputs = inputs + BUFFER_NUMBER_WIDTH * record["rx_num"]
        phy_ports = outputs + BUFFER_NUMBER_WIDTH * record["tx_num"]
        if in_header:
            count = self.buffer_counts[dsp]
            for side, buffers, start in (("input", record["input_buffers"], inputs),
                                         ("output", record["output_buffers"], outputs)):
                for port, buffer in enumerate(buffers):
                    if buffer > count:
                        self.problem("warning", start + BUFFER_NUMBER_WIDTH * port, index,
                                     f"{name} {side} {port}: buffer {buffer}, but the header counts {count}"
                                     f" buffers on DSP {dsp}")
        input_class = record["interface_type"] == INPUT_CLASS
        buffers = record["output_buffers"] if input_class else record["input_buffers"]
        for port in record["physical_ports"]:
            number = port["port"]
            if port["int_type"] < len(PHY_KIND_NAMES) or buffers[number] == 0:
                continue
            self.problem("error", phy_ports + PHY_PORT_WIDTH * number + 2, index,
                         f"{name} physical port of {port['side']} {number}: interface kind {port['int_type']}"
                         " is none of TDM, LP0, LP1")

    def check_record_count(self):
        if self.module_count != len(self.records):
            self.problem("error", MODULE_COUNT_OFFSET, None,
                         f"the header counts {self.module_count} modules, the image holds"
                         f" {len(self.records)} whole records")

    def run(self, name):
        header = self.header()
        self.check_crc()
        if self.header_bytes == HEADER_SIZE:
            self.read_records()
            self.check_record_count()
        by_dsp = {}
        for record in self.records:
            by_dsp.setdefault(record["dsp"], []).append(record)
        return {
            "file": name,
            "length": self.length,
            "crc": self.crc,
            "header": header,
            "dsps": [{"dsp": dsp, "records": by_dsp[dsp]} for dsp in sorted(by_dsp)],
            "ends_exactly": self.ends_exactly,
            "problems": self.problems,
        }


def decode_image(data: Union[bytes, bytearray, memoryview, str, "os.PathLike[str]"],
                 name: Optional[str] = None) -> Dict[str, Any]:
    """Decodes a flowchart image into the structure of ``mervane inspect
    --json``: a dict with ``file``, ``length``, ``crc`` (None when the image
    is shorter than its CRC field), ``header``, ``dsps`` (the records per
    DSP, in image order), ``ends_exactly`` and ``problems`` (each with
    ``severity``, ``offset``, ``record`` and ``text``).

    ``data`` is the image (bytes-like) or a path to read it from, read as
    the library reads its files: a path that names no regular file (a FIFO,
    a device, a folder) or a file longer than any image raises OSError, and
    no read waits. ``file`` holds ``name``, or the path as given when
    ``data`` is one. Never raises for what the image holds; an image with an "error" problem is one that
    `mervane inspect` exits 1 for.

    >>> [problem["text"][:12] for problem in decode_image(bytes(32))["problems"]]
    ['version 0: t', 'CRC mismatch']
    """
    if isinstance(data, (str, os.PathLike)):
        if name is None:
            name = os.fspath(data)
        data = read_regular_file(data, MAX_IMAGE_LENGTH)
    elif isinstance(data, (bytes, bytearray, memoryview)):
        data = bytes(data)
    else:
        raise TypeError(f"decode_image takes bytes or a path, not {type(data).__name__}")
    return _Decoder(data).run(name)
