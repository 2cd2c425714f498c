"""mervane.compile: the ways to hand it documents, what the result holds
against the command-line tool, bad input as messages, unreadable input and
unknown products as exceptions before anything runs, and nothing of the
call left behind."""

import json
import os
import tempfile
import warnings

import pytest

import mervane
from support import EXAMPLES, RESOURCE, TOPOLOGY, cli_compile, cli_json, compile_example, \
    covered_subtypes, generate_topology, product_of, product_rows


@pytest.fixture
def private_temp(tmp_path, monkeypatch):
    """A temporary folder of the test's own for the package's and the
    library's private files, empty again after every call."""
    folder = tmp_path / "temp"
    folder.mkdir()
    monkeypatch.setenv("TMPDIR", str(folder))
    monkeypatch.setattr(tempfile, "tempdir", str(folder))
    return folder


@pytest.fixture(scope="module")
def reference():
    """The base example compiled from its two paths."""
    result = mervane.compile(str(TOPOLOGY), str(RESOURCE), 14)
    assert result.ok and result.document and result.image and result.log and result.summary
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
    "dicts": lambda: dict(topology=json.loads(TOPOLOGY.read_text()), resource=json.loads(RESOURCE.read_text())),
    "str texts": lambda: dict(topology_text=TOPOLOGY.read_text(), resource_text=RESOURCE.read_text()),
    "bytes texts": lambda: dict(topology_text=TOPOLOGY.read_bytes(), resource_text=RESOURCE.read_bytes()),
    "dict and text": lambda: dict(topology=json.loads(TOPOLOGY.read_text()), resource_text=RESOURCE.read_text()),
}


@pytest.mark.parametrize("name", INPUTS)
def test_every_way_of_giving_the_documents_compiles_the_same(name, reference, private_temp):
    result = mervane.compile(product=14, **INPUTS[name]())
    assert result == reference
    assert os.listdir(private_temp) == []


def test_paths_resolve_as_the_system_resolves_them(reference, tmp_path, monkeypatch):
    monkeypatch.chdir(TOPOLOGY.parent)
    assert mervane.compile("topology.json", "dsp_resource.json", 14) == reference
    # ".." after a link leads out of the link's target, not back to where
    # the link is, and a folder that is not there is not skipped.
    (tmp_path / "link").symlink_to(TOPOLOGY.parent)
    monkeypatch.chdir(tmp_path)
    through_link = f"link/../{TOPOLOGY.parent.name}/topology.json"
    assert mervane.compile(through_link, RESOURCE, 14) == reference
    with pytest.raises(FileNotFoundError):
        mervane.compile("no-such-folder/../link/topology.json", RESOURCE, 14)


@pytest.mark.parametrize("example", EXAMPLES, ids=[example.name for example in EXAMPLES])
def test_the_result_is_what_the_command_line_tool_gives(example, cli, tmp_path):
    product, subtype = product_of(example)
    topology, resource = example / "topology.json", example / "dsp_resource.json"
    messages, summary, output = cli_compile(cli, tmp_path, topology, resource, product, subtype)
    result = mervane.compile(topology, resource, product, subtype)
    assert [{"level": ("warning", "error", "info")[m.level], "code": m.code, "text": m.text}
            for m in result.messages] == messages
    assert result.document == json.loads(output.read_text())
    assert result.image == (tmp_path / "flowchart.db").read_bytes()
    assert result.log == (tmp_path / "dsplog.txt").read_text()
    assert summary is not None and result.summary.to_dict() == summary


