#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"

#include <cstring>
#include <type_traits>

enum class ETypeLayoutInterface : uint8
{
	NonVirtual,
	Virtual,
	Abstract,
};

struct FTypeLayoutDesc;

struct FFieldLayoutDesc
{
	const TCHAR* Name = nullptr;
	const FTypeLayoutDesc* Type = nullptr;
	uint32 NumArray = 1;
	uint8 Flags = 0;
	uint8 BitFieldSize = 0;
};

using FDestroyFunc = void (*)(void* Object, const FTypeLayoutDesc& TypeDesc, const void* PtrTable, bool bIsFrozen);
using FGetDefaultObjectFunc = const void* (*)();

// How a frozen type is laid out: its bases (records named "BASE") then its fields, in order.
struct CORE_API FTypeLayoutDesc
{
	const TCHAR* Name = nullptr;
	uint32 Size = 0;
	uint32 Alignment = 0;
	ETypeLayoutInterface Interface = ETypeLayoutInterface::NonVirtual;
	uint32 NumBases = 0;
	TArray<FFieldLayoutDesc> Fields;
	FDestroyFunc DestroyFunc = nullptr;
	FGetDefaultObjectFunc GetDefaultObjectFunc = nullptr;
	bool bInitialized = false;

	static void Initialize(FTypeLayoutDesc& TypeDesc);
};

// A type laid out as plain bytes, without bases or fields of its own.
inline FTypeLayoutDesc MakeLeafTypeLayout(const TCHAR* Name, uint32 Size, uint32 Alignment)
{
	FTypeLayoutDesc Desc;
	Desc.Name = Name;
	Desc.Size = Size;
	Desc.Alignment = Alignment;
	Desc.bInitialized = true;
	return Desc;
}

template <typename T>
const FTypeLayoutDesc& StaticGetTypeLayoutDesc()
{
	if constexpr (requires { T::StaticGetTypeLayout(); })
	{
		return T::StaticGetTypeLayout();
	}
	else
	{
		static const FTypeLayoutDesc Desc = MakeLeafTypeLayout(TEXT("intrinsic"), sizeof(T), alignof(T));
		return Desc;
	}
}

// Fills Object's memory with 0xFE after destroying it, unless it lives in a frozen image.
template <typename T>
void InternalDestroyTyped(void* Object, const FTypeLayoutDesc& TypeDesc, const void* PtrTable, bool bIsFrozen)
{
	if (!bIsFrozen)
	{
		static_cast<T*>(Object)->~T();
	}
	std::memset(Object, 0xFE, sizeof(T));
}

// Each LAYOUT_FIELD adds one overload of InternalLayoutFields for its index, which adds the
// field and calls the next index; the template ends the chain.
#define DECLARE_TYPE_LAYOUT_FIELDS_BEGIN() \
	static constexpr int32 InternalLayoutCounterBase = __COUNTER__; \
	template <int32 N> \
	static void InternalLayoutFields(FTypeLayoutDesc&, std::integral_constant<int32, N>) {}

#define LAYOUT_FIELD(FieldType, FieldName) \
	FieldType FieldName; \
	static constexpr int32 InternalLayoutIndex_##FieldName = __COUNTER__ - InternalLayoutCounterBase; \
	static void InternalLayoutFields(FTypeLayoutDesc& Desc, std::integral_constant<int32, InternalLayoutIndex_##FieldName>) \
	{ \
		Desc.Fields.Add(FFieldLayoutDesc{TEXT(#FieldName), &StaticGetTypeLayoutDesc<FieldType>(), 1, 0, 0}); \
		InternalLayoutFields(Desc, std::integral_constant<int32, InternalLayoutIndex_##FieldName + 1>{}); \
	}

// A non-virtual frozen layout whose one base is the class it derives from. The base is found through
// the base's DerivedType, read before this class declares its own.
#define DECLARE_TYPE_LAYOUT(ThisClass) \
public: \
	using InternalBaseType = ThisClass::DerivedType; \
	using DerivedType = ThisClass; \
	static const FTypeLayoutDesc& StaticGetTypeLayout() \
	{ \
		static FTypeLayoutDesc Desc; \
		if (!Desc.bInitialized) \
		{ \
			Desc.bInitialized = true; \
			Desc.Name = TEXT(#ThisClass); \
			Desc.Size = sizeof(ThisClass); \
			Desc.Alignment = alignof(ThisClass); \
			Desc.Interface = ETypeLayoutInterface::NonVirtual; \
			Desc.DestroyFunc = &ThisClass::InternalDestroy; \
			Desc.GetDefaultObjectFunc = []() -> const void* { return nullptr; }; \
			Desc.Fields.Add(FFieldLayoutDesc{TEXT("BASE"), &InternalBaseType::StaticGetTypeLayout(), 1, 0, 0}); \
			Desc.NumBases = 1; \
			InternalLayoutFields(Desc, std::integral_constant<int32, 1>{}); \
			FTypeLayoutDesc::Initialize(Desc); \
		} \
		return Desc; \
	} \
	const FTypeLayoutDesc& GetTypeLayout() const { return StaticGetTypeLayout(); } \
	static void InternalDestroy(void* Object, const FTypeLayoutDesc& TypeDesc, const void* PtrTable, bool bIsFrozen) \
	{ \
		InternalDestroyTyped<ThisClass>(Object, TypeDesc, PtrTable, bIsFrozen); \
	} \
	DECLARE_TYPE_LAYOUT_FIELDS_BEGIN()
