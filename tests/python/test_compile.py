"""mervane.compile: the ways to hand it documents, bad input as messages,
the product check, and the two ways a call runs."""

import json
import os
import threading
import time

import pytest

import mervane
from support import EXAMPLES, ROOT, compile_example, product_of, run_cli

BASE = ROOT / "examples" / "base-two-dsp"
TOPOLOGY = BASE / "topology.json"
RESOURCE = BASE / "dsp_resource.json"


def levels_and_codes(result):
    return [(message.level, message.code) for message in result.messages]


@pytest.fixture(scope="module")
def reference():
    """The base example compiled from its two paths."""
    result = mervane.compile(str(TOPOLOGY), str(RESOURCE), 14)
    assert result.ok and result.document and result.image and result.log
    return result


class PathLikeOnly:
    """An os.PathLike that is no str or pathlib path."""

    def __init__(self, path):
        self.path = str(path)

    def __fspath__(self):
        return self.path


INPUTS = {
    "str paths": lambda: dict(topology=str(TOPOLOGY), resource=str(RESOURCE)),
    "pathlib paths": lambda: dict(topology=TOPOLOGY, resource=RESOURCE),
    "PathLike": lambda: dict(topology=PathLikeOnly(TOPOLOGY), resource=PathLikeOnly(RESOURCE)),
    "bytes paths": lambda: dict(topology=os.fsencode(TOPOLOGY), resource=os.fsencode(RESOURCE)),
    "relative paths": lambda: dict(topology=os.path.relpath(TOPOLOGY), resource=os.path.relpath(RESOURCE)),
    "dicts": lambda: dict(topology=json.loads(TOPOLOGY.read_text()), resource=json.loads(RESOURCE.read_text())),
    "str texts": lambda: dict(topology_text=TOPOLOGY.read_text(), resource_text=RESOURCE.read_text()),
    "bytes texts": lambda: dict(topology_text=TOPOLOGY.read_bytes(), resource_text=RESOURCE.read_bytes()),
    "dict and text": lambda: dict(topology=json.loads(TOPOLOGY.read_text()), resource_text=RESOURCE.read_text()),
}


@pytest.mark.parametrize("name", INPUTS)
def test_every_way_of_giving_the_documents_compiles_the_same(name, reference):
    result = mervane.compile(product=14, **INPUTS[name]())
    assert result == reference


def test_the_result_matches_the_command_line_tool(cli, tmp_path):
    example = EXAMPLES[0]
    product, subtype = product_of(example)
    output = tmp_path / "out.json"
    finished = run_cli(cli, "compile", example / "topology.json", "--product", product, "--subtype", subtype,
                       "--resource", example / "dsp_resource.json", "--dir", tmp_path, "-o", output, "--json")
    cli_messages = [json.loads(line) for line in finished.stdout.decode().splitlines()
                    if not line.startswith('{"summary"')]
    result = compile_example(example)
    assert [{"level": ("warning", "error", "info")[m.level], "code": m.code, "text": m.text}
            for m in result.messages] == cli_messages
    assert result.document == json.loads(output.read_text())
    assert result.image == (tmp_path / "flowchart.db").read_bytes()
    assert result.log == (tmp_path / "dsplog.txt").read_text()


BAD_INPUTS = [
    # (case, arguments, return value, a message (level, code, text) among those of the call)
    ("topology missing", dict(topology="no-such-topology.json", resource=RESOURCE), 0,
     (1, 5, f"open file {os.path.abspath('no-such-topology.json')} fail.\n")),
    ("topology empty", dict(topology_text="", resource=RESOURCE), 0, (1, 6, "read file topology.json empty.\n")),
    ("topology not JSON", dict(topology_text="{\"contents\": [", resource=RESOURCE), 0,
     (1, 7, "parse file topology.json fail.\n")),
    ("topology without contents", dict(topology={"modules": []}, resource=RESOURCE), 0,
     (1, 7, "parse file topology.json fail.\n")),
    ("topology bytes not UTF-8", dict(topology_text=b"\xff\xfe{", resource=RESOURCE), 0,
     (1, 7, "parse file topology.json fail.\n")),
    ("resource missing", dict(topology=TOPOLOGY, resource="no-such-resource.json"), -1,
     (1, 10, "dsp resource file unfound.")),
    ("resource not JSON", dict(topology=TOPOLOGY, resource_text="not json"), 0,
     (1, 7, "parse file dsp_resource.json fail.\n")),
]


