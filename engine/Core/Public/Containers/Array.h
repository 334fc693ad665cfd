/*
 * Stores elements in one block from FMemory, constructing them in place and destroying them by
 * hand. Adding goes through Reserve or Emplace, which call Grow when the block is full; removing
 * shifts later elements down and destroys the tail, keeping the block. Slots below ArrayNum hold
 * live objects and those from ArrayNum up to ArrayMax are raw memory, a rule every method must
 * restore before it returns. Growing moves the elements, so pointers, references and iterators
 * taken earlier become invalid.
 */
#pragma once

#include "CoreTypes.h"
#include "HAL/UnrealMemory.h"
#include "Misc/AssertionMacros.h"

#include <algorithm>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

// A contiguous array with 32-bit counts whose index operator checks its bounds, as the engine's does.
template <typename InElementType>
class TArray
{
public:
	using ElementType = InElementType;
	using SizeType = int32;

	TArray() = default;
	TArray(std::initializer_list<ElementType> Init) { Append(Init.begin(), (SizeType)Init.size()); }
	TArray(const ElementType* Ptr, SizeType Count) { Append(Ptr, Count); }
	TArray(const TArray& Other) { Append(Other.GetData(), Other.Num()); }
	TArray(TArray&& Other) noexcept : Data(Other.Data), ArrayNum(Other.ArrayNum), ArrayMax(Other.ArrayMax)
	{
		// The source is left empty with no block, so its destructor frees nothing and it can be
		// filled again.
		Other.Data = nullptr;
		Other.ArrayNum = Other.ArrayMax = 0;
	}
	~TArray()
	{
		DestroyRange(0, ArrayNum);
		FMemory::Free(Data);
	}

	TArray& operator=(const TArray& Other)
	{
		// Self-assignment must be skipped: Reset would destroy the very elements that Append then
		// copies. For other sources the existing block is reused when it is large enough.
		if (this != &Other)
		{
			Reset(Other.Num());
			Append(Other.GetData(), Other.Num());
		}
		return *this;
	}
	TArray& operator=(TArray&& Other) noexcept
	{
		if (this != &Other)
		{
			DestroyRange(0, ArrayNum);
			FMemory::Free(Data);
			Data = Other.Data;
			ArrayNum = Other.ArrayNum;
			ArrayMax = Other.ArrayMax;
			Other.Data = nullptr;
			Other.ArrayNum = Other.ArrayMax = 0;
		}
		return *this;
	}
	TArray& operator=(std::initializer_list<ElementType> Init)
	{
		Reset((SizeType)Init.size());
		Append(Init.begin(), (SizeType)Init.size());
		return *this;
	}

	FORCEINLINE SizeType Num() const { return ArrayNum; }
	FORCEINLINE SizeType Max() const { return ArrayMax; }
	FORCEINLINE bool IsEmpty() const { return ArrayNum == 0; }
	FORCEINLINE bool IsValidIndex(SizeType Index) const { return Index >= 0 && Index < ArrayNum; }
	FORCEINLINE ElementType* GetData() { return Data; }
	FORCEINLINE const ElementType* GetData() const { return Data; }
	FORCEINLINE SIZE_T GetTypeSize() const { return sizeof(ElementType); }
	FORCEINLINE SIZE_T NumBytes() const { return SIZE_T(ArrayNum) * sizeof(ElementType); }

	FORCEINLINE void RangeCheck(SizeType Index) const
	{
		// A single & evaluates both comparisons without a branch between them, which is fine as
		// neither has side effects.
		checkf((Index >= 0) & (Index < ArrayNum), TEXT("Array index out of bounds: %lld from an array of size %lld"), (long long)Index, (long long)ArrayNum);
	}

	FORCEINLINE ElementType& operator[](SizeType Index)
	{
		RangeCheck(Index);
		return Data[Index];
	}
	FORCEINLINE const ElementType& operator[](SizeType Index) const
	{
		RangeCheck(Index);
		return Data[Index];
	}

	// Counts back from the end: with 5 elements, Last() is index 4 and Last(1) is index 3. On an
	// empty array the index is -1, which RangeCheck tests for.
	ElementType& Last(SizeType IndexFromEnd = 0) { return (*this)[ArrayNum - IndexFromEnd - 1]; }
	const ElementType& Last(SizeType IndexFromEnd = 0) const { return (*this)[ArrayNum - IndexFromEnd - 1]; }
	ElementType& Top() { return Last(); }

	// Only ever enlarges the block, and may give more than was asked because Grow follows its own
	// size steps.
	void Reserve(SizeType Number)
	{
		if (Number > ArrayMax)
		{
			Grow(Number);
		}
	}

