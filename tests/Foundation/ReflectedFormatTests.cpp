/*
 * Compares the reflection data of the two texture format enumerations with what their header
 * declares: entries, display names, metadata, flags and owning package. Most tests share a fixture
 * that loads the module first, and read the enumerations through StaticEnum. The last one needs a
 * process where nothing has been loaded, and so runs its body in a fresh one.
 */
#include "FreshProcess.h"
#include "VelmoraTestModule.h"

#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "ZYLTextureFormats.h"

#include <gtest/gtest.h>

namespace
{
// One expected entry. Its place in the list is the index it must have, which is checked separately
// from its value.
struct FEnumEntry
{
	const char* Name;
	int64 Value;
	const char* DisplayName;
};

void ExpectEntries(UEnum* Enum, const std::vector<FEnumEntry>& Expected)
{
	ASSERT_NE(Enum, nullptr);
	// The loop reads Expected by the enumeration's own index, so a different count must stop here.
	// It also catches an entry added beyond the declared ones. A failed ASSERT leaves only this
	// helper; the calling test goes on.
	ASSERT_EQ(Enum->NumEnums(), int32(Expected.size()));
	for (int32 i = 0; i < Enum->NumEnums(); ++i)
	{
		EXPECT_EQ(Enum->GetNameStringByIndex(i), FString(Expected[i].Name)) << i;
		EXPECT_EQ(Enum->GetValueByIndex(i), Expected[i].Value) << Expected[i].Name;
		EXPECT_EQ(Enum->GetMetaData(TEXT("DisplayName"), i), FString(Expected[i].DisplayName)) << Expected[i].Name;
		EXPECT_EQ(Enum->GetMetaData(TEXT("Name"), i), FString(Expected[i].Name)) << Expected[i].Name;
	}
}

// Keys ascend with letter case ignored, and the enumeration's own level has only its header path.
void ExpectMetaDataOrderAndScope(UEnum* Enum, int32 ExpectedPairs)
{
	const TArray<TPair<FName, FString>>& Pairs = Enum->GetMetaDataPairs();
	ASSERT_EQ(Pairs.Num(), ExpectedPairs);
	for (int32 i = 1; i < Pairs.Num(); ++i)
	{
		// Strictly less, so a key that occurs twice fails as well. The names are compared as
		// lower-case text to get alphabetical order.
		EXPECT_LT(Pairs[i - 1].Key.ToString().ToLower().ToStdString(), Pairs[i].Key.ToString().ToLower().ToStdString()) << "pair " << i;
	}
	EXPECT_EQ(Pairs[0].Key, FName(TEXT("ModuleRelativePath")));
	EXPECT_EQ(Pairs[0].Value, FString(TEXT("Public/ZYLTextureFormats.h")));
	for (int32 i = 1; i < Pairs.Num(); ++i)
	{
		// A key that belongs to an entry has a dot in it; one without would belong to the
		// enumeration itself.
		EXPECT_TRUE(Pairs[i].Key.ToString().Contains(FString(TEXT(".")))) << Pairs[i].Key.ToString();
	}
}

class ReflectedFormatTest : public testing::Test
{
protected:
	// Runs before each test of the fixture, so the tests don't depend on which of them comes
	// first.
	void SetUp() override { LoadVelmoraShadersModule(); }
};

TEST_F(ReflectedFormatTest, OutputTextureFormatHasItsValuesNamesAndDisplayNames)
{
	// The numbers are fixed along with the names, so a new entry in the middle would fail here.
	// The unknown format is the last value, 11; zero means BGRA, so a zeroed variable doesn't read
	// as unknown.
	ExpectEntries(StaticEnum<EZYLOutputTextureFormat>(), {
		{"ZPX_BGRA", 0, "BGRA 8Bit"}, {"ZPX_RGBA", 1, "RGBA 8Bit"}, {"ZPX_UYVY", 2, "UYVY 8bit"},
		{"ZPX_I420", 3, "I420 (NDI)"}, {"ZPX_P216", 4, "P216 (NDI)"}, {"ZPX_UYVA", 5, "UYVA (NDI)"},
		{"ZPX_PA16", 6, "PA16 (NDI)"}, {"ZPX_YV12", 7, "YV12 (NDI)"}, {"ZPX_NV12", 8, "NV12 (NDI)"},
		{"ZPX_BGRX", 9, "BGRX (NDI)"}, {"ZPX_RGBX", 10, "RGBX (NDI)"}, {"ZPX_None", 11, "Unknown Format"},
	});
}

TEST_F(ReflectedFormatTest, PixelLayoutFormatHasItsValuesNamesAndDisplayNames)
{
	// Values 0 to 2 stand for the same layouts as in the output formats, but unknown is 3 here and
	// 11 there.
	ExpectEntries(StaticEnum<EZYLPixelLayoutFormat>(), {
		{"ZPL_BGRA", 0, "BGRA"}, {"ZPL_RGBA", 1, "RGBA"}, {"ZPL_UYVY", 2, "UYVY"}, {"ZPL_Unknown", 3, "Unknown Format"},
	});
}

TEST_F(ReflectedFormatTest, MetaDataPairsAreOrderedAndCounted)
{
	UEnum* Output = StaticEnum<EZYLOutputTextureFormat>();
	UEnum* Layout = StaticEnum<EZYLPixelLayoutFormat>();
	// 29 is the header path, a name and a display name for each of 12 entries, and a comment and a
	// tooltip for two of them: 1 + 24 + 4. The layout has 4 entries and no comments: 1 + 8 = 9.
	ExpectMetaDataOrderAndScope(Output, 29);
	ExpectMetaDataOrderAndScope(Layout, 9);

	// Only I420 and None carry a comment and a tooltip.
	const int32 I420 = Output->GetIndexByName(FName(TEXT("ZPX_I420")));
	const int32 None = Output->GetIndexByName(FName(TEXT("ZPX_None")));
	// The comment keeps its slashes and line break; the tooltip is the same text without them.
	EXPECT_EQ(Output->GetMetaData(TEXT("Comment"), I420), FString(TEXT("// NDI formats -- unimplemented so far\n")));
	EXPECT_EQ(Output->GetMetaData(TEXT("ToolTip"), I420), FString(TEXT("NDI formats -- unimplemented so far")));
	EXPECT_EQ(Output->GetMetaData(TEXT("Comment"), None), FString(TEXT("// End NDI\n")));
	EXPECT_EQ(Output->GetMetaData(TEXT("ToolTip"), None), FString(TEXT("End NDI")));
	for (int32 i = 0; i < Output->NumEnums(); ++i)
	{
		const bool bCommented = i == I420 || i == None;
		EXPECT_EQ(Output->HasMetaData(TEXT("Comment"), i), bCommented) << i;
		EXPECT_EQ(Output->HasMetaData(TEXT("ToolTip"), i), bCommented) << i;
	}
	// Without an index the question is about the enumeration itself, not one of its entries.
	EXPECT_FALSE(Output->HasMetaData(TEXT("ToolTip")));
	EXPECT_FALSE(Layout->HasMetaData(TEXT("ToolTip")));
}

TEST_F(ReflectedFormatTest, EnumerationsAreMadeOnceInOnePackage)
{
	UEnum* Output = StaticEnum<EZYLOutputTextureFormat>();
	// Pointers are compared, not contents: asking again, or through the generated construct
	// function, must give the same object.
	EXPECT_EQ(StaticEnum<EZYLOutputTextureFormat>(), Output);
	EXPECT_EQ(Z_Construct_UEnum_VelmoraShaders_EZYLOutputTextureFormat(), Output);
	UEnum* Layout = StaticEnum<EZYLPixelLayoutFormat>();
	EXPECT_EQ(Z_Construct_UEnum_VelmoraShaders_EZYLPixelLayoutFormat(), Layout);

	UPackage* Package = UPackage::FindPackage(TEXT("/Script/VelmoraShaders"));
	ASSERT_NE(Package, nullptr);
	EXPECT_EQ(Output->GetOuter(), Package);
	EXPECT_EQ(Layout->GetOuter(), Package);
	EXPECT_EQ(FindObject<UEnum>(Package, TEXT("EZYLOutputTextureFormat")), Output);
	EXPECT_EQ(FindObject<UEnum>(Package, TEXT("EZYLPixelLayoutFormat")), Layout);

	// Compares the whole set of flags, so an extra flag fails as much as a lost one.
	EXPECT_EQ(uint32(Output->GetFlags()), 0x45u);
	EXPECT_EQ(Output->GetCppForm(), UEnum::ECppForm::Regular);
	EXPECT_EQ(Output->GetEnumFlags(), EEnumFlags::None);
	EXPECT_EQ(Output->GetCppType(), FString(TEXT("EZYLOutputTextureFormat")));
}

TEST(ReflectedFormatOnDemandTest, StaticEnumConstructsBeforeTheEngineProcessesTheModule)
{
	// The package stays once made, so the check for its absence could fail in a process where
	// another test had loaded the module.
	ExpectInFreshProcess([] {
		// Nothing loaded the module: the lookup makes the package and the enumeration itself.
		ASSERT_EQ(UPackage::FindPackage(TEXT("/Script/VelmoraShaders")), nullptr);
		UEnum* Layout = StaticEnum<EZYLPixelLayoutFormat>();
		ASSERT_NE(Layout, nullptr);
		EXPECT_EQ(Layout->GetValueByName(FName(TEXT("ZPL_Unknown"))), 3);
		EXPECT_NE(UPackage::FindPackage(TEXT("/Script/VelmoraShaders")), nullptr);
		EXPECT_EQ(Layout->GetOuter(), UPackage::FindPackage(TEXT("/Script/VelmoraShaders")));
		// Making the enumeration on demand must not load the module as a side effect.
		EXPECT_FALSE(FModuleManager::Get().IsModuleLoaded(FName(TEXT("VelmoraShaders"))));
	});
}
}
