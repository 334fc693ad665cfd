// The smallest module library, built and linked as a plug-in module is, with one entry that allocates
// in the module's own code.
#include "CoreMinimal.h"
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, VelmoraAllocationTest)

extern "C" DLLEXPORT void* AllocateInModule(SIZE_T Size)
{
	return new char[Size];
}
