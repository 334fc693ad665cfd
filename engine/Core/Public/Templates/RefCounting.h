/*
 * Reference counting with the count kept inside the object. TRefCountPtr calls AddRef when it
 * takes a share and Release when it gives one up, and FRefCountedObject deletes itself when the
 * last share goes. Objects of that base must therefore come from new, and they start at zero, so
 * the first TRefCountPtr brings the count to one.
 */
#pragma once

#include "CoreTypes.h"
#include <atomic>
#include <utility>

// Intrusive counted reference to an object with AddRef and Release, as the engine's TRefCountPtr.
template <typename ReferencedType>
class TRefCountPtr
{
public:
	TRefCountPtr() = default;
	TRefCountPtr(std::nullptr_t) {}
	// Pass bAddRef as false to adopt a reference already counted for the caller; the destructor
	// releases it either way.
	TRefCountPtr(ReferencedType* InReference, bool bAddRef = true) : Reference(InReference)
	{
		if (Reference && bAddRef)
		{
			Reference->AddRef();
		}
	}
	TRefCountPtr(const TRefCountPtr& Copy) : TRefCountPtr(Copy.Reference) {}
	template <typename Other>
	TRefCountPtr(const TRefCountPtr<Other>& Copy) : TRefCountPtr(static_cast<ReferencedType*>(Copy.GetReference())) {}
	// The count stays the same, as the share passes from Move to this pointer.
	TRefCountPtr(TRefCountPtr&& Move) noexcept : Reference(Move.Reference) { Move.Reference = nullptr; }
	~TRefCountPtr()
	{
		if (Reference)
		{
			Reference->Release();
		}
	}

	TRefCountPtr& operator=(ReferencedType* InReference)
	{
		if (Reference != InReference)
		{
			// The old object is released last, once the new one is stored and counted. Its
			// destructor may drop another reference to the new object, or read this pointer.
			ReferencedType* Old = Reference;
			Reference = InReference;
			if (Reference)
			{
				Reference->AddRef();
			}
			if (Old)
			{
				Old->Release();
			}
		}
		return *this;
	}
	TRefCountPtr& operator=(const TRefCountPtr& Other) { return *this = Other.Reference; }
	TRefCountPtr& operator=(TRefCountPtr&& Other) noexcept
	{
		// Two pointers to one object need no special case: the count goes from 2 to 1 and Other
		// ends up null. Only a move onto itself has to be skipped, as it would clear the
		// reference.
		if (this != &Other)
		{
			ReferencedType* Old = Reference;
			Reference = Other.Reference;
			Other.Reference = nullptr;
			if (Old)
			{
				Old->Release();
			}
		}
		return *this;
	}

	ReferencedType* operator->() const { return Reference; }
	operator ReferencedType*() const { return Reference; }
	ReferencedType* GetReference() const { return Reference; }
	bool IsValid() const { return Reference != nullptr; }
	void SafeRelease() { *this = nullptr; }
	uint32 GetRefCount() const { return Reference ? Reference->GetRefCount() : 0; }

private:
	ReferencedType* Reference = nullptr;
};

template <typename ReferencedType>
bool IsValidRef(const TRefCountPtr<ReferencedType>& Ref)
{
	return Ref.IsValid();
}

// A base for objects that count their references and delete themselves at zero.
class FRefCountedObject
{
public:
	FRefCountedObject() = default;
	FRefCountedObject(const FRefCountedObject&) = delete;
	FRefCountedObject& operator=(const FRefCountedObject&) = delete;
	virtual ~FRefCountedObject() = default;

	uint32 AddRef() const { return ++NumRefs; }
	uint32 Release() const
	{
		// The decrement's own result decides, because another thread may change NumRefs at once,
		// and after the delete it can no longer be read.
		const uint32 Refs = --NumRefs;
		if (Refs == 0)
		{
			delete this;
		}
		return Refs;
	}
	uint32 GetRefCount() const { return NumRefs.load(); }

private:
	// Mutable, so that pointers to const objects can count too.
	mutable std::atomic<uint32> NumRefs{0};
};
