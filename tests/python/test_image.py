"""decode_image against `mervane inspect --json`: on the image of every
example, and on images cut, damaged or altered the ways that each check of
the decoder reports."""

import errno
import os
import struct
import subprocess
import sys

import pytest

import mervane
from mervane.image import MAX_IMAGE_LENGTH, image_crc
from support import EXAMPLES, cli_inspect, compile_example

BASE = next(example for example in EXAMPLES if example.name == "base-two-dsp")


def assert_same_as_cli(cli, path, data):
    path.write_bytes(data)
    expected, status = cli_inspect(cli, path)
    decoded = mervane.decode_image(data, name=str(path))
    assert decoded == expected
    # Key order too: the structure prints as the tool prints it.
    assert list(decoded) == list(expected) and list(decoded["header"]) == list(expected["header"])
    assert status == (1 if any(problem["severity"] == "error" for problem in decoded["problems"]) else 0)
    return decoded


@pytest.mark.parametrize("example", EXAMPLES, ids=[example.name for example in EXAMPLES])
def test_every_example_decodes_as_the_tool_inspects_it(example, cli, tmp_path):
    result = compile_example(example)
    assert result.image is not None
    decoded = assert_same_as_cli(cli, tmp_path / "flowchart.db", result.image)
    # Warnings may come with an example (corvel-nodsp numbers buffers beyond the
    # counts of its header), errors never.
    assert decoded["crc"]["ok"] and decoded["ends_exactly"]
    assert [problem for problem in decoded["problems"] if problem["severity"] == "error"] == []
    assert sum(len(dsp["records"]) for dsp in decoded["dsps"]) == decoded["header"]["module_count"] > 0


@pytest.fixture(scope="module")
def base_image():
    return compile_example(BASE).image


def first_record(image, wanted):
    decoded = mervane.decode_image(image)
    return next(record for dsp in decoded["dsps"] for record in dsp["records"] if wanted(record))


def with_crc(image):
    """The image with its CRC stored again, so that only the other checks see
    the change."""
    image = bytearray(image)
    struct.pack_into("<I", image, 0, image_crc(bytes(image)))
    return bytes(image)


def changed(image, offset, fmt, value):
    image = bytearray(image)
    struct.pack_into(fmt, image, offset, value)
    return with_crc(image)


def input_class(record):
    return record["interface_type"] == 1 and record["physical_ports"]


def with_buffers(record):
    return record["output_buffers"] and record["dsp"] == 0


BAD_IMAGES = {
    # name: (image from the base example's image, a text among the problems)
    "empty": (lambda image: b"", "empty image: no header"),
    "cut in the CRC": (lambda image: image[:3], "header cut: the image ends at byte 3"),
    "cut in the header": (lambda image: image[:20], "header cut: the image ends at byte 20"),
    "cut in a record head": (lambda image: image[:37], "record 0 is cut: its head needs 12 bytes, 5 left"),
    "cut in a record": (lambda image: image[:52], "record 0 (module 1, type 1) is cut: it needs 36 bytes"),
    "last byte missing": (lambda image: image[:-1], "whole records"),
    "bad CRC": (lambda image: image[:50] + bytes([image[50] ^ 1]) + image[51:], "CRC mismatch"),
    "stored CRC changed": (lambda image: b"\0\0\0\0" + image[4:], "CRC mismatch: stored 0x00000000"),
    "trailing bytes": (lambda image: image + bytes(10), "10 trailing bytes after the 18 records"),
    "trailing bytes, CRC stored": (lambda image: with_crc(image + image[32:68]), "36 trailing bytes"),
    "module count too high": (lambda image: changed(image, 4, "<H", 19), "the header counts 19 modules"),
    "module count too low": (lambda image: changed(image, 4, "<H", 17), "trailing bytes after the 17 records"),
    "reserved byte": (lambda image: changed(image, 6, "<B", 5), "reserved byte is 5, not 0"),
    "version": (lambda image: changed(image, 7, "<B", 2), "version 2: the DSPs walk only version 1 images"),
    "interface type": (lambda image: changed(image, first_record(image, with_buffers)["offset"] + 11, "<B", 7),
                       "interface type 7 is none of 0, 1, 2"),
    "DSP without buffer count": (
        lambda image: changed(image, first_record(image, with_buffers)["offset"] + 10, "<B", 15),
        "DSP 15 has no buffer count in the header"),
    "buffer beyond the count": (
        lambda image: changed(image, first_record(image, with_buffers)["offset"] + 12 + 2 * first_record(
            image, with_buffers)["rx_num"], "<H", 999), "buffer 999, but the header counts 15 buffers on DSP 0"),
    "port kind": (
        lambda image: changed(image, (lambda r: r["offset"] + 12 + 2 * (r["rx_num"] + r["tx_num"]) + 2)(
            first_record(image, input_class)), "<H", 5), "interface kind 5 is none of TDM, LP0, LP1"),
}


