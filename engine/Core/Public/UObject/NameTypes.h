#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

enum EName
{
	NAME_None = 0
};

// An interned, case-insensitive name: comparing two names compares two indices.
class CORE_API FName
{
public:
	FName() = default;
	FName(EName) {}
	FName(const TCHAR* Name);
	explicit FName(const FString& Name) : FName(*Name) {}

	FString ToString() const;
	bool IsNone() const { return Index == 0; }
	bool operator==(const FName& Other) const { return Index == Other.Index; }
	bool operator<(const FName& Other) const { return Index < Other.Index; }
	uint32 GetComparisonIndex() const { return Index; }
	// For debugger visualisers: the process's name table.
	static void* GetDebugNameTable();

private:
	uint32 Index = 0;
};

inline uint32 GetTypeHash(const FName& Name)
{
	return Name.GetComparisonIndex();
}
