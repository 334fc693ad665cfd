/*
 * Holds an identity that is fixed at construction: name, outer and flags have no setters, and
 * copying is deleted.
 */
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

#ifndef COREUOBJECT_API
#define COREUOBJECT_API DLLEXPORT
#endif

// The root of reflected objects: a name, an outer and flags.
class COREUOBJECT_API UObject
{
public:
	UObject(FName InName, UObject* InOuter, EObjectFlags InFlags) : Name(InName), Outer(InOuter), Flags(InFlags) {}
	virtual ~UObject() = default;
	UObject(const UObject&) = delete;
	UObject& operator=(const UObject&) = delete;

	FName GetFName() const { return Name; }
	FString GetName() const { return Name.ToString(); }
	UObject* GetOuter() const { return Outer; }
	EObjectFlags GetFlags() const { return Flags; }
	bool HasAnyFlags(EObjectFlags Mask) const { return (uint32(Flags) & uint32(Mask)) != 0; }
	FString GetPathName() const;

private:
	FName Name;
	// Not owned; null ends the chain. GetPathName follows this pointer, so the outer must outlive
	// its inner objects.
	UObject* Outer;
	EObjectFlags Flags;
};