def test_the_summary_and_the_findings_are_the_tools_on_every_product_row(cli, tmp_path):
    for row, subtypes in covered_subtypes(product_rows(cli)):
        for subtype in subtypes:
            folder = tmp_path / f"{row['type']}-{subtype}"
            folder.mkdir()
            _, summary, _ = cli_compile(cli, folder, TOPOLOGY, RESOURCE, row["type"], subtype)
            result = mervane.compile(TOPOLOGY, RESOURCE, row["type"], subtype)
            assert result.returned == 0 and result.log.startswith(f"product type {row['type']} subtype {subtype}.")
            assert result.summary.dsp_count == row["dspNum"], (row, subtype)
            assert result.summary.to_dict() == summary, (row, subtype)
            expected, _ = cli_json(cli, "validate", TOPOLOGY, "--resource", RESOURCE, "--product", row["type"],
                                   "--subtype", subtype)
            findings = mervane.validate(TOPOLOGY, RESOURCE, row["type"], subtype)
            assert [finding.to_dict() for finding in findings] == expected["findings"], (row, subtype)


def test_the_objects_beside_the_summary(reference):
    summary = reference.summary
    header = mervane.decode_image(reference.image)
    assert summary.image == mervane.ImageHeader(len(reference.image), header["crc"]["stored"], True,
                                                header["header"]["module_count"], header["header"]["version"],
                                                header["header"]["buffer_counts"])
    assert [dsp.buffers for dsp in summary.dsps] == header["header"]["buffer_counts"][:2]
    assert summary.loops_cut == [] and summary.left_out == []


def test_loops_cut_and_modules_left_out_as_objects(cli, tmp_path):
    document = json.loads(TOPOLOGY.read_text())
    modules = document["contents"]["list_topo"][0]["list_module"]
    # A module that no start module reaches: left out.
    lonely = json.loads(json.dumps(next(module for module in modules if module["type"] == 30)))
    lonely["id"] = "lonely_peq"
    for port in lonely["list_port_tx"]:
        port["list_next_port"] = []
    modules.append(lonely)
    result = mervane.compile(document, RESOURCE, 14)
    assert result.summary.left_out == ["lonely_peq"]
    assert any(warning.kind == "left_out" and warning.modules == ["lonely_peq"]
               for warning in result.summary.warnings)


def test_loops_cut_as_objects_beside_the_tools_warnings(tmp_path):
    topology, resource = tmp_path / "loops.json", tmp_path / "resource.json"
    generate_topology(topology, resource, "--seed", "3", "--modules", "60", "--loops", "3")
    summary = mervane.compile(topology, resource, 14).summary
    warned = [warning for warning in summary.warnings if warning.kind == "loop_cut"]
    assert len(summary.loops_cut) == len(warned) >= 2
    for cut, warning in zip(summary.loops_cut, warned):
        assert warning.modules == [cut.module, cut.source]
        # The loop runs from the module of the input round to its feeder.
        assert cut.path[0] == cut.module and cut.source in cut.path, cut
        assert warning.text.startswith(f"loop cut at input {cut.module}#{cut.input}, fed by {cut.source} output "
                                       f"{cut.source_output}")


def messages_named(result, name):
    return [message for message in result.messages if message.file == name]


BAD_INPUTS = [
    # (case, arguments, return value, the (level, code) of a message about
    # the file, the caller's name of the file)
    ("topology empty", dict(topology_text="", resource=RESOURCE), 0, (1, 6), "<topology>"),
    ("topology not JSON", dict(topology_text="{\"contents\": [", resource=RESOURCE), 0, (1, 7), "<topology>"),
    ("topology without contents", dict(topology={"modules": []}, resource=RESOURCE), 0, (1, 7), "<topology>"),
    ("topology bytes not UTF-8", dict(topology_text=b"\xff\xfe{", resource=RESOURCE), 0, (1, 7), "<topology>"),
    ("resource not JSON", dict(topology=TOPOLOGY, resource_text="not json"), 0, (1, 7), "<resource>"),
]


@pytest.mark.parametrize("case, arguments, returned, level_code, name", BAD_INPUTS,
                         ids=[case[0] for case in BAD_INPUTS])
