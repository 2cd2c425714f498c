"""Exceptions of the package. A message of a call is never one of them: a
bad topology or resource file comes back as messages in the result."""


class MervaneError(Exception):
    """Base class of the package's exceptions."""


class LibraryNotFoundError(MervaneError, OSError):
    """No place of the search held a loadable library."""

    def __init__(self, looked, note=None):
        self.looked = list(looked)
        lines = ["the Mervane library was not found; looked at:"]
        lines += [f"  {place}" for place in self.looked]
        if note:
            lines.append(note)
        super().__init__("\n".join(lines))


class UnsupportedProductError(MervaneError, ValueError):
    """The library does not know the product type."""

    def __init__(self, product, subtype, library, detail=None):
        self.product = product
        self.subtype = subtype
        self.library = library
        text = f"product type {product} (subtype {subtype}) is not supported by {library}"
        if detail:
            text += f": {detail}"
        super().__init__(text + "; `mervane products` lists the supported types")


class CallProcessError(MervaneError):
    """The child process that made the call ended without an answer."""
