#pragma once
// What the program does when a file outgrows the system's limit on the size
// of the files it writes (ulimit -f).

// By default the system ends the program at such a write (SIGXFSZ), without
// a word and with the file half written. Once this ran, the write fails
// instead (EFBIG, "File too large"), and the writer reports it as any other
// failed write: the file it was replacing stays as it was. Call it once, at
// start-up.
void ReportFileSizeLimitAsWriteFailure();
