/*
 * A key and value aggregate, with MakeTuple to build one from arguments taken by value and moved
 * in.
 */
#pragma once

#include <utility>

template <typename KeyType, typename ValueType>
struct TPair
{
	KeyType Key;
	ValueType Value;

	bool operator==(const TPair& Other) const { return Key == Other.Key && Value == Other.Value; }
};

template <typename KeyType, typename ValueType>
TPair<KeyType, ValueType> MakeTuple(KeyType Key, ValueType Value)
{
	return {std::move(Key), std::move(Value)};
}
