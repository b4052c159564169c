"""The exceptions of the quelbrook package."""


class FileError(OSError):
    """A file that could not be read as what it should be.

    ``file`` is the file as named, ``record`` the record the failure was in
    (``"header"``, ``"directory"``, ``"step record 17"``, ``"line 3"``,
    ``"text header"``; empty when it was in none, as for a file that cannot be
    opened), ``expected`` what was wrong there or what was expected instead,
    and ``status`` the record layer's status of the failed read. ``str()`` of
    the exception is the whole message, as the command line tools show it.
    """

    def __init__(self, message, file="", record="", expected="", status=0):
        super().__init__(message)
        self.message = message
        self.file = file
        self.filename = file
        self.record = record
        self.expected = expected
        self.status = status

    def __str__(self):
        return self.message

    def __reduce__(self):
        return (type(self), (self.message, self.file, self.record, self.expected, self.status))


class RunStopped(Exception):
    """A run that stopped before its normal end.

    ``status`` is the exit status the command gives for the same run (1 for a
    refusal of quelbrook's own making, 2 for a failed transfer or run-time
    check, 0 for a plain stop, which is a stop all the same), ``console`` the
    console log the run wrote up to its stop and ``explanation`` what the
    command shows on standard error. The run has put none of its outputs in
    place: an earlier report, term file, table or chart is as it was.
    """

    def __init__(self, status, console, explanation):
        super().__init__(status, console, explanation)
        self.status = status
        self.console = console
        self.explanation = explanation

    def __str__(self):
        # What standard error says, else the console's last line.
        lines = self.explanation.strip().splitlines() or self.console.strip().splitlines()[-1:]
        text = "\n".join(lines)
        return f"the run stopped with status {self.status}" + (f": {text}" if text else "")
