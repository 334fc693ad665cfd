#pragma once

#include "CoreTypes.h"

// The times of a frame: real time, world time and the frame's delta, in seconds. Zero by default.
class FGameTime
{
public:
	FGameTime() = default;

	static FGameTime CreateUndilated(double InRealTimeSeconds, double InDeltaRealTimeSeconds)
	{
		FGameTime Time;
		Time.RealTimeSeconds = Time.WorldTimeSeconds = InRealTimeSeconds;
		Time.DeltaRealTimeSeconds = Time.DeltaWorldTimeSeconds = InDeltaRealTimeSeconds;
		return Time;
	}

	double GetRealTimeSeconds() const { return RealTimeSeconds; }
	double GetWorldTimeSeconds() const { return WorldTimeSeconds; }
	double GetDeltaRealTimeSeconds() const { return DeltaRealTimeSeconds; }
	double GetDeltaWorldTimeSeconds() const { return DeltaWorldTimeSeconds; }

private:
	double RealTimeSeconds = 0.0;
	double WorldTimeSeconds = 0.0;
	double DeltaRealTimeSeconds = 0.0;
	double DeltaWorldTimeSeconds = 0.0;
};
