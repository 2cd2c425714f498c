"""Exceptions of the package. A message of a call is never one of them: a
bad topology or resource file comes back as messages in the result; an input
path that cannot be read raises the system's own OSError (FileNotFoundError,
PermissionError) naming it."""

from typing import Optional


class MervaneError(Exception):
    """Base class of the package's exceptions.

    >>> issubclass(UnsupportedProductError, MervaneError)
    True
    """


class UnsupportedProductError(MervaneError, ValueError):
    """The library does not know the product type and subtype.

    >>> str(UnsupportedProductError(99, 0)).startswith("product type 99 (subtype 0) is not supported")
    True
    """

    def __init__(self, product: int, subtype: int, detail: Optional[str] = None) -> None:
        self.product = product
        self.subtype = subtype
        text = f"product type {product} (subtype {subtype}) is not supported by the library"
        if detail:
            text += f": {detail}"
        super().__init__(text + "; `mervane products` lists the supported types")