@pytest.mark.parametrize("case, arguments, returned, message", BAD_INPUTS, ids=[case[0] for case in BAD_INPUTS])
def test_bad_input_gives_messages_not_exceptions(case, arguments, returned, message):
    result = mervane.compile(product=14, **arguments)
    assert result.returned == returned
    assert mervane.Message(*message) in result.messages
    assert not result.ok
    # The log holds every text of the call, after two lines of its own.
    assert result.log.endswith("".join(message.text for message in result.messages))


def test_nothing_written_is_none():
    result = mervane.compile(TOPOLOGY, "no-such-resource.json", 14)
    assert (result.document, result.image) == (None, None)
    assert result.log is not None
    result = mervane.compile(topology_text="[", resource=RESOURCE, product=14)
    assert result.document is None and result.image is None


def test_a_module_id_that_is_not_utf8_comes_back_replaced(tmp_path):
    text = TOPOLOGY.read_bytes().replace(b'"line_in"', b'"line_\xff"', 1)
    assert text != TOPOLOGY.read_bytes()
    resource = json.loads(RESOURCE.read_text())
    resource["modules"] = [entry for entry in resource["modules"] if entry["module_type"] != 4]
    result = mervane.compile(topology_text=text, resource=resource, product=14)
    assert any("line_\ufffd" in message.text for message in result.messages)


