/*
 * Runs the shared projection command with the mirror dome projection fixed.
 */
#include "HostCommand.h"
#include "HostProjection.h"

int RunMirrorDomeCommand(FHostArgs& Args)
{
	return RunProjectionCommand(Args, EHostProjection::MirrorDome);
}
