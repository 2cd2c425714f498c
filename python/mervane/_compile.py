"""mervane.compile: one call of the library through the session API, in
this process, with nothing of the call left behind: dsplog.txt and
flowchart.db go to a private folder that goes when the call is over (their
contents are in the result), the analysed topology to a private file unless
``output=`` names one. The working folder of the process never changes."""

import os
import shutil
import tempfile
import warnings
from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional, Tuple

from . import _engine
from ._inputs import PathLike, Source, c_int, in_c_int, loads, plain_path, source
from .errors import UnsupportedProductError
from .findings import Finding, findings_of
from .summary import ImageHeader, LoopCut, Summary

WARNING = 0
ERROR = 1
INFO = 2

# A default no caller passes: the deprecated arguments warn whenever given.
_NOT_GIVEN: Any = object()


@dataclass(frozen=True)
class Message:
    """One message of a call. ``text`` is the library's text decoded as
    UTF-8 (bytes that are not UTF-8 become U+FFFD), usually ending in a line
    feed; ``level`` is WARNING (0), ERROR (1) or INFO (2). ``file`` is the
    caller's name of the file the text names (its path as given, or
    ``<topology>``, ``<resource>``, ``<output>`` for one the package made),
    None for a text that names none.

    >>> Message(ERROR, 6, "read file t.json empty.\\n", "t.json").level == ERROR
    True
    """

    level: int
    code: int
    text: str
    file: Optional[str] = None


@dataclass
class Result:
    """What one compile gave. ``document`` (the analysed topology),
    ``image`` (flowchart.db) and ``log`` (dsplog.txt) are None when the call
    did not write them; ``summary`` is None when ``mervane compile`` would
    print none (the call failed or wrote no analysed topology); ``findings``
    are those of ``mervane validate`` on the topology as the call read it.
    ``paths`` maps each path the library was given to the caller's name.

    >>> import mervane
    >>> result = mervane.compile("examples/base-two-dsp/topology.json",
    ...                          "examples/base-two-dsp/dsp_resource.json", 14)
    >>> result.ok, len(result.image), result.findings
    (True, 424, [])
    """

    returned: int
    messages: List[Message] = field(default_factory=list)
    document: Optional[dict] = None
    image: Optional[bytes] = None
    log: Optional[str] = None
    summary: Optional[Summary] = None
    findings: List[Finding] = field(default_factory=list)
    paths: Dict[str, str] = field(default_factory=dict, compare=False)
    # The inputs: paths (str) or texts (bytes), for graph().
    _inputs: Tuple[Any, Any] = field(default=(None, None), compare=False, repr=False)
    # The engine's whole result, the names of the inputs and the product,
    # for report_html().
    _kept: Any = field(default=None, compare=False, repr=False)
    _call: Tuple[str, str, str, int, int] = field(default=("", "", "", 0, 0), compare=False, repr=False)

    def report_html(self) -> str:
        """The page of ``mervane compile --report`` for this compile: one
        self-contained HTML text (overview, picture, modules, messages,
        loops, links, image) that a notebook can show or a file can hold.

        >>> import mervane
        >>> page = mervane.compile("examples/base-two-dsp/topology.json",
        ...                        "examples/base-two-dsp/dsp_resource.json", 14).report_html()
        >>> page.startswith("<!DOCTYPE html>"), "default-src 'none'" in page
        (True, True)
        """
        if self._kept is None:
            raise ValueError("this Result holds no compile of the engine")
        topology, resource, output, product, subtype = self._call
        given = self._inputs[1]
        path = os.fsencode(given) if isinstance(given, str) else None
        text = given if isinstance(given, bytes) else None
        html = _engine.report_html(self._kept, os.fsencode(topology), os.fsencode(resource), os.fsencode(output),
                                   product, subtype, path, text)
        return html.decode("utf-8", "replace")

    @property
    def errors(self) -> List[Message]:
        """The error-level messages."""
        return [message for message in self.messages if message.level == ERROR]

    @property
    def warnings(self) -> List[Message]:
        """The warning-level messages."""
        return [message for message in self.messages if message.level == WARNING]

    @property
    def ok(self) -> bool:
        """True when the call returned 0 and reported no error, the test
        that `mervane compile` makes for its exit status."""
        return self.returned == 0 and not self.errors

    def _repr_html_(self) -> str:
        state = "done" if self.ok else "failed"
        head = f"<p>{state}: {len(self.errors)} error(s), {len(self.warnings)} warning(s)</p>"
        return head + (self.summary._repr_html_() if self.summary is not None else "<p>no summary</p>")


def _decoded(data: Optional[bytes]) -> Optional[str]:
    return None if data is None else data.decode("utf-8", "replace")


def _named(text: bytes, paths: List[Tuple[bytes, str]]) -> Optional[str]:
    """The caller's name of the file that a message's text names; `paths`
    holds the longest path first (one may hold another)."""
    for path, name in paths:
        if path in text:
            return name
    return None


