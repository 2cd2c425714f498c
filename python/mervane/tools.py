"""The tools of ``mervane`` from Python: validate, diff and graph, each
giving what the command's ``--json`` (or its output) gives, as objects."""

import os
from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional, Union

from . import _engine
from ._compile import Result
from ._inputs import PathLike, as_json, c_int, check_readable, in_c_int, loads, plain_path, source
from .errors import UnsupportedProductError
from .findings import Finding, findings_of

# The longest file diff reads: the longest flowchart image, or a document of
# the same order (the tool reads no more either).
_READ_LIMIT = 1 << 30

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
    resource_name = "<resource>"
    if resource_source is not None:
        resource_path, resource_text_bytes, resource_name = (resource_source.path, resource_source.text,
                                                             resource_source.name)
    answer = _engine.validate(topology_source.path, topology_source.text, topology_source.name, resource_path,
                              resource_text_bytes, resource_name, product, subtype)
    return findings_of(loads(answer))


@dataclass(frozen=True)
class Change:
    """One change of a diff, as ``mervane diff --json`` lists it: what it is
    about (``subject``: "document", "topology", "image", "header", "dsp",
    "module" or "route", with ``dsp``, ``module`` and ``occurrence``, or
    ``dest`` and ``source`` where they apply), the field (None when the
    subject itself is added or removed), the change ("changed", "added" or
    "removed"), and the values before and after (None for none).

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
        return data

    @classmethod
    def from_dict(cls, data: Dict[str, Any]) -> "Change":
        return cls(data["subject"], data["field"], data["change"], data["before"], data["after"], data.get("dsp"),
                   data.get("module"), data.get("occurrence"), data.get("dest"), data.get("source"))


@dataclass(frozen=True)
class Diff:
    """What changed between two documents or two images: ``kind``
    ("documents" or "images"), the names of the two sides, whether they
    are the same, and the changes in the tool's order.

    >>> Diff("images", "a.db", "b.db", True, []).to_dict()["same"]
    True
    """

    kind: str
    a: str
    b: str
    same: bool
    changes: List[Change] = field(default_factory=list)

    def to_dict(self) -> Dict[str, Any]:
        """The diff as ``mervane diff --json`` prints it."""
        return {"kind": self.kind, "a": self.a, "b": self.b, "same": self.same,
                "changes": [change.to_dict() for change in self.changes]}

    def __bool__(self) -> bool:
        return not self.same


def _read(path: PathLike) -> bytes:
    check_readable(path)
    with open(path, "rb") as file:
        return file.read(_READ_LIMIT)


def _diff_side(value: Any, name: str):
    """The bytes of one side of a diff and its name."""
    if isinstance(value, Result):
        if value.document is None:
            raise ValueError(f"{name}: the compile wrote no analysed topology")
        return as_json(value.document, "analysed"), name
    if isinstance(value, dict):
        return as_json(value, "analysed"), name
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value), name
    if isinstance(value, (str, os.PathLike)):
        return _read(value), os.fsdecode(value)
    raise TypeError(f"diff takes documents (dict), images (bytes), results or paths, not {type(value).__name__}")


def diff(a: Any, b: Any) -> Diff:
    """The changes between two analysed topology documents or two flowchart
    images, as ``mervane diff --json`` gives them. Each side is a path (its
    file read as the tool reads it), a document (dict), an image (bytes) or
    a :class:`Result` (its analysed topology); objects are named ``<a>`` and
    ``<b>``. Raises ValueError, with the tool's text, for a side that is
    neither kind or two sides of different kinds.

    >>> import mervane
    >>> result = mervane.compile("examples/base-two-dsp/topology.json",
    ...                          "examples/base-two-dsp/dsp_resource.json", 14)
    >>> mervane.diff(result, result.document).same
    True
    """
    a_bytes, a_name = _diff_side(a, "<a>")
    b_bytes, b_name = _diff_side(b, "<b>")
    answer = loads(_engine.diff(a_bytes, a_name, b_bytes, b_name))
    return Diff(answer["kind"], answer["a"], answer["b"], answer["same"],
                [Change.from_dict(change) for change in answer["changes"]])


GRAPH_FORMATS = ("dot", "svg", "png")


def graph(target: Any, format: str = "dot", *, resource: Optional[PathLike] = None) -> Union[str, bytes]:
    """The graph of an analysed topology, as ``mervane graph`` draws it:
    DOT text, or with Graphviz's dot installed SVG text (``format="svg"``)
    or PNG bytes (``format="png"``). ``target`` is a :class:`Result` (its
    analysed topology with the costs of its own analysis), a document
    (dict) or a path; for the last two ``resource`` adds the costs of a
    resource file. Raises ValueError when the target holds no topology or
    the rendering fails.

    >>> import mervane
    >>> result = mervane.compile("examples/base-two-dsp/topology.json",
    ...                          "examples/base-two-dsp/dsp_resource.json", 14)
    >>> mervane.graph(result).startswith("digraph")
    True
    """
    if format not in GRAPH_FORMATS:
        raise ValueError(f"unknown format {format!r} (dot, svg or png)")
    if isinstance(target, Result):
        if resource is not None:
            raise TypeError("graph() of a compile result takes no resource: it has its own costs")
        if target._compiled is None:
            raise ValueError("the result holds no record of its compile")
        answer = _engine.graph_of_compile(target._compiled, format)
    else:
        if isinstance(target, dict):
            text, name = as_json(target, "analysed"), "<document>"
        elif isinstance(target, (str, bytes, os.PathLike)):
            text, name = _read(target), os.fsdecode(target)
        else:
            raise TypeError(f"graph takes a result, a document (dict) or a path, not {type(target).__name__}")
        resource_path = None
        if resource is not None:
            check_readable(resource)
            resource_path = plain_path(resource, "resource")
        answer = _engine.graph_of_document(text, name, resource_path, format)
    return answer if format == "png" else answer.decode("utf-8", "replace")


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
