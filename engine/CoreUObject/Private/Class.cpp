/*
 * Enumerator lookup and metadata of UEnum. Metadata for the enum and for its entries shares one
 * list, told apart by the key that MetaDataKey builds.
 */
#include "UObject/Class.h"

bool UEnum::SetEnums(TArray<TPair<FName, int64>>& InNames, ECppForm InCppForm, EEnumFlags InFlags)
{
	Names = InNames;
	CppForm = InCppForm;
	EnumFlags = InFlags;
	return true;
}

int32 UEnum::GetIndexByName(FName InName) const
{
	return Names.IndexOfByPredicate([&](const TPair<FName, int64>& Entry) { return Entry.Key == InName; });
}

// An unknown name gives INDEX_NONE, which an enumerator may also have as its value; GetIndexByName
// tells the two apart.
int64 UEnum::GetValueByName(FName InName) const
{
	const int32 Index = GetIndexByName(InName);
	return Index == INDEX_NONE ? int64(INDEX_NONE) : Names[Index].Value;
}

// Key is stored as given, so an entry's key must already carry its prefix. Lookups return the
// first match, so a repeated key does not replace the earlier value.
void UEnum::SetMetaData(const TCHAR* Key, const FString& Value)
{
	MetaData.Add({FName(Key), Value});
}

// For an entry whose name string is Red, DisplayName becomes Red.DisplayName; with INDEX_NONE it
// stays DisplayName.
FString UEnum::MetaDataKey(const TCHAR* Key, int32 NameIndex) const
{
	return NameIndex == INDEX_NONE ? FString(Key) : GetNameStringByIndex(NameIndex) + TEXT(".") + Key;
}

bool UEnum::HasMetaData(const TCHAR* Key, int32 NameIndex) const
{
	const FName Wanted(MetaDataKey(Key, NameIndex));
	return MetaData.ContainsByPredicate([&](const TPair<FName, FString>& Pair) { return Pair.Key == Wanted; });
}

// A missing key gives an empty string, just as an empty value does; HasMetaData tells them apart.
FString UEnum::GetMetaData(const TCHAR* Key, int32 NameIndex) const
{
	const FName Wanted(MetaDataKey(Key, NameIndex));
	for (const TPair<FName, FString>& Pair : MetaData)
	{
		if (Pair.Key == Wanted)
		{
			return Pair.Value;
		}
	}
	return FString();
}

FString UEnum::GetDisplayNameStringByIndex(int32 Index) const
{
	return HasMetaData(TEXT("DisplayName"), Index) ? GetMetaData(TEXT("DisplayName"), Index) : GetNameStringByIndex(Index);
}
