/*
 * Runs the shared projection command with the dome projection fixed.
 */
#include "HostCommand.h"
#include "HostProjection.h"

int RunDomeCommand(FHostArgs& Args)
{
	return RunProjectionCommand(Args, EHostProjection::Dome);
}
