#pragma once

// A write past the file-size limit (ulimit -f) then fails with "File too large", reported like any
// other write failure, instead of ending the program without a word.
void IgnoreFileSizeSignal();

// From now on an interrupt, a termination or a hang-up only records itself and interrupts a read that waits,
// so that a run under way drops its temporary file and ends at once, however many signals come.
void CatchStopSignals();

// The signal that asked the program to stop, or 0.
int StopSignal();
