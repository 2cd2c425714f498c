"""validate, diff and graph against the command-line tool's own output, on
every example, and what they raise for what they cannot take."""

import json
import shutil

import pytest

import mervane
from support import BASE, EXAMPLES, RESOURCE, TOPOLOGY, cli_json, compile_example, product_of, run_cli


def findings_dicts(findings):
    return [finding.to_dict() for finding in findings]


@pytest.mark.parametrize("example", EXAMPLES, ids=[example.name for example in EXAMPLES])
def test_validate_gives_the_tools_findings(example, cli):
    product, subtype = product_of(example)
    topology, resource = example / "topology.json", example / "dsp_resource.json"
    for arguments, options in (((topology,), ()), ((topology, resource), ("--resource", resource)),
                               ((topology, resource, product, subtype),
                                ("--resource", resource, "--product", product, "--subtype", subtype))):
        expected, _ = cli_json(cli, "validate", topology, *options)
        assert findings_dicts(mervane.validate(*arguments)) == expected["findings"], options


SPOILED = {
    # name: (what changes in the document, a finding's pointer)
    "unknown key": (lambda document: document["contents"].update(colour="red"), "/contents/colour"),
    "key case": (lambda document: document["contents"].update(Version=1), "/contents/Version"),
    "kind": (lambda document: document["contents"]["list_topo"][0].update(buffer_num="none"),
             "/contents/list_topo/0/buffer_num"),
}


@pytest.mark.parametrize("name", SPOILED)
def test_validate_of_a_spoiled_document_file_and_text(name, cli, tmp_path):
    spoil, pointer = SPOILED[name]
    document = json.loads(TOPOLOGY.read_text())
    spoil(document)
    path = tmp_path / "spoiled.json"
    path.write_text(json.dumps(document, indent=2))
    expected, returncode = cli_json(cli, "validate", path, "--resource", RESOURCE, "--product", 14)
    from_file = mervane.validate(path, RESOURCE, 14)
    assert findings_dicts(from_file) == expected["findings"]
    assert pointer in [finding.pointer for finding in from_file]
    # The same document as a text: the same findings under its own name.
    from_text = mervane.validate(topology_text=path.read_text(), resource=RESOURCE, product=14)
    assert [finding.to_dict() | {"file": str(path)} for finding in from_text] == expected["findings"]
    assert {finding.file for finding in from_text} == {"<topology>"}


@pytest.mark.parametrize("arguments, exception", [
    (dict(topology=TOPOLOGY, product=14), TypeError),
    (dict(topology=TOPOLOGY, resource=RESOURCE, product=99), mervane.UnsupportedProductError),
    (dict(topology=BASE / "none.json"), FileNotFoundError),
    (dict(topology=TOPOLOGY, resource=BASE / "none.json"), FileNotFoundError),
])
def test_validate_raises_for_what_it_cannot_check(arguments, exception):
    with pytest.raises(exception):
        mervane.validate(**arguments)


@pytest.fixture(scope="module")
def compiled(tmp_path_factory):
    """Two examples compiled, with their documents and images in files."""
    folder = tmp_path_factory.mktemp("compiled")
    results = {}
    for example in EXAMPLES[:3]:
        result = compile_example(example)
        (folder / f"{example.name}.json").write_text(json.dumps(result.document))
        (folder / f"{example.name}.db").write_bytes(result.image)
        results[example.name] = result
    return folder, results


def test_diff_gives_the_tools_changes(compiled, cli):
    folder, results = compiled
    names = list(results)
    for a in names:
        for b in names:
            for suffix in (".json", ".db"):
                path_a, path_b = folder / f"{a}{suffix}", folder / f"{b}{suffix}"
                expected, returncode = cli_json(cli, "diff", path_a, path_b)
                from_paths = mervane.diff(path_a, path_b)
                assert from_paths.to_dict() == expected
                assert bool(from_paths) == (returncode == 1) == (a != b)
                # As objects: the same changes, named <a> and <b>.
                side = (lambda name: results[name].document) if suffix == ".json" else (
                    lambda name: results[name].image)
                from_objects = mervane.diff(side(a), side(b))
                assert from_objects.to_dict() == dict(expected, a="<a>", b="<b>")
    # With the loads of the compiles' resource files.
    resource = EXAMPLES[0] / "dsp_resource.json"
    expected, _ = cli_json(cli, "diff", folder / f"{names[0]}.json", folder / f"{names[1]}.json", "--resource",
                           resource)
    with_loads = mervane.diff(folder / f"{names[0]}.json", folder / f"{names[1]}.json", resource=resource)
    assert with_loads.to_dict() == expected and expected["summary"]["dsps"][0].get("load_before") is not None
    assert mervane.diff(results[names[0]], results[names[1]]).changes == mervane.diff(
        folder / f"{names[0]}.json", folder / f"{names[1]}.json").changes


@pytest.mark.parametrize("a, b, problem", [
    (lambda r: r.document, lambda r: r.image, "<a> is a document and <b> is an image"),
    (lambda r: r.image, lambda r: b"short", "<b> is neither a topology document nor a flowchart image"),
    (lambda r: {"contents": {"list_topo": 5}}, lambda r: r.document, "<a> reads only in part"),
])
def test_diff_raises_for_sides_it_cannot_compare(a, b, problem, compiled):
    result = next(iter(compiled[1].values()))
    with pytest.raises(ValueError, match=problem):
        mervane.diff(a(result), b(result))


def test_graph_draws_as_the_tool_draws(compiled, cli):
    folder, results = compiled
    for name, result in results.items():
        path = folder / f"{name}.json"
        plain = run_cli(cli, "graph", path).stdout.decode()
        assert mervane.graph(path) == plain == mervane.graph(result.document)
        example = next(example for example in EXAMPLES if example.name == name)
        resource = example / "dsp_resource.json"
        costed = run_cli(cli, "graph", path, "--resource", resource).stdout.decode()
        assert mervane.graph(path, resource=resource) == costed
        # A compile's own graph: with its resource file and its topology.
        full = run_cli(cli, "graph", path, "--resource", resource, "--topology", example / "topology.json")
        assert mervane.graph(result) == full.stdout.decode() != plain


@pytest.mark.skipif(shutil.which("dot") is None, reason="Graphviz's dot is not installed")
def test_graph_renders_svg_and_png(compiled):
    result = next(iter(compiled[1].values()))
    assert mervane.graph(result, "svg").lstrip().startswith("<?xml")
    assert mervane.graph(result, format="png")[:8] == b"\x89PNG\r\n\x1a\n"


def test_graph_raises_for_what_it_cannot_draw(compiled, monkeypatch):
    result = next(iter(compiled[1].values()))
    with pytest.raises(ValueError, match="unknown format"):
        mervane.graph(result, "gif")
    with pytest.raises(ValueError, match="<document> holds no topology"):
        mervane.graph({"contents": {}})
    monkeypatch.setenv("PATH", "")
    with pytest.raises(ValueError, match="dot"):
        mervane.graph(result, "svg")


def test_products_are_the_tools_table(cli):
    rows = [json.loads(line) for line in run_cli(cli, "products", "--json").stdout.decode().splitlines()]
    def words(row):  # the subtypes as mervane.products() words them
        if not row.get("others"):
            return ",".join(str(subtype) for subtype in row["subtypes"])
        return "any" if sum(other["type"] == row["type"] for other in rows) == 1 else "other"

    assert [(row["type"], words(row), row["dspNum"]) for row in rows] == [
        (row["type"], row["subtype"], row["dsp_count"]) for row in mervane.products()]
