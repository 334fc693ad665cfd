/*
 * Runs the shared projection command with the equirect projection fixed.
 */
#include "HostCommand.h"
#include "HostProjection.h"

int RunEquirectCommand(FHostArgs& Args)
{
	return RunProjectionCommand(Args, EHostProjection::Equirect);
}