@pytest.mark.parametrize("in_process", [False, True], ids=["child", "in-process"])
@pytest.mark.parametrize("product, subtype", [(99, 0), (0, 0), (-1, 0), (2 ** 32 + 14, 0), (-(2 ** 31) - 1, 0)])
def test_unsupported_product_raises(product, subtype, in_process, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(mervane.UnsupportedProductError, match=f"product type {product} "):
        mervane.compile(TOPOLOGY, RESOURCE, product, subtype, in_process=in_process)
    assert os.listdir(tmp_path) == []


def covered_subtypes(rows):
    """Each row of `mervane products --json` with the subtypes it covers: those
    it lists, or for the type's only or else row ("any", "other") the lowest
    subtype from 0 on that no other row of the type lists."""
    listed = {}
    for row in rows:
        if row["subtype"] not in ("any", "other"):
            listed.setdefault(row["type"], set()).update(int(text) for text in row["subtype"].split(","))
    for row in rows:
        if row["subtype"] in ("any", "other"):
            taken = listed.get(row["type"], set())
            yield row, [next(subtype for subtype in range(len(taken) + 1) if subtype not in taken)]
        else:
            yield row, [int(text) for text in row["subtype"].split(",")]


def test_every_row_of_the_table_runs_its_dsps(cli):
    finished = run_cli(cli, "products", "--json")
    assert finished.returncode == 0
    rows = [json.loads(line) for line in finished.stdout.decode().splitlines()]
    assert any(row["type"] == 14 for row in rows)
    for row, subtypes in covered_subtypes(rows):
        for subtype in subtypes:
            result = mervane.compile(TOPOLOGY, RESOURCE, row["type"], subtype, in_process=True)
            assert result.returned == 0
            assert result.log.startswith(f"product type {row['type']} subtype {subtype}.")
            walked = [message for message in result.messages if " modules num " in message.text]
            assert len(walked) == row["dspNum"], (row, subtype)


@pytest.mark.parametrize("arguments, problem", [
    (dict(topology=TOPOLOGY, resource=RESOURCE), "needs a product"),
    (dict(topology=TOPOLOGY, resource=RESOURCE, product="14"), "product must be an int"),
    (dict(topology=TOPOLOGY, resource=RESOURCE, product=True), "product must be an int"),
    (dict(topology=TOPOLOGY, resource=RESOURCE, product=14, subtype=0.0), "subtype must be an int"),
    (dict(topology=TOPOLOGY, topology_text="{}", resource=RESOURCE, product=14), "not both"),
    (dict(resource=RESOURCE, product=14), "no topology"),
    (dict(topology=TOPOLOGY, product=14), "no resource"),
    (dict(topology=[1], resource=RESOURCE, product=14), "topology must be a path"),
    (dict(topology={"a": {1, 2}}, resource=RESOURCE, product=14), "cannot be written as JSON"),
    (dict(topology={"a": float("nan")}, resource=RESOURCE, product=14), "cannot be written as JSON"),
    (dict(topology=TOPOLOGY, resource={"a": [float("inf")]}, product=14), "cannot be written as JSON"),
    (dict(topology_text=1, resource=RESOURCE, product=14), "topology_text must be str or bytes"),
])
def test_arguments_of_the_wrong_kind_raise_type_error(arguments, problem):
    with pytest.raises(TypeError, match=problem):
        mervane.compile(**arguments)


def test_subtype_beyond_a_c_int_raises():
    with pytest.raises(ValueError, match="subtype 4294967296"):
        mervane.compile(TOPOLOGY, RESOURCE, 14, 2 ** 32)


def test_a_child_call_never_moves_the_callers_working_folder(tmp_path, monkeypatch, reference):
    monkeypatch.chdir(tmp_path)

    def refuse(*_):
        raise AssertionError("the working folder of the calling process was changed")

    monkeypatch.setattr(os, "chdir", refuse)
    monkeypatch.setattr(os, "fchdir", refuse)
    assert mervane.compile(TOPOLOGY, RESOURCE, 14) == reference
    assert os.getcwd() == str(tmp_path) and os.listdir(tmp_path) == []


def test_an_in_process_call_moves_the_whole_process_for_its_time(tmp_path, monkeypatch, reference):
    from mervane import _runner
    monkeypatch.chdir(tmp_path)
    real_call = _runner.call
    seen_by_another_thread = []

    def call_seen_from_another_thread(*arguments):
        watcher = threading.Thread(target=lambda: seen_by_another_thread.append(os.getcwd()))
        watcher.start()
        watcher.join()
        return real_call(*arguments)

    monkeypatch.setattr(_runner, "call", call_seen_from_another_thread)
    assert mervane.compile(TOPOLOGY, RESOURCE, 14, in_process=True) == reference
    assert seen_by_another_thread and seen_by_another_thread[0] != str(tmp_path)
    assert os.getcwd() == str(tmp_path) and os.listdir(tmp_path) == []


def test_relative_paths_of_other_threads_wait_for_an_in_process_call(monkeypatch, reference):
    from mervane import _runner
    monkeypatch.chdir(ROOT)
    real_call = _runner.call
    started = threading.Event()
    results = []
    relative = [str(path.relative_to(ROOT)) for path in (TOPOLOGY, RESOURCE)]

    def compile_relative():
        started.set()
        results.append(mervane.compile(*relative, 14))

    other = threading.Thread(target=compile_relative)

    def call_while_another_thread_compiles(*arguments):
        other.start()
        started.wait()
        time.sleep(0.2)  # room for the other thread to reach its paths
        return real_call(*arguments)

    monkeypatch.setattr(_runner, "call", call_while_another_thread_compiles)
    assert mervane.compile(TOPOLOGY, RESOURCE, 14, in_process=True) == reference
    other.join()
    assert results == [reference]


def test_in_process_call_returns_to_a_working_folder_renamed_meanwhile(tmp_path, monkeypatch):
    from mervane import _runner
    before = tmp_path / "before"
    before.mkdir()
    monkeypatch.chdir(before)
    real_call = _runner.call

    def rename_then_call(*arguments):
        before.rename(tmp_path / "after")
        return real_call(*arguments)

    monkeypatch.setattr(_runner, "call", rename_then_call)
    result = mervane.compile(TOPOLOGY, RESOURCE, 14, in_process=True)
    assert result.ok
    assert os.getcwd() == str(tmp_path / "after") and os.listdir(".") == []


@pytest.mark.parametrize("in_process", [False, True], ids=["child", "in-process"])
def test_calls_from_several_threads_at_once_get_their_own_results(in_process):
    alone = {example.name: compile_example(example) for example in EXAMPLES}
    together = {}
    errors = []

    def compile_all(offset):
        try:
            for example in EXAMPLES[offset:] + EXAMPLES[:offset]:
                together[(offset, example.name)] = compile_example(example, in_process=in_process)
        except Exception as error:  # noqa: BLE001  (reported below)
            errors.append(error)

    threads = [threading.Thread(target=compile_all, args=(offset,)) for offset in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    assert len(together) == 4 * len(EXAMPLES)
    for (_, name), result in together.items():
        assert result == alone[name], name


def test_the_child_uses_the_library_of_the_parent(library, monkeypatch, reference):
    # The child is told which library to load and does not search again.
    monkeypatch.setenv("MERVANE_LIBRARY", "/no/such/libmervane.so")
    assert mervane.compile(TOPOLOGY, RESOURCE, 14, library=library) == reference


def test_a_child_that_dies_is_an_error_of_its_own(monkeypatch, tmp_path):
    from mervane import _compile
    script = tmp_path / "dies.py"
    script.write_text("import os\nos.abort()\n")
    monkeypatch.setattr(_compile, "RUNNER_SCRIPT", str(script))
    with pytest.raises(mervane.CallProcessError, match="killed by signal"):
        mervane.compile(TOPOLOGY, RESOURCE, 14)


def test_the_package_version_is_the_project_version():
    cmake = (ROOT / "CMakeLists.txt").read_text()
    assert f"project(mervane VERSION {mervane.__version__} " in cmake
