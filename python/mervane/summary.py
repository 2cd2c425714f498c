"""What a compile placed where, as small typed objects: the summary that
``mervane compile --json`` prints (``Summary.to_dict()`` is that summary),
with the loops cut, the modules left out and the image header beside it.

>>> import mervane
>>> result = mervane.compile("examples/base-two-dsp/topology.json",
...                          "examples/base-two-dsp/dsp_resource.json", 14)
>>> [(dsp.dsp, dsp.role, len(dsp.modules)) for dsp in result.summary.dsps]
[(0, 'dsp', 12), (1, 'dsp', 6)]
"""

import html
from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional

from .image import _Decoder

# The interface kinds of the physical ports, in the order the tool lists them.
PHYSICAL_KINDS = ("TDM", "LP0", "LP1")


@dataclass(frozen=True)
class SummaryModule:
    """One module on a DSP, in processing order; ``cpu`` is None for a
    module whose type the resource file does not list.

    >>> SummaryModule("eq", 3, 7, 1.5, False).to_dict()["cpu"]
    1.5
    """

    id: str
    type: int
    nid: int
    cpu: Optional[float]
    link_dummy: bool

    def to_dict(self) -> Dict[str, Any]:
        return {"id": self.id, "type": self.type, "nid": self.nid, "cpu": self.cpu, "link_dummy": self.link_dummy}

    @classmethod
    def from_dict(cls, data: Dict[str, Any]) -> "SummaryModule":
        return cls(data["id"], data["type"], data["nid"], data["cpu"], data["link_dummy"])


@dataclass(frozen=True)
class PhysicalPorts:
    """The physical ports of one interface kind on one DSP: how many, and
    the highest channel among them.

    >>> PhysicalPorts(2, 1, 0, 0).to_dict()
    {'inputs': 2, 'highest_input': 1, 'outputs': 0, 'highest_output': 0}
    """

    inputs: int
    highest_input: int
    outputs: int
    highest_output: int

    def to_dict(self) -> Dict[str, int]:
        return {"inputs": self.inputs, "highest_input": self.highest_input, "outputs": self.outputs,
                "highest_output": self.highest_output}

    @classmethod
    def from_dict(cls, data: Dict[str, int]) -> "PhysicalPorts":
        return cls(data["inputs"], data["highest_input"], data["outputs"], data["highest_output"])


@dataclass(frozen=True)
class DspSummary:
    """One DSP number: its role ("dsp", "aec_chain" or "outside"), its CPU
    load against the budget, buffers, modules, physical ports per kind
    (``physical["TDM"]``, ...) and links to other DSPs.

    >>> dsp = DspSummary(0, "dsp", 90.0, True, 4, [], {}, 0, 0)
    >>> dsp.over_budget
    True
    """

    dsp: int
    role: str
    cpu_load: float
    over_budget: bool
    buffers: int
    modules: List[SummaryModule]
    physical: Dict[str, PhysicalPorts]
    links_out: int
    links_in: int

    def to_dict(self) -> Dict[str, Any]:
        return {"dsp": self.dsp, "role": self.role, "cpu_load": self.cpu_load, "over_budget": self.over_budget,
                "buffers": self.buffers, "modules": [module.to_dict() for module in self.modules],
                "physical": {kind: ports.to_dict() for kind, ports in self.physical.items()},
                "links_out": self.links_out, "links_in": self.links_in}

    @classmethod
    def from_dict(cls, data: Dict[str, Any]) -> "DspSummary":
        return cls(data["dsp"], data["role"], data["cpu_load"], data["over_budget"], data["buffers"],
                   [SummaryModule.from_dict(module) for module in data["modules"]],
                   {kind: PhysicalPorts.from_dict(ports) for kind, ports in data["physical"].items()},
                   data["links_out"], data["links_in"])


@dataclass(frozen=True)
class Link:
    """A connection between modules on two DSPs, through the dummy modules
    (``via``) that carry it. ``to_dict()`` names the first field "from".

    >>> Link("mic", 0, 0, "aec", 1, 1, ["dummy_output0"]).to_dict()["from"]
    'mic'
    """

    from_module: str
    port: int
    from_dsp: int
    to_module: str
    input: int
    to_dsp: int
    via: List[str]

    def to_dict(self) -> Dict[str, Any]:
        return {"from": self.from_module, "port": self.port, "from_dsp": self.from_dsp, "to": self.to_module,
                "input": self.input, "to_dsp": self.to_dsp, "via": list(self.via)}

    @classmethod
    def from_dict(cls, data: Dict[str, Any]) -> "Link":
        return cls(data["from"], data["port"], data["from_dsp"], data["to"], data["input"], data["to_dsp"],
                   list(data["via"]))


@dataclass(frozen=True)
class SummaryWarning:
    """A warning of the summary, as ``mervane compile`` prints it: its kind
    ("left_out", "loop_cut", "cpu_over_budget", ...), its text, the modules
    and the DSP (None for none) it is about, and its level: "note" for what
    follows from the product's own rules (no DSP, "left_out_by_own_rules"),
    else "warning".

    >>> SummaryWarning("no_dsp", "the product has no DSP", [], None, "note").to_dict()
    {'kind': 'no_dsp', 'level': 'note', 'text': 'the product has no DSP', 'modules': []}
    """

    kind: str
    text: str
    modules: List[str]
    dsp: Optional[int] = None
    level: str = "warning"

    def to_dict(self) -> Dict[str, Any]:
        data: Dict[str, Any] = {"kind": self.kind, "level": self.level, "text": self.text,
                                "modules": list(self.modules)}
        if self.dsp is not None:
            data["dsp"] = self.dsp
        return data

    @classmethod
    def from_dict(cls, data: Dict[str, Any]) -> "SummaryWarning":
        return cls(data["kind"], data["text"], list(data["modules"]), data.get("dsp"), data.get("level", "warning"))


