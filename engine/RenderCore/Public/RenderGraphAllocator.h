#pragma once

#include "CoreMinimal.h"

#include <memory>
#include <new>
#include <utility>
#include <vector>

#ifndef RENDERCORE_API
#define RENDERCORE_API DLLEXPORT
#endif

// The memory of one graph: passes, textures and parameter structures live here until the builder
// goes, when objects are destroyed in reverse order of allocation.
class RENDERCORE_API FRDGAllocator
{
public:
	FRDGAllocator() = default;
	FRDGAllocator(const FRDGAllocator&) = delete;
	FRDGAllocator& operator=(const FRDGAllocator&) = delete;
	~FRDGAllocator() { ReleaseAll(); }

	// Uninitialised bytes; alignment up to 16.
	void* Alloc(uint64 SizeInBytes, uint32 AlignInBytes);

	template <typename ObjectType, typename... ArgTypes>
	ObjectType* AllocObject(ArgTypes&&... Args)
	{
		static_assert(alignof(ObjectType) <= 16, "over-aligned graph object");
		ObjectType* Object = new (Alloc(sizeof(ObjectType), alignof(ObjectType))) ObjectType(std::forward<ArgTypes>(Args)...);
		if constexpr (!std::is_trivially_destructible_v<ObjectType>)
		{
			Destructors.push_back({Object, [](void* Ptr) { static_cast<ObjectType*>(Ptr)->~ObjectType(); }});
		}
		return Object;
	}

	void ReleaseAll();

private:
	struct FDestructor
	{
		void* Object;
		void (*Destroy)(void*);
	};
	struct FBlock
	{
		std::unique_ptr<std::byte[]> Memory;
		uint64 Size = 0;
		uint64 Used = 0;
	};
	std::vector<FBlock> Blocks;
	std::vector<FDestructor> Destructors;
};