def _summary(summary: Optional[bytes], extras: bytes, image: Optional[bytes]) -> Optional[Summary]:
    if summary is None:
        return None
    report = loads(extras)
    return Summary.from_dict(loads(summary)["summary"],
                             [LoopCut.from_dict(cut) for cut in report["loops_cut"]], report["left_out"],
                             None if image is None else ImageHeader.from_image(image))


def _call_file(folder: str, given: Source, file_name: str, names: Dict[str, str]) -> bytes:
    """The path the library reads an input from: the caller's own, or a
    file of the private folder that holds its text; and its caller's name."""
    if given.path is not None:
        path = given.path
    else:
        path = os.path.join(folder, file_name).encode()
        with open(path, "wb") as file:
            file.write(given.text)
    names[os.fsdecode(path)] = given.name
    return path


def compile(topology: Any = None, resource: Any = None, product: Optional[int] = None, subtype: int = 0, *,
            topology_text: Any = None, resource_text: Any = None, output: Optional[PathLike] = None,
            in_process: Any = _NOT_GIVEN, library: Any = _NOT_GIVEN) -> Result:
    """Compiles a topology for a product and returns a :class:`Result`.

    ``topology`` and ``resource`` are paths (str, bytes or os.PathLike,
    resolved as the system resolves them) or loaded documents (dict); JSON
    text goes by ``topology_text=`` and ``resource_text=`` (str or bytes).
    ``output`` names a file for the analysed topology; without it the call
    writes no file the caller sees. The call runs in this process with the
    interpreter lock released; calls from several threads run one at a time
    inside the library, each with its own result. ``in_process=`` and
    ``library=`` are accepted and ignored, with a DeprecationWarning.

    Raises FileNotFoundError, PermissionError or IsADirectoryError for an
    input path that cannot be read and ValueError for a NUL in a path, each
    before anything runs; UnsupportedProductError for a product that the
    library does not know; TypeError for arguments of the wrong kind. What
    the documents hold comes back as messages.

    >>> import mervane
    >>> result = mervane.compile("examples/base-two-dsp/topology.json",
    ...                          "examples/base-two-dsp/dsp_resource.json", 14)
    >>> result.ok, result.summary.dsps[0].cpu_load
    (True, 70.0)
    """
    for name, value in (("in_process", in_process), ("library", library)):
        if value is not _NOT_GIVEN:
            warnings.warn(f"compile({name}=...) is deprecated and has no effect: every call runs in this process "
                          "through the package's own extension", DeprecationWarning, stacklevel=2)
    if product is None:
        raise TypeError("compile() needs a product type")
    product = c_int(product, "product")
    subtype = c_int(subtype, "subtype")
    if not in_c_int(product):
        raise UnsupportedProductError(product, subtype, "outside the range of a C int")
    if not in_c_int(subtype):
        raise ValueError(f"subtype {subtype} is outside the range of a C int")
    topology_source = source(topology, topology_text, "topology")
    resource_source = source(resource, resource_text, "resource")
    output_path = None if output is None else plain_path(output, "output")
    if not _engine.is_supported(product, subtype):
        raise UnsupportedProductError(product, subtype)

    # The call's own files (dsplog.txt, flowchart.db), the texts given and an
    # output nobody asked for go to a private folder, which goes afterwards.
    names: Dict[str, str] = {}
    folder = tempfile.mkdtemp(prefix="mervane-call-")
    try:
        topology_path = _call_file(folder, topology_source, "topology.json", names)
        resource_path = _call_file(folder, resource_source, "resource.json", names)
        if output_path is None:
            output_path = os.fsencode(os.path.join(folder, "output.json"))
        names[os.fsdecode(output_path)] = "<output>" if output is None else os.fsdecode(output_path)
        returned, messages, document, image, log, summary, findings, extras, kept = _engine.compile(
            topology_path, None, os.fsencode(topology_source.name), resource_path, None,
            os.fsencode(resource_source.name), product, subtype, output_path, os.fsencode(folder))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    by_length = sorted(((os.fsencode(path), name) for path, name in names.items()), key=lambda item: -len(item[0]))
    return Result(
        returned=returned,
        messages=[Message(level, code, text.decode("utf-8", "replace"), _named(text, by_length))
                  for level, code, text in messages],
        document=None if document is None else loads(document),
        image=image,
        log=_decoded(log),
        summary=_summary(summary, extras, image),
        findings=[] if findings is None else findings_of(loads(findings)),
        paths=names,
        _inputs=tuple(given.text if given.text is not None else os.fsdecode(given.path)
                      for given in (topology_source, resource_source)),
        _kept=kept,
        _call=(topology_source.name, resource_source.name, names[os.fsdecode(output_path)], product, subtype),
    )
