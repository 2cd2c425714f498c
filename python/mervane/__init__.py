"""Mervane from Python: compile a topology in this process through the
library's session API, and read what the compile placed where, check
documents, compare them and draw them, as the ``mervane`` tool does.

    import mervane
    result = mervane.compile("topology.json", "dsp_resource.json", 14)
    print(result.ok, [message.text for message in result.errors])
    for dsp in result.summary.dsps:
        print(dsp.dsp, dsp.cpu_load, dsp.buffers)
    image = mervane.decode_image(result.image)

>>> import mervane
>>> mervane.compile("examples/base-two-dsp/topology.json",
...                 "examples/base-two-dsp/dsp_resource.json", 14).ok
True
"""

from ._compile import ERROR, INFO, WARNING, Message, Result, compile
from .errors import MervaneError, UnsupportedProductError
from .findings import Finding
from .image import decode_image
from .summary import (DspSummary, ImageHeader, Link, LoopCut, PhysicalPorts, Summary, SummaryModule,
                      SummaryWarning)
from .tools import Change, Diff, diff, graph, products, validate

# The project version, as in the top CMakeLists.txt.
__version__ = "1.0.0"

__all__ = [
    "compile", "validate", "diff", "graph", "products", "decode_image", "Result", "Message", "Finding",
    "Summary", "DspSummary", "SummaryModule", "PhysicalPorts", "Link", "SummaryWarning", "LoopCut",
    "ImageHeader", "Diff", "Change", "WARNING", "ERROR", "INFO", "MervaneError", "UnsupportedProductError",
]
