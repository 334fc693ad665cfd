/*
 * Erases reflection markers during compilation and defines the flags that objects, packages and
 * enumerations carry, each non-zero flag a separate bit.
 */
#pragma once

#include "CoreTypes.h"

// Reflection markers: the reflection generator reads them; the compiler sees nothing.
#define UENUM(...)
#define UMETA(...)
#define UCLASS(...)
#define USTRUCT(...)
#define UPROPERTY(...)
#define UFUNCTION(...)
#define GENERATED_BODY(...)

enum EObjectFlags : uint32
{
	RF_NoFlags = 0x0,
	RF_Public = 0x1,
	RF_Standalone = 0x2,
	RF_MarkAsNative = 0x4,
	RF_Transactional = 0x8,
	RF_ClassDefaultObject = 0x10,
	RF_ArchetypeObject = 0x20,
	RF_Transient = 0x40,
};

// Plain | on this unscoped enum yields an integer, so the cast restores the type: RF_Public |
// RF_Transient gives 0x41.
inline EObjectFlags operator|(EObjectFlags A, EObjectFlags B)
{
	return EObjectFlags(uint32(A) | uint32(B));
}

enum EPackageFlags : uint32
{
	PKG_None = 0x0,
	PKG_NewlyCreated = 0x1,
	PKG_ClientOptional = 0x2,
	PKG_ServerSideOnly = 0x4,
	PKG_CompiledIn = 0x10,
};

enum class EEnumFlags : uint8
{
	None = 0,
	Flags = 0x1,
	NewerVersionExists = 0x2,
};
