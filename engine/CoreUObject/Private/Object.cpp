/*
 * Builds dotted paths by recursion, outermost name first, as in Package.Outer.Name.
 */
#include "UObject/Object.h"

FString UObject::GetPathName() const
{
	return Outer ? Outer->GetPathName() + TEXT(".") + GetName() : GetName();
}