	template <typename... ArgsType>
	SizeType Emplace(ArgsType&&... Args)
	{
		if (ArrayNum == ArrayMax)
		{
			// Construct first: an argument may refer into this array.
			ElementType Temp(std::forward<ArgsType>(Args)...);
			// Grow frees the old block, so an argument that refers to an element would dangle by
			// now; Temp already holds the new value.
			Grow(ArrayNum + 1);
			new (Data + ArrayNum) ElementType(std::move(Temp));
		}
		else
		{
			new (Data + ArrayNum) ElementType(std::forward<ArgsType>(Args)...);
		}
		return ArrayNum++;
	}
	template <typename... ArgsType>
	ElementType& Emplace_GetRef(ArgsType&&... Args)
	{
		return Data[Emplace(std::forward<ArgsType>(Args)...)];
	}
	SizeType Add(const ElementType& Item) { return Emplace(Item); }
	SizeType Add(ElementType&& Item) { return Emplace(std::move(Item)); }
	ElementType& Add_GetRef(const ElementType& Item) { return Emplace_GetRef(Item); }
	void Push(const ElementType& Item) { Add(Item); }
	void Push(ElementType&& Item) { Add(std::move(Item)); }
	SizeType AddUnique(const ElementType& Item)
	{
		const SizeType Index = Find(Item);
		return Index != INDEX_NONE ? Index : Add(Item);
	}

	// Value-initialises the new elements, so plain numbers start at zero, and returns the index of
	// the first one. ArrayNum rises after each construction, so if a constructor throws, the
	// destructor sees only finished elements.
	SizeType AddDefaulted(SizeType Count = 1)
	{
		const SizeType First = ArrayNum;
		Reserve(ArrayNum + Count);
		for (SizeType i = 0; i < Count; ++i)
		{
			new (Data + ArrayNum) ElementType();
			++ArrayNum;
		}
		return First;
	}
	// Runs no constructor, so it suits only types for which all-zero bytes are a valid object.
	// Returns the index of the first new element.
	SizeType AddZeroed(SizeType Count = 1)
	{
		const SizeType First = ArrayNum;
		Reserve(ArrayNum + Count);
		FMemory::Memzero(Data + ArrayNum, SIZE_T(Count) * sizeof(ElementType));
		ArrayNum += Count;
		return First;
	}
	// The new elements hold indeterminate values until the caller writes them; reading them
	// earlier is undefined.
	SizeType AddUninitialized(SizeType Count = 1)
	{
		static_assert(std::is_trivially_copyable_v<ElementType>, "AddUninitialized needs a trivial element type");
		const SizeType First = ArrayNum;
		Reserve(ArrayNum + Count);
		ArrayNum += Count;
		return First;
	}

	void Append(const ElementType* Ptr, SizeType Count)
	{
		check(Count >= 0);
		// Reserving once up front means the loop can construct straight into raw slots without
		// checking capacity again.
		Reserve(ArrayNum + Count);
		for (SizeType i = 0; i < Count; ++i)
		{
			new (Data + ArrayNum) ElementType(Ptr[i]);
			++ArrayNum;
		}
	}
	void Append(const TArray& Other) { Append(Other.GetData(), Other.Num()); }

	void Insert(const ElementType& Item, SizeType Index)
	{
		check(Index >= 0 && Index <= ArrayNum);
		ElementType Copy(Item);
		Emplace(std::move(Copy));
		// The new element was appended at the end; rotating brings it to Index and moves the rest
		// up by one. Inserting X at 1 into a b c goes from a b c X to a X b c.
		std::rotate(Data + Index, Data + ArrayNum - 1, Data + ArrayNum);
	}

	void RemoveAt(SizeType Index, SizeType Count = 1)
	{
		check(Count >= 0 && Index >= 0 && Index + Count <= ArrayNum);
		// Moves the later elements down over the gap, keeping their order. Removing 2 at index 1
		// from a b c d e leaves a d e in front and two moved-from slots at the end, which are then
		// destroyed.
		std::move(Data + Index + Count, Data + ArrayNum, Data + Index);
		DestroyRange(ArrayNum - Count, ArrayNum);
		ArrayNum -= Count;
	}
	// Removes every match in one pass and returns how many went. Kept elements slide down to Write
	// in their old order: removing 3 from 3 5 3 7 leaves 5 7 and returns 2.
	SizeType Remove(const ElementType& Item)
	{
		const SizeType Before = ArrayNum;
		SizeType Write = 0;
		for (SizeType Read = 0; Read < ArrayNum; ++Read)
		{
			if (!(Data[Read] == Item))
			{
				// Skips moving an element onto itself while nothing has been removed yet.
				if (Write != Read)
				{
					Data[Write] = std::move(Data[Read]);
				}
				++Write;
			}
		}
		DestroyRange(Write, ArrayNum);
		ArrayNum = Write;
		return Before - ArrayNum;
	}
	ElementType Pop()
	{
		// Last checks the bounds before the element is moved out; RemoveAt then destroys the
		// moved-from slot.
		ElementType Result = std::move(Last());
		RemoveAt(ArrayNum - 1);
		return Result;
	}

	// Growing adds value-initialised elements; shrinking destroys the tail but keeps the capacity.
	void SetNum(SizeType NewNum)
	{
		check(NewNum >= 0);
		if (NewNum > ArrayNum)
		{
			AddDefaulted(NewNum - ArrayNum);
		}
		else
		{
			DestroyRange(NewNum, ArrayNum);
			ArrayNum = NewNum;
		}
	}
	void SetNumZeroed(SizeType NewNum)
	{
		if (NewNum > ArrayNum)
		{
			AddZeroed(NewNum - ArrayNum);
		}
		else
		{
			SetNum(NewNum);
		}
	}
	void Init(const ElementType& Element, SizeType Number)
	{
		Reset(Number);
		for (SizeType i = 0; i < Number; ++i)
		{
			Add(Element);
		}
	}

