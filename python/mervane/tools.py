"""The tools of ``mervane`` from Python: validate, diff and graph, each
giving what the command's ``--json`` (or its output) gives, as objects."""

import os
import shutil
import tempfile
from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional, Tuple, Union

from . import _engine
from ._compile import Result
from ._inputs import as_json, c_int, check_readable, in_c_int, loads, plain_path, source
from .errors import UnsupportedProductError
from .findings import Finding, findings_of

Value = Union[None, int, str]


def validate(topology: Any = None, resource: Any = None, product: Optional[int] = None, subtype: int = 0, *,
             topology_text: Any = None, resource_text: Any = None) -> List[Finding]:
    """The findings of ``mervane validate``: the topology's own checks, with
    a resource file also its checks and the catalogue's, and with a product
    also those of the product's analysis. Inputs as for compile(); a text's
    findings name it ``<topology>`` (``<resource>``).

    >>> import mervane
    >>> mervane.validate("examples/base-two-dsp/topology.json",
    ...                  "examples/base-two-dsp/dsp_resource.json", 14)
    []
    """
    topology_source = source(topology, topology_text, "topology")
    resource_source = source(resource, resource_text, "resource", required=False)
    if product is not None:
        product = c_int(product, "product")
        subtype = c_int(subtype, "subtype")
        if resource_source is None:
            raise TypeError("validate() with a product needs a resource")
        if not in_c_int(product) or not in_c_int(subtype) or not _engine.is_supported(product, subtype):
            raise UnsupportedProductError(product, subtype)
    resource_path = resource_text_bytes = None
    resource_name = b"<resource>"
    if resource_source is not None:
        resource_path, resource_text_bytes, resource_name = (resource_source.path, resource_source.text,
                                                             os.fsencode(resource_source.name))
    answer = _engine.validate(topology_source.path, topology_source.text, os.fsencode(topology_source.name),
                              resource_path,
                              resource_text_bytes, resource_name, product, subtype)
    return findings_of(loads(answer))


class _ToolFiles:
    """The files a tool command reads: the caller's paths (checked first),
    and private files, in a folder that goes afterwards, for the objects
    handed over; and the caller's names for the private ones."""

    def __init__(self) -> None:
        self.folder: Optional[str] = None
        self.names: Dict[str, str] = {}

    def __enter__(self) -> "_ToolFiles":
        return self

    def __exit__(self, *exception: Any) -> None:
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, value: Any, name: str, what: str) -> bytes:
        """The path of ``value``: its own for a path (str or os.PathLike),
        else a private file of its bytes (bytes as they are: an image or a
        text; a document as JSON; a result's analysed topology)."""
        if isinstance(value, (str, os.PathLike)):
            check_readable(value)
            return plain_path(value, what)
        elif isinstance(value, Result):
            if value.document is None:
                raise ValueError(f"{name}: the compile wrote no analysed topology")
            data = as_json(value.document, what)
        elif isinstance(value, dict):
            data = as_json(value, what)
        elif isinstance(value, (bytes, bytearray, memoryview)):
            data = bytes(value)
        else:
            raise TypeError(f"{what} must be a path (str or os.PathLike), a document (dict), bytes or a result, "
                            f"not {type(value).__name__}")
        if self.folder is None:
            self.folder = tempfile.mkdtemp(prefix="mervane-tool-")
        path = os.path.join(self.folder, f"{len(self.names)}-{what}")
        with open(path, "wb") as file:
            file.write(data)
        self.names[path] = name
        return os.fsencode(path)

    def caller_names(self, text: str) -> str:
        for path, name in self.names.items():
            text = text.replace(path, name)
        return text

    def run(self, command: str, *arguments: bytes) -> Tuple[int, bytes]:
        """Runs the tool's command: its exit code and output, or ValueError
        with the problem it printed (the caller's names in place of private
        files) when it gave no output."""
        code, out, err = _engine.run_tool([command.encode(), *arguments])
        if code == 2 or (code != 0 and not out):
            problem = err.decode("utf-8", "replace").strip()
            prefix = f"mervane {command}: "
            problem = problem[len(prefix):] if problem.startswith(prefix) else problem
            raise ValueError(self.caller_names(problem) or f"mervane {command} gave exit status {code}")
        return code, out


@dataclass(frozen=True)
class Change:
    """One change of a diff, as ``mervane diff --json`` lists it: what it is
    about (``subject``: "document", "topology", "image", "header", "dsp",
    "module" or "route", with ``dsp``, ``module`` and ``occurrence``, or
    ``dest`` and ``source`` where they apply), the field (None when the
    subject itself is added or removed), the change ("changed", "added" or
    "removed"), the values before and after (None for none), and what the
    change means (``meaning``: "buffer_number", ...).

    >>> Change("dsp", "modules", "changed", 3, 4, dsp=1).to_dict()["dsp"]
    1
    """

    subject: str
    field: Optional[str]
    change: str
    before: Value
    after: Value
    dsp: Optional[int] = None
    module: Value = None
    occurrence: Optional[int] = None
    dest: Optional[int] = None
    source: Optional[int] = None
    meaning: Optional[str] = None

    def to_dict(self) -> Dict[str, Any]:
        data: Dict[str, Any] = {"subject": self.subject}
        if self.subject == "dsp":
            data["dsp"] = self.dsp
        elif self.subject == "module":
            data["module"] = self.module
            data["occurrence"] = self.occurrence
        elif self.subject == "route":
            data["dest"] = self.dest
            data["source"] = self.source
        data.update({"field": self.field, "change": self.change, "before": self.before, "after": self.after})
        if self.meaning is not None:
            data["meaning"] = self.meaning
        return data

    @classmethod
    def from_dict(cls, data: Dict[str, Any]) -> "Change":
        return cls(data["subject"], data["field"], data["change"], data["before"], data["after"], data.get("dsp"),
                   data.get("module"), data.get("occurrence"), data.get("dest"), data.get("source"),
                   data.get("meaning"))


