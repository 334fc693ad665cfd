/*
 * Marks a type's layout description as initialised and does nothing else.
 */
#include "Serialization/MemoryLayout.h"

void FTypeLayoutDesc::Initialize(FTypeLayoutDesc& TypeDesc)
{
	TypeDesc.bInitialized = true;
}
