#pragma once

#include "UObject/Object.h"

// The object of that name directly inside Outer (a package for top-level types), or null.
COREUOBJECT_API UObject* StaticFindObject(UObject* Outer, const TCHAR* Name);

template <typename T>
T* FindObject(UObject* Outer, const TCHAR* Name)
{
	return dynamic_cast<T*>(StaticFindObject(Outer, Name));
}