def test_bad_input_gives_messages_naming_the_callers_file(case, arguments, returned, level_code, name,
                                                          private_temp):
    result = mervane.compile(product=14, **arguments)
    assert result.returned == returned and not result.ok
    named = messages_named(result, name)
    assert [(message.level, message.code) for message in named][:1] == [level_code]
    # The library's own text, byte for byte: it names the private file.
    private = next(path for path, caller in result.paths.items() if caller == name)
    assert private in named[0].text
    assert result.log.endswith("".join(message.text for message in result.messages))
    assert os.listdir(private_temp) == []


@pytest.mark.parametrize("name", ["empty.json", os.fsdecode(b"\xfe-not-utf8.json")], ids=["utf-8", "other bytes"])
def test_a_message_about_a_path_names_it_as_given(name, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    open(name, "wb").close()
    result = mervane.compile(name, RESOURCE, 14)
    shown = os.fsencode(name).decode("utf-8", "replace")
    assert [(m.level, m.code, m.text, m.file) for m in messages_named(result, name)] == [
        (1, 6, f"read file {shown} empty.\n", name)]


def test_nothing_written_is_none(private_temp):
    result = mervane.compile(topology_text="[", resource=RESOURCE, product=14)
    assert (result.document, result.image, result.summary) == (None, None, None)
    assert result.log is not None


def test_output_writes_the_analysed_topology_and_nothing_else(reference, tmp_path, monkeypatch, private_temp):
    monkeypatch.chdir(tmp_path)
    result = mervane.compile(TOPOLOGY, RESOURCE, 14, output="analysed.json")
    assert result == reference
    assert sorted(os.listdir(tmp_path)) == ["analysed.json", "temp"] and os.listdir(private_temp) == []
    assert json.loads((tmp_path / "analysed.json").read_text()) == reference.document


def test_a_module_id_that_is_not_utf8_comes_back_replaced():
    text = TOPOLOGY.read_bytes().replace(b'"line_in"', b'"line_\xff"', 1)
    assert text != TOPOLOGY.read_bytes()
    resource = json.loads(RESOURCE.read_text())
    resource["modules"] = [entry for entry in resource["modules"] if entry["module_type"] != 4]
    result = mervane.compile(topology_text=text, resource=resource, product=14)
    assert any("line_\ufffd" in message.text for message in result.messages)


UNREADABLE = [
    # (case, how the input is spoiled, exception)
    ("missing topology", lambda folder: dict(topology=folder / "none.json", resource=RESOURCE), FileNotFoundError),
    ("missing resource", lambda folder: dict(topology=TOPOLOGY, resource=folder / "none.json"), FileNotFoundError),
    ("topology a folder", lambda folder: dict(topology=folder, resource=RESOURCE), IsADirectoryError),
]


@pytest.mark.parametrize("case, arguments, exception", UNREADABLE, ids=[case[0] for case in UNREADABLE])
def test_an_unreadable_input_raises_naming_it_before_anything_runs(case, arguments, exception, tmp_path,
                                                                   monkeypatch, private_temp):
    monkeypatch.chdir(tmp_path)
    given = arguments(tmp_path)
    bad = next(value for value in given.values() if value not in (TOPOLOGY, RESOURCE))
    with pytest.raises(exception) as raised:
        mervane.compile(product=14, **given)
    assert raised.value.filename == os.fsdecode(bad)
    assert os.listdir(tmp_path) == ["temp"] and os.listdir(private_temp) == []


def test_a_file_without_read_permission_raises_permission_error(monkeypatch, private_temp):
    # The tests may run as root, who reads every file: the system's answer
    # for the file is made to be "no" instead.
    real_access = os.access
    monkeypatch.setattr(os, "access", lambda path, mode: path != RESOURCE and real_access(path, mode))
    with pytest.raises(PermissionError) as raised:
        mervane.compile(TOPOLOGY, RESOURCE, 14)
    assert raised.value.filename == str(RESOURCE)
    assert os.listdir(private_temp) == []


@pytest.mark.parametrize("arguments", [
    dict(topology=str(TOPOLOGY) + "\0x", resource=RESOURCE),
    dict(topology=TOPOLOGY, resource=os.fsencode(RESOURCE) + b"\0"),
    dict(topology=TOPOLOGY, resource=RESOURCE, output="out\0.json"),
], ids=["topology", "resource", "output"])
def test_a_nul_in_a_path_raises_value_error_as_open_does(arguments):
    with pytest.raises(ValueError, match="null (byte|character)"):
        open(next(value for value in arguments.values() if "\0" in os.fsdecode(value)))
    with pytest.raises(ValueError, match="null (byte|character)"):
        mervane.compile(product=14, **arguments)


@pytest.mark.parametrize("product, subtype", [(99, 0), (0, 0), (-1, 0), (2 ** 32 + 14, 0), (-(2 ** 31) - 1, 0)])
def test_unsupported_product_raises(product, subtype, tmp_path, monkeypatch, private_temp):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(mervane.UnsupportedProductError, match=f"product type {product} "):
        mervane.compile(TOPOLOGY, RESOURCE, product, subtype)
    assert os.listdir(tmp_path) == ["temp"] and os.listdir(private_temp) == []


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
    (dict(topology=TOPOLOGY, resource=RESOURCE, product=14, output=3), "output must be a path"),
])
def test_arguments_of_the_wrong_kind_raise_type_error(arguments, problem):
    with pytest.raises(TypeError, match=problem):
        mervane.compile(**arguments)


