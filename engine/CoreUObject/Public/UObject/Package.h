/*
 * Defines the outermost reflected object, which adds its own package flags to a UObject.
 */
#pragma once

#include "UObject/Object.h"

class COREUOBJECT_API UPackage : public UObject
{
public:
	// The null outer makes a package's name the start of the paths inside it.
	UPackage(FName InName, EObjectFlags InFlags, uint32 InPackageFlags) : UObject(InName, nullptr, InFlags), PackageFlags(InPackageFlags) {}

	uint32 GetPackageFlags() const { return PackageFlags; }
	bool HasAnyPackageFlags(uint32 Mask) const { return (PackageFlags & Mask) != 0; }

	// The compiled-in package of that name, or null.
	static UPackage* FindPackage(const TCHAR* PackageName);

private:
	uint32 PackageFlags;
};
