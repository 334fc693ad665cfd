#pragma once

// SIGINT, SIGTERM and SIGHUP end a run with the usual status (128 + signal, by the default action).
// Outside a deferral they end it at once: nothing of the outputs is on disk then. Inside one, while
// output files exist under hidden names, the signal is held: the code in it polls
// HostSignalPending() to stop and clean up, and the deferral's end then ends the run. A deferral
// opened inside another leaves the signal to the outer one, which ends the run when it closes.
void InstallHostSignalHandlers();

// The signal that came while a deferral was open, or 0.
int HostSignalPending();

class FHostSignalDeferral
{
public:
	FHostSignalDeferral();
	~FHostSignalDeferral();
	FHostSignalDeferral(const FHostSignalDeferral&) = delete;
	FHostSignalDeferral& operator=(const FHostSignalDeferral&) = delete;
};
