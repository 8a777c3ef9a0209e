"""The exception and warning categories of kelvora."""


class KelvoraError(Exception):
    """The engine refused or could not complete a job; the message is the engine's own."""


class KelvoraWarning(UserWarning):
    """A warning the engine gave while it ran a job (the job went on)."""
