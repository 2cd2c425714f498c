"""The findings of the document checks, as ``mervane validate`` gives them.

>>> import mervane
>>> mervane.validate(topology_text='{"contents": {"modules": 1}}')[0].pointer
'/contents/modules'
"""

from dataclasses import dataclass
from typing import Any, Dict, List, Optional

ERROR_LEVEL = "error"
WARNING_LEVEL = "warning"


@dataclass(frozen=True)
class Finding:
    """One finding: ``level`` ("error" or "warning"), the ``file`` it is in
    (the caller's path, or ``<topology>`` for a text), the JSON Pointer of
    the place ("" for the whole file), the module the place is in, the text,
    and the line and column of the place where the check gives them.

    >>> Finding("warning", "t.json", "/contents", None, "unknown key").to_dict()
    {'level': 'warning', 'file': 't.json', 'pointer': '/contents', 'text': 'unknown key'}
    """

    level: str
    file: str
    pointer: str
    module: Optional[str]
    text: str
    line: Optional[int] = None
    column: Optional[int] = None

    def to_dict(self) -> Dict[str, Any]:
        """The finding as ``mervane validate --json`` lists it."""
        data: Dict[str, Any] = {"level": self.level, "file": self.file, "pointer": self.pointer}
        if self.module is not None:
            data["module"] = self.module
        if self.line is not None:
            data["line"] = self.line
        if self.column is not None:
            data["column"] = self.column
        data["text"] = self.text
        return data

    @classmethod
    def from_dict(cls, data: Dict[str, Any]) -> "Finding":
        return cls(data["level"], data["file"], data["pointer"], data.get("module"), data["text"],
                   data.get("line"), data.get("column"))


def findings_of(document: Dict[str, Any]) -> List[Finding]:
    return [Finding.from_dict(finding) for finding in document["findings"]]