@pytest.mark.parametrize("name", BAD_IMAGES)
def test_bad_images_are_reported_as_the_tool_reports_them(name, base_image, cli, tmp_path):
    make, text = BAD_IMAGES[name]
    image = make(base_image)
    assert image != base_image
    decoded = assert_same_as_cli(cli, tmp_path / "bad.db", image)
    assert any(text in problem["text"] for problem in decoded["problems"]), decoded["problems"]


def test_a_path_is_read_and_named(base_image, tmp_path):
    path = tmp_path / "flowchart.db"
    path.write_bytes(base_image)
    assert mervane.decode_image(path) == mervane.decode_image(base_image, name=str(path))
    assert mervane.decode_image(bytearray(base_image))["file"] is None
    with pytest.raises(TypeError):
        mervane.decode_image(12)


def test_only_a_regular_file_of_image_size_is_read(tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    huge = tmp_path / "huge.db"
    with open(huge, "wb") as file:
        file.truncate(MAX_IMAGE_LENGTH + 1)  # sparse: no room taken
    # Each in a child: a read that waits for a writer fails the test there.
    for path in (fifo, "/dev/zero", tmp_path, huge):
        script = ("import sys, mervane\n"
                  "try:\n    mervane.decode_image(sys.argv[1])\n"
                  "except OSError as error:\n    print(error.errno)\n")
        done = subprocess.run([sys.executable, "-c", script, str(path)], capture_output=True, text=True, timeout=20,
                              env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
        assert done.returncode == 0, done.stderr
        expected = errno.EFBIG if path == huge else errno.EINVAL
        assert done.stdout.strip() == str(expected), (path, done.stdout, done.stderr)


def mutations(image, seed):
    """A seeded series of altered images: bytes changed, most in the header
    and the record heads, where counts and kinds change the layout; the CRC
    stored again or not; some cut or lengthened."""
    import random
    chance = random.Random(seed)
    heads = list(range(32)) + [record["offset"] + byte for dsp in mervane.decode_image(image)["dsps"]
                               for record in dsp["records"] for byte in range(12)]
    for _ in range(120):
        altered = bytearray(image)
        for _ in range(chance.randint(1, 4)):
            offset = chance.choice(heads) if chance.random() < 0.7 else chance.randrange(len(altered))
            altered[offset] = chance.choice([0, 1, 2, 3, 7, 11, 12, 255, chance.randrange(256)])
        if chance.random() < 0.3:
            altered = altered[:chance.randrange(len(altered) + 1)]
        elif chance.random() < 0.2:
            altered += bytes(chance.randrange(1, 40))
        yield with_crc(altered) if len(altered) >= 4 and chance.random() < 0.7 else bytes(altered)


@pytest.mark.parametrize("example", EXAMPLES[:4], ids=[example.name for example in EXAMPLES[:4]])
def test_altered_images_decode_as_the_tool_inspects_them(example, cli, tmp_path):
    image = compile_example(example).image
    for number, altered in enumerate(mutations(image, seed=example.name)):
        path = tmp_path / f"altered-{number}.db"
        path.write_bytes(altered)
        expected, _ = cli_inspect(cli, path)
        assert mervane.decode_image(altered, name=str(path)) == expected, number