@dataclass(frozen=True)
class LoopCut:
    """An input where the ordering cut a loop: the processing order does
    not wait for it. ``source`` is the first module upstream that is no link
    dummy, ``via`` the dummies between; ``path`` the loop as the detection
    found it (the module, ..., the feeder that closes the loop; empty for
    an input that the document marked as cut already).

    >>> LoopCut("mix", 1, "delay", 0, [], []).to_dict()["source"]
    'delay'
    """

    module: str
    input: int
    source: str
    source_output: int
    via: List[str]
    path: List[str]

    def to_dict(self) -> Dict[str, Any]:
        return {"module": self.module, "input": self.input, "source": self.source,
                "source_output": self.source_output, "via": list(self.via), "path": list(self.path)}

    @classmethod
    def from_dict(cls, data: Dict[str, Any]) -> "LoopCut":
        return cls(data["module"], data["input"], data["source"], data["source_output"], list(data["via"]),
                   list(data["path"]))


@dataclass(frozen=True)
class ImageHeader:
    """The header of flowchart.db, as ``mervane inspect`` reads it: the
    image's length, its stored CRC and whether it holds, the module count,
    the version and the buffer count of each of the twelve DSP slots.

    >>> import mervane
    >>> header = ImageHeader.from_image(bytes(32))
    >>> header.module_count, header.crc_ok
    (0, False)
    """

    length: int
    crc: Optional[int]
    crc_ok: bool
    module_count: int
    version: int
    buffer_counts: List[int]

    def to_dict(self) -> Dict[str, Any]:
        return {"length": self.length, "crc": self.crc, "crc_ok": self.crc_ok, "module_count": self.module_count,
                "version": self.version, "buffer_counts": list(self.buffer_counts)}

    @classmethod
    def from_image(cls, image: bytes) -> "ImageHeader":
        decoder = _Decoder(bytes(image))
        header = decoder.header()
        decoder.check_crc()
        crc = decoder.crc
        return cls(len(image), None if crc is None else crc["stored"], bool(crc and crc["ok"]),
                   header.get("module_count", 0), header.get("version", 0), list(header["buffer_counts"]))


@dataclass(frozen=True)
class Summary:
    """The summary of one compile. ``to_dict()`` is the summary of
    ``mervane compile --json``; ``loops_cut``, ``left_out`` and ``image``
    are beside it (the tool's summary holds the first two only as warning
    texts).

    >>> import mervane
    >>> result = mervane.compile("examples/base-two-dsp/topology.json",
    ...                          "examples/base-two-dsp/dsp_resource.json", 14)
    >>> result.summary.dsp_count, result.summary.cpu_budget, result.summary.image.module_count
    (2, 82, 18)
    """

    dsp_count: int
    cpu_budget: int
    dsps: List[DspSummary]
    links: List[Link]
    warnings: List[SummaryWarning]
    loops_cut: List[LoopCut] = field(default_factory=list)
    left_out: List[str] = field(default_factory=list)
    image: Optional[ImageHeader] = None

    def to_dict(self) -> Dict[str, Any]:
        return {"dsp_count": self.dsp_count, "cpu_budget": self.cpu_budget,
                "dsps": [dsp.to_dict() for dsp in self.dsps], "links": [link.to_dict() for link in self.links],
                "warnings": [warning.to_dict() for warning in self.warnings]}

    @classmethod
    def from_dict(cls, data: Dict[str, Any], loops_cut: Optional[List[LoopCut]] = None,
                  left_out: Optional[List[str]] = None, image: Optional[ImageHeader] = None) -> "Summary":
        return cls(data["dsp_count"], data["cpu_budget"], [DspSummary.from_dict(dsp) for dsp in data["dsps"]],
                   [Link.from_dict(link) for link in data["links"]],
                   [SummaryWarning.from_dict(warning) for warning in data["warnings"]],
                   list(loops_cut or []), list(left_out or []), image)

    def rows(self) -> List[Dict[str, Any]]:
        """One row per DSP, as the table of ``mervane compile`` shows it
        (a list of dicts, which pandas.DataFrame takes as it is)."""
        rows = []
        for dsp in self.dsps:
            row: Dict[str, Any] = {"dsp": dsp.dsp, "role": dsp.role, "modules": len(dsp.modules),
                                   "cpu_load": dsp.cpu_load, "over_budget": dsp.over_budget,
                                   "buffers": dsp.buffers}
            for kind in PHYSICAL_KINDS:
                ports = dsp.physical.get(kind)
                row[f"{kind} in/out"] = f"{ports.inputs}/{ports.outputs}" if ports else "0/0"
            row["links out/in"] = f"{dsp.links_out}/{dsp.links_in}"
            rows.append(row)
        return rows

    def _repr_html_(self) -> str:
        rows = self.rows()
        heads = list(rows[0]) if rows else ["dsp"]
        cells = "".join("<tr>" + "".join(f"<td>{html.escape(str(row[head]))}</td>" for head in heads) + "</tr>"
                        for row in rows)
        warnings = "".join(f"<li>{html.escape(warning.text)}</li>" for warning in self.warnings)
        return (f"<p>{self.dsp_count} DSP(s), CPU budget {self.cpu_budget} per DSP</p><table><thead><tr>"
                + "".join(f"<th>{html.escape(head)}</th>" for head in heads)
                + f"</tr></thead><tbody>{cells}</tbody></table>" + (f"<ul>{warnings}</ul>" if warnings else ""))
