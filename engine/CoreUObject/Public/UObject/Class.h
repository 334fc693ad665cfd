#pragma once

#include "UObject/Object.h"

class UPackage;

class COREUOBJECT_API UField : public UObject
{
public:
	using UObject::UObject;
};

// A reflected enumeration: its values, their registered names and its metadata.
class COREUOBJECT_API UEnum : public UField
{
public:
	enum class ECppForm : uint8
	{
		Regular,
		Namespaced,
		EnumClass,
	};

	UEnum(FName InName, UObject* InOuter, EObjectFlags InFlags) : UField(InName, InOuter, InFlags) {}

	// Names as registered: bare for regular enumerations, "Type::Name" otherwise.
	bool SetEnums(TArray<TPair<FName, int64>>& InNames, ECppForm InCppForm, EEnumFlags InFlags = EEnumFlags::None);

	int32 NumEnums() const { return Names.Num(); }
	FName GetNameByIndex(int32 Index) const { return Names[Index].Key; }
	FString GetNameStringByIndex(int32 Index) const { return Names[Index].Key.ToString(); }
	int64 GetValueByIndex(int32 Index) const { return Names[Index].Value; }
	int32 GetIndexByName(FName InName) const;
	int64 GetValueByName(FName InName) const;
	ECppForm GetCppForm() const { return CppForm; }
	EEnumFlags GetEnumFlags() const { return EnumFlags; }
	const FString& GetCppType() const { return CppType; }
	void SetCppType(const FString& InCppType) { CppType = InCppType; }

	// Metadata as key and value pairs, in the order they were registered.
	void SetMetaData(const TCHAR* Key, const FString& Value);
	const TArray<TPair<FName, FString>>& GetMetaDataPairs() const { return MetaData; }
	// Value-level metadata is keyed "<Name>.<Key>"; NameIndex INDEX_NONE reads the enumeration's own.
	bool HasMetaData(const TCHAR* Key, int32 NameIndex = INDEX_NONE) const;
	FString GetMetaData(const TCHAR* Key, int32 NameIndex = INDEX_NONE) const;
	FString GetDisplayNameStringByIndex(int32 Index) const;

private:
	FString MetaDataKey(const TCHAR* Key, int32 NameIndex) const;

	TArray<TPair<FName, int64>> Names;
	TArray<TPair<FName, FString>> MetaData;
	ECppForm CppForm = ECppForm::Regular;
	EEnumFlags EnumFlags = EEnumFlags::None;
	FString CppType;
};

// Specialised by the reflection code of each enumeration.
template <typename EnumType>
UEnum* StaticEnum();