	// Destroys the elements but keeps the block for reuse, enlarging it if NewSize needs more.
	// Empty is the one that gives memory back.
	void Reset(SizeType NewSize = 0)
	{
		DestroyRange(0, ArrayNum);
		ArrayNum = 0;
		Reserve(NewSize);
	}
	void Empty(SizeType Slack = 0)
	{
		DestroyRange(0, ArrayNum);
		ArrayNum = 0;
		// The block is kept only if its capacity equals Slack exactly; otherwise it is freed and a
		// new one is made when Slack is above zero. Empty() therefore leaves no allocation.
		if (ArrayMax != Slack)
		{
			FMemory::Free(Data);
			Data = nullptr;
			ArrayMax = 0;
			Reserve(Slack);
		}
	}

	SizeType Find(const ElementType& Item) const
	{
		for (SizeType i = 0; i < ArrayNum; ++i)
		{
			if (Data[i] == Item)
			{
				return i;
			}
		}
		return INDEX_NONE;
	}
	bool Find(const ElementType& Item, SizeType& Index) const
	{
		Index = Find(Item);
		return Index != INDEX_NONE;
	}
	template <typename KeyType>
	SizeType IndexOfByKey(const KeyType& Key) const
	{
		for (SizeType i = 0; i < ArrayNum; ++i)
		{
			if (Data[i] == Key)
			{
				return i;
			}
		}
		return INDEX_NONE;
	}
	template <typename Predicate>
	SizeType IndexOfByPredicate(Predicate Pred) const
	{
		for (SizeType i = 0; i < ArrayNum; ++i)
		{
			if (Pred(Data[i]))
			{
				return i;
			}
		}
		return INDEX_NONE;
	}
	// Returns null when nothing matches. The pointer refers into the block, so it is lost once the
	// array grows.
	template <typename Predicate>
	ElementType* FindByPredicate(Predicate Pred)
	{
		const SizeType Index = IndexOfByPredicate(Pred);
		return Index == INDEX_NONE ? nullptr : Data + Index;
	}
	bool Contains(const ElementType& Item) const { return Find(Item) != INDEX_NONE; }
	template <typename Predicate>
	bool ContainsByPredicate(Predicate Pred) const { return IndexOfByPredicate(Pred) != INDEX_NONE; }

	// The order of equal elements is not kept, and Pred must be a strict ordering (less than, not
	// less or equal).
	template <typename Predicate>
	void Sort(Predicate Pred) { std::sort(Data, Data + ArrayNum, Pred); }
	void Sort() { std::sort(Data, Data + ArrayNum); }

	bool operator==(const TArray& Other) const
	{
		// Comparing the counts first keeps std::equal from reading past the end of a shorter
		// Other.
		return ArrayNum == Other.ArrayNum && std::equal(Data, Data + ArrayNum, Other.Data);
	}

	ElementType* begin() { return Data; }
	ElementType* end() { return Data + ArrayNum; }
	const ElementType* begin() const { return Data; }
	const ElementType* end() const { return Data + ArrayNum; }

private:

	// Moves everything into a larger block of at least MinMax elements. Capacity climbs 4, 10, 19,
	// 32, so a first Reserve(12) allocates 19; growing by about half each time keeps repeated adds
	// cheap on average.
	void Grow(SizeType MinMax)
	{
		SizeType NewMax = ArrayMax ? ArrayMax : 4;
		while (NewMax < MinMax)
		{
			NewMax = NewMax + NewMax / 2 + 4;
		}
		ElementType* NewData = static_cast<ElementType*>(FMemory::Malloc(SIZE_T(NewMax) * sizeof(ElementType), alignof(ElementType)));
		for (SizeType i = 0; i < ArrayNum; ++i)
		{
			new (NewData + i) ElementType(std::move(Data[i]));
			// Each old element is destroyed right after its move, as FMemory::Free releases the
			// bytes without running destructors.
			Data[i].~ElementType();
		}
		FMemory::Free(Data);
		Data = NewData;
		ArrayMax = NewMax;
	}
	// Destroys the elements in From up to but not including To. It leaves ArrayNum alone, so the
	// caller must update it or the elements would be destroyed twice.
	void DestroyRange(SizeType From, SizeType To)
	{
		if constexpr (!std::is_trivially_destructible_v<ElementType>)
		{
			for (SizeType i = From; i < To; ++i)
			{
				Data[i].~ElementType();
			}
		}
	}

	ElementType* Data = nullptr;
	SizeType ArrayNum = 0;
	SizeType ArrayMax = 0;
};

// Tells at compile time whether a type is a TArray. A const TArray or a reference to one counts as
// false, so strip qualifiers first.
template <typename T>
struct TIsTArray : std::false_type {};
template <typename T>
struct TIsTArray<TArray<T>> : std::true_type {};
