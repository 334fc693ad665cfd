/*
 * Shared ownership on top of std::shared_ptr. TSharedPtr may be empty and checks at each
 * dereference, while TSharedRef checks when it is built from a std::shared_ptr and then
 * dereferences directly. Conversions pass through ToStd, so both kinds share one count.
 */
#pragma once

#include "CoreTypes.h"
#include "Misc/AssertionMacros.h"
#include <memory>

// Declared early because TSharedPtr names it before its definition.
template <typename ObjectType>
class TSharedRef;

// Shared ownership with the engine's checked dereference.
template <typename ObjectType>
class TSharedPtr
{
public:
	TSharedPtr() = default;
	TSharedPtr(std::nullptr_t) {}
	// Starts a new count for Object. Wrap a raw pointer only once: a second wrap would start a
	// separate count and delete the object twice. Copy an existing TSharedPtr instead.
	explicit TSharedPtr(ObjectType* Object) : Ptr(Object) {}
	TSharedPtr(std::shared_ptr<ObjectType> InPtr) : Ptr(std::move(InPtr)) {}
	// Works where Other's pointer converts to ObjectType's, as from derived to base.
	template <typename Other>
	TSharedPtr(const TSharedPtr<Other>& InOther) : Ptr(InOther.ToStd()) {}
	template <typename Other>
	TSharedPtr(const TSharedRef<Other>& InOther) : Ptr(InOther.ToStd()) {}

	bool IsValid() const { return Ptr != nullptr; }
	explicit operator bool() const { return IsValid(); }
	// Returns null when empty, without the check that the operators make.
	ObjectType* Get() const { return Ptr.get(); }
	ObjectType& operator*() const
	{
		check(IsValid());
		return *Ptr;
	}
	ObjectType* operator->() const
	{
		check(IsValid());
		return Ptr.get();
	}
	void Reset() { Ptr.reset(); }
	int32 GetSharedReferenceCount() const { return int32(Ptr.use_count()); }
	// Stops the process when empty, so test IsValid first if that can happen.
	TSharedRef<ObjectType> ToSharedRef() const
	{
		check(IsValid());
		return TSharedRef<ObjectType>(Ptr);
	}
	const std::shared_ptr<ObjectType>& ToStd() const { return Ptr; }
	bool operator==(const TSharedPtr& Other) const { return Ptr == Other.Ptr; }

private:
	std::shared_ptr<ObjectType> Ptr;
};

// A shared reference that is never null.
template <typename ObjectType>
class TSharedRef
{
public:
	// The check reads Ptr, since InPtr is already empty after the move.
	explicit TSharedRef(std::shared_ptr<ObjectType> InPtr) : Ptr(std::move(InPtr)) { check(Ptr != nullptr); }
	template <typename Other>
	TSharedRef(const TSharedRef<Other>& InOther) : Ptr(InOther.ToStd()) {}

	ObjectType* Get() const { return Ptr.get(); }
	ObjectType& operator*() const { return *Ptr; }
	ObjectType* operator->() const { return Ptr.get(); }
	TSharedPtr<ObjectType> ToSharedPtr() const { return TSharedPtr<ObjectType>(Ptr); }
	const std::shared_ptr<ObjectType>& ToStd() const { return Ptr; }
	int32 GetSharedReferenceCount() const { return int32(Ptr.use_count()); }

private:
	std::shared_ptr<ObjectType> Ptr;
};

// ObjectType has to be named by the caller, and std::make_shared must be able to reach its
// constructor.
template <typename ObjectType, typename... ArgTypes>
TSharedRef<ObjectType> MakeShared(ArgTypes&&... Args)
{
	return TSharedRef<ObjectType>(std::make_shared<ObjectType>(std::forward<ArgTypes>(Args)...));
}

// Takes over an object already made with new, which is deleted when the last owner goes.
template <typename ObjectType>
TSharedPtr<ObjectType> MakeShareable(ObjectType* Object)
{
	return TSharedPtr<ObjectType>(Object);
}
