#include "HostSignals.h"

#include <atomic>
#include <csignal>

#include <unistd.h>

namespace
{
constexpr int GHandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Lock-free, so that the handler may touch them. The handler stores the signal before it reads the
// count, and a deferral raises the count before it reads the signal: one of the two always sees the
// other, so no signal slips in while a deferral opens.
std::atomic<int> GDeferrals{0};
std::atomic<int> GPending{0};
static_assert(std::atomic<int>::is_always_lock_free);

[[noreturn]] void DieOf(int Signal)
{
	std::signal(Signal, SIG_DFL);
	sigset_t Set;
	sigemptyset(&Set);
	sigaddset(&Set, Signal);
	pthread_sigmask(SIG_UNBLOCK, &Set, nullptr);
	raise(Signal);
	_exit(128 + Signal);
}

void OnSignal(int Signal)
{
	GPending.store(Signal);
	if (GDeferrals.load() == 0)
	{
		DieOf(Signal);
	}
}
}

void InstallHostSignalHandlers()
{
	struct sigaction Action = {};
	Action.sa_handler = &OnSignal;
	Action.sa_flags = SA_RESTART;
	sigfillset(&Action.sa_mask);
	for (const int Signal : GHandledSignals)
	{
		sigaction(Signal, &Action, nullptr);
	}
}

int HostSignalPending()
{
	return GPending.load();
}

FHostSignalDeferral::FHostSignalDeferral()
{
	// Inside another deferral the signal is the outer one's: its code cleans up before the run ends.
	if (GDeferrals.fetch_add(1) == 0)
	{
		if (const int Signal = GPending.load())
		{
			DieOf(Signal);
		}
	}
}

FHostSignalDeferral::~FHostSignalDeferral()
{
	if (GDeferrals.fetch_sub(1) == 1)
	{
		if (const int Signal = GPending.load())
		{
			DieOf(Signal);
		}
	}
}