@dataclass(frozen=True)
class Diff:
    """What changed between two documents or two images: ``kind``
    ("documents" or "images"), the names of the two sides, whether they
    are the same, the changes in the tool's order, and ``summary``, the
    tool's summary of them (per DSP the loads, modules and buffers before
    and after, the modules moved, added and removed, ...) as it prints it.

    >>> Diff("images", "a.db", "b.db", True, []).to_dict()["same"]
    True
    """

    kind: str
    a: str
    b: str
    same: bool
    changes: List[Change] = field(default_factory=list)
    summary: Dict[str, Any] = field(default_factory=dict)

    def to_dict(self) -> Dict[str, Any]:
        """The diff as ``mervane diff --json`` prints it."""
        data = {"kind": self.kind, "a": self.a, "b": self.b, "same": self.same,
                "changes": [change.to_dict() for change in self.changes]}
        if self.summary:
            data["summary"] = self.summary
        return data

    def __bool__(self) -> bool:
        return not self.same


def diff(a: Any, b: Any, *, resource: Any = None, resource_a: Any = None, resource_b: Any = None,
         document_a: Any = None, document_b: Any = None) -> Diff:
    """The changes between two analysed topology documents or two flowchart
    images, as ``mervane diff --json`` gives them. Each side is a path (str
    or os.PathLike: its file read as the tool reads it), a document (dict),
    an image or a text (bytes) or a :class:`Result` (its analysed topology);
    objects are named ``<a>`` and ``<b>``. ``resource`` (or ``resource_a`` and ``resource_b``) adds the
    loads, ``document_a`` and ``document_b`` the analysed documents of two
    images, as the tool's options of the same names. Raises ValueError, with
    the tool's text, for a side that is neither kind or two sides of
    different kinds.

    >>> import mervane
    >>> result = mervane.compile("examples/base-two-dsp/topology.json",
    ...                          "examples/base-two-dsp/dsp_resource.json", 14)
    >>> mervane.diff(result, result.document).same
    True
    """
    with _ToolFiles() as files:
        arguments = [files.path(a, "<a>", "a"), files.path(b, "<b>", "b"), b"--json"]
        for option, value in (("resource", resource), ("resource-a", resource_a), ("resource-b", resource_b),
                              ("document-a", document_a), ("document-b", document_b)):
            if value is not None:
                arguments += [f"--{option}".encode(), files.path(value, f"<{option}>", option)]
        _, out = files.run("diff", *arguments)
        answer = loads(out)
        return Diff(answer["kind"], files.caller_names(answer["a"]), files.caller_names(answer["b"]),
                    answer["same"], [Change.from_dict(change) for change in answer["changes"]],
                    answer.get("summary", {}))


GRAPH_FORMATS = ("dot", "svg", "png", "pdf")


def graph(target: Any, format: str = "dot", *, resource: Any = None, topology: Any = None) -> Union[str, bytes]:
    """The graph of an analysed topology, as ``mervane graph`` draws it:
    DOT text, or with Graphviz's dot installed SVG text (``format="svg"``)
    or PNG or PDF bytes. ``target`` is a :class:`Result` (its analysed
    topology, drawn with the costs of its resource file and with its
    compiled topology), a document (dict) or a path; for the last two
    ``resource`` adds the costs of a resource file and ``topology`` the
    compiled topology, as the tool's options of the same names. Raises
    ValueError with the tool's text when it cannot draw the target.

    >>> import mervane
    >>> result = mervane.compile("examples/base-two-dsp/topology.json",
    ...                          "examples/base-two-dsp/dsp_resource.json", 14)
    >>> mervane.graph(result).startswith("digraph")
    True
    """
    if format not in GRAPH_FORMATS:
        raise ValueError(f"unknown format {format!r} (dot, svg, png or pdf)")
    if isinstance(target, Result):
        if resource is not None or topology is not None:
            raise TypeError("graph() of a compile result takes its own resource file and topology")
        topology, resource = target._inputs
    with _ToolFiles() as files:
        arguments = [files.path(target, "<document>", "document"), b"--format", format.encode()]
        for option, value in (("resource", resource), ("topology", topology)):
            if value is not None:
                arguments += [f"--{option}".encode(), files.path(value, f"<{option}>", option)]
        _, out = files.run("graph", *arguments)
    return out if format in ("png", "pdf") else out.decode("utf-8", "replace")


def products() -> List[Dict[str, Any]]:
    """The library's product table, one dict per row in the table's order
    (``type``, ``subtype`` as ``mervane products`` words it, ``analyser``,
    ``dsp_count``).

    >>> import mervane
    >>> any(row["type"] == 14 for row in mervane.products())
    True
    """
    return [{"type": type_, "subtype": subtypes, "analyser": analyser, "dsp_count": dsp_count}
            for type_, subtypes, analyser, dsp_count in _engine.products()]
