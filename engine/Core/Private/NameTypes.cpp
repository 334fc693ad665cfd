/*
 * Interns names in one mutex-guarded table, ignoring case, and an FName stores its index there.
 * The first spelling is kept: after "Foo", the name "foo" also prints as "Foo".
 */
#include "UObject/NameTypes.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace
{
struct FNameTable
{
	std::mutex Mutex;
	std::vector<FString> Names{FString(TEXT("None"))};
	std::unordered_map<std::u16string, uint32> Lookup{{u"none", 0}};

	static FNameTable& Get()
	{
		static FNameTable Table;
		return Table;
	}
};
}

FName::FName(const TCHAR* Name)
{
	if (!Name || !*Name)
	{
		return;
	}
	FNameTable& Table = FNameTable::Get();
	const FString Key = FString(Name).ToLower();
	std::lock_guard Lock(Table.Mutex);
	// The candidate index is the current size of Names, so Lookup and Names must grow together
	// under the lock.
	auto [It, bInserted] = Table.Lookup.try_emplace(Key.ToStdString(), uint32(Table.Names.size()));
	if (bInserted)
	{
		Table.Names.emplace_back(Name);
	}
	Index = It->second;
}

FString FName::ToString() const
{
	FNameTable& Table = FNameTable::Get();
	std::lock_guard Lock(Table.Mutex);
	return Table.Names[Index];
}

void* FName::GetDebugNameTable()
{
	return &FNameTable::Get();
}
