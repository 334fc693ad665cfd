/*
 * Runs the shared projection command with the cube map projection fixed.
 */
#include "HostCommand.h"
#include "HostProjection.h"

int RunCubeMapCommand(FHostArgs& Args)
{
	return RunProjectionCommand(Args, EHostProjection::CubeMap);
}