def test_subtype_beyond_a_c_int_raises():
    with pytest.raises(ValueError, match="subtype 4294967296"):
        mervane.compile(TOPOLOGY, RESOURCE, 14, 2 ** 32)


@pytest.mark.parametrize("argument", [dict(in_process=True), dict(in_process=False), dict(library="/x.so")],
                         ids=["in_process=True", "in_process=False", "library"])
def test_the_old_arguments_are_accepted_and_deprecated(argument, reference):
    with pytest.warns(DeprecationWarning, match="deprecated"):
        assert mervane.compile(TOPOLOGY, RESOURCE, 14, **argument) == reference
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        mervane.compile(TOPOLOGY, RESOURCE, 14)


def test_findings_are_validates_on_the_topology_as_read(cli):
    broken = json.loads(TOPOLOGY.read_text())
    broken["contents"]["Version"] = 1
    broken["contents"]["list_topo"][0]["list_module"][0]["colour"] = "red"
    result = mervane.compile(broken, RESOURCE, 14)
    assert result.findings and result.findings == mervane.validate(broken)
    assert {finding.file for finding in result.findings} == {"<topology>"}
    for example in EXAMPLES:
        assert compile_example(example).findings == mervane.validate(example / "topology.json")


def test_a_result_shows_its_summary_as_a_table(reference):
    table = reference._repr_html_()
    assert table.startswith("<p>done: 0 error(s)") and table.count("<tr>") == 3
    assert "<td>38.2</td>" in table or "<td>70.0</td>" in table
    rows = reference.summary.rows()
    assert [row["dsp"] for row in rows] == [0, 1] and rows[0]["TDM in/out"] == "6/3"


@pytest.mark.parametrize("example", EXAMPLES, ids=[example.name for example in EXAMPLES])
def test_the_report_page_holds_the_tools_summary(example, cli, tmp_path):
    product, subtype = product_of(example)
    topology, resource = example / "topology.json", example / "dsp_resource.json"
    _, summary, _ = cli_compile(cli, tmp_path, topology, resource, product, subtype)
    page = mervane.compile(topology, resource, product, subtype).report_html()
    assert page.startswith("<!DOCTYPE html>") and "default-src 'none'" in page
    start = page.index('id="report-data">') + len('id="report-data">')
    data = json.loads(page[start:page.index("</script>", start)])
    assert data["summary"] == summary
    assert (data["product"]["type"], data["product"]["subtype"]) == (product, subtype)
